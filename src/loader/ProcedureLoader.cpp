#include "loader/ProcedureLoader.h"

#include "common/TextUtils.h"
#include "designer/ModelCatalogue.h"
#include "loader/ColumnTranslation.h"
#include "loader/DependentSettings.h"
#include "loader/LoaderMessages.h"

namespace qvt {

namespace {

const QByteArray kClearStatus = QByteArrayLiteral("*CLS");
const QByteArray kErrorQuery = QByteArrayLiteral("SYST:ERR?");
constexpr int kMaxErrorQuerySends = 4;

bool IsUnitColumn(int column) {
  return column == kTestUnit || column == kHiUnit || column == kLoUnit || column == kRefUnit;
}

// An empty cell means the field is not used. Every step has a name (the
// default one) and a function, and a list field its function uses is never
// empty: skipping it would leave whatever the instrument held there while the
// designer shows nothing.
bool SkippedWhenEmpty(int column, const QString& function) {
  if (column == kStepName || column == kFunction || IsNumberColumn(column)) return false;
  return !ListColumnUsedBy(column, function);
}

void ReportFieldFailure(LoaderContext& context, int row, int column, const FieldExchange& exchange) {
  context.state.ExchangeFailed = true;
  context.progress.HidePanel();
  context.progress.SelectFailedField(row, column, exchange.resultColumn);
  context.dialogs.ShowWarning(FieldFailureMessage(row, exchange.fieldLabel), context.state.MsgCaption);
}

}  // namespace

void LoadProcedure(LoaderContext& context) {
  context.state.ExchangeFailed = false;
  context.progress.LoadStarting();
  context.channel.SendCommand(kClearStatus);
  for (int row = 1; row < context.table.RowCount(); ++row) {
    context.progress.StepStarting(row);
    LoadStep(context, row);
    if (context.state.ExchangeFailed) break;
  }
  context.progress.LoadEnded(context.state.ExchangeFailed);
}

void LoadStep(LoaderContext& context, int row) {
  const ModelInfo* model = FindModel(context.state.ModelName);
  const ModelFamily family = model ? model->family : ModelFamily::None;
  for (int column = 0; column < kStepColumnCount; ++column) {
    if (IsUnitColumn(column)) continue;
    if (context.table.Cell(row, column).isEmpty() &&
        SkippedWhenEmpty(column, context.table.Cell(row, kFunction)))
      continue;

    const ColumnInput input =
        ReadColumnInput(context.table, row, column, model, context.state.CommaDecimalLocale);
    const FieldExchange exchange = TranslateColumn(input);
    if (exchange.argumentRefused) {
      ReportFieldFailure(context, row, column, exchange);
      return;
    }
    if (!exchange.IsSent()) continue;
    if (column == kHiSet) ResetDependentSettings(context.channel, input.function, family);
    // Only the outcome of the field's own exchange counts, not the preparation's.
    context.state.ExchangeFailed = false;
    context.channel.SetAndVerify(exchange.commandText, exchange.query, exchange.expectedReply);
    if (context.state.ExchangeFailed) {
      ReportFieldFailure(context, row, column, exchange);
      return;
    }
  }
  CheckInstrumentError(context, row);
}

bool CheckInstrumentError(LoaderContext& context, int row) {
  QByteArray reply;
  for (int send = 0; send < kMaxErrorQuerySends && reply.isEmpty(); ++send) {
    context.channel.SendCommand(kErrorQuery);
    reply = context.channel.ReadReply();
  }
  // No answer at all counts as no error: the fields were all read back.
  if (reply.isEmpty()) return true;
  const int code = ParseInstrumentErrorCode(reply);
  if (code == 0) return true;
  context.progress.HidePanel();
  context.dialogs.ShowWarning(
      InstrumentErrorMessage(row, InstrumentErrorFieldText(code, context.state.ModelName)),
      context.state.MsgCaption);
  context.state.ExchangeFailed = true;
  return false;
}

}  // namespace qvt
