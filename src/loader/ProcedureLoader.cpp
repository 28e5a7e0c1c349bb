#include "loader/ProcedureLoader.h"

#include "common/TextUtils.h"
#include "designer/ModelCatalogue.h"
#include "loader/ColumnTranslation.h"
#include "loader/DependentSettings.h"
#include "loader/LoaderMessages.h"

#include <vector>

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

struct FieldUse {
  int column = 0;
  ColumnInput input;
  FieldExchange exchange;
};

// The fields of one row in sending order, each already translated; the
// columns that send nothing for the step's function are left out.
std::vector<FieldUse> FieldsOfStep(const StepTable& table, const ModelInfo* model,
                                   bool commaDecimalLocale, int row) {
  std::vector<FieldUse> fields;
  for (int column = 0; column < kStepColumnCount; ++column) {
    if (IsUnitColumn(column)) continue;
    if (table.Cell(row, column).isEmpty() && SkippedWhenEmpty(column, table.Cell(row, kFunction)))
      continue;
    FieldUse field;
    field.column = column;
    field.input = ReadColumnInput(table, row, column, model, commaDecimalLocale);
    field.exchange = TranslateColumn(field.input);
    if (field.exchange.argumentRefused || field.exchange.IsSent()) fields.push_back(field);
  }
  return fields;
}

// Every argument of every step is checked before the first byte goes out, so
// a procedure the instrument must not get (a foreign file, a model without the
// step's function) leaves the instrument exactly as it was.
bool RefuseUnsendableProcedure(LoaderContext& context) {
  const ModelInfo* model = FindModel(context.state.ModelName);
  for (int row = 1; row < context.table.RowCount(); ++row) {
    for (const FieldUse& field :
         FieldsOfStep(context.table, model, context.state.CommaDecimalLocale, row)) {
      if (!field.exchange.argumentRefused) continue;
      context.progress.StepStarting(row);
      ReportFieldFailure(context, row, field.column, field.exchange);
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<UnsendableField> FindUnsendableFields(const StepTable& table, const QByteArray& modelName,
                                                  bool commaDecimalLocale) {
  const ModelInfo* model = FindModel(modelName);
  std::vector<UnsendableField> refused;
  for (int row = 1; row < table.RowCount(); ++row)
    for (const FieldUse& field : FieldsOfStep(table, model, commaDecimalLocale, row))
      if (field.exchange.argumentRefused)
        refused.push_back({row, field.column, FieldFailureMessage(row, field.exchange.fieldLabel)});
  return refused;
}

void LoadProcedure(LoaderContext& context) {
  context.state.ExchangeFailed = false;
  context.progress.LoadStarting();
  if (RefuseUnsendableProcedure(context)) {
    context.progress.LoadEnded(true);
    return;
  }
  context.channel.SendCommand(kClearStatus);
  for (int row = 1; row < context.table.RowCount(); ++row) {
    context.progress.StepStarting(row);
    if (context.progress.StopRequested()) {
      context.state.ExchangeFailed = true;
      break;
    }
    LoadStep(context, row);
    // A line lost at the step's error check leaves nothing to load into.
    if (!context.channel.Line().IsOpen()) context.state.ExchangeFailed = true;
    if (context.state.ExchangeFailed) break;
  }
  context.progress.LoadEnded(context.state.ExchangeFailed);
}

void LoadStep(LoaderContext& context, int row) {
  const ModelInfo* model = FindModel(context.state.ModelName);
  const ModelFamily family = model ? model->family : ModelFamily::None;
  const std::vector<FieldUse> fields =
      FieldsOfStep(context.table, model, context.state.CommaDecimalLocale, row);
  // A step called on its own is checked whole too: nothing of it goes out
  // when any of its arguments may not.
  for (const FieldUse& field : fields) {
    if (field.exchange.argumentRefused) {
      ReportFieldFailure(context, row, field.column, field.exchange);
      return;
    }
  }
  for (const FieldUse& field : fields) {
    const FieldExchange& exchange = field.exchange;
    if (field.column == kHiSet) ResetDependentSettings(context.channel, field.input.function, family);
    // Only the outcome of the field's own exchange counts, not the preparation's.
    context.state.ExchangeFailed = false;
    context.channel.SetAndVerify(exchange.commandText, exchange.query, exchange.expectedReply);
    if (context.state.ExchangeFailed) {
      if (!context.channel.Line().IsOpen()) {
        // Not refused: the line went, and the off-line warning has said so.
        context.progress.HidePanel();
        return;
      }
      ReportFieldFailure(context, row, field.column, exchange);
      return;
    }
  }
  CheckInstrumentError(context, row);
}

bool CheckInstrumentError(LoaderContext& context, int row) {
  QByteArray reply;
  for (int send = 0; send < kMaxErrorQuerySends && reply.isEmpty(); ++send) {
    reply = context.channel.Query(kErrorQuery);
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
