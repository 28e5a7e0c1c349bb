/*
 * Turns row numbers, field labels and SYST:ERR? replies into the texts of the loader's warnings
 * and progress display. For an instrument error, CheckInstrumentError passes the reply through
 * ParseInstrumentErrorCode, looks up the field text for a nonzero code, and wraps it with
 * InstrumentErrorMessage. The functions keep no state and leave showing the text to their callers.
 */
#include "loader/LoaderMessages.h"

#include "common/TextUtils.h"
#include "designer/ModelCatalogue.h"

#include <cmath>
#include <limits>

namespace qvt {

namespace {

// Entries are found by a linear search on the code, so their order is free but each code should
// appear once.
struct ErrorCodeText {
  int code;
  const char* text;
};

// Code 26 is chosen by family below.
constexpr ErrorCodeText kErrorCodeTexts[] = {
    {22, " ''Step_Name'' "},
    {24, " ''Function'' "},
    {25, " ''Ramp+Timer'' over range! 0.1 S <= Ramp+Timer <= 240 S !\n With the ACW test function,\n"
         " when the test current is between 30mA and 40mA,\n the ramp time + test timer cannot exceed 240 seconds"},
    {27, "GBV > 5.4V"},
    {30, " ''Set Volt/Current'' "},
    {31, " ''Set Volt/Current'' "},
    {32, " ''Hi_Set'' "},
    {34, " ''Hi_Set'' "},
    {35, " ''Hi_Set'' "},
    {33, " ''Lo_Set'' "},
    {36, " ''Ref'' "},
    {37, " ''Freq.'' "},
    {38, " ''ARC'' "},
    {39, " ''Ramp'' "},
    {40, " ''Timer'' "},
};

constexpr int kDcwPowerCode = 26;
const QString kDcwOver50W = QStringLiteral("DCW Over 50W");
const QString kDcwOver100W = QStringLiteral("DCW Over 100W");

}  // namespace

// Row 3 with the Hi_Set label gives "Step3 ''Hi_Set'' parameter Setting or Quary error !".
QString FieldFailureMessage(int row, const QString& fieldLabel) {
  return loader_text::kStepPrefix + QString::number(row) + fieldLabel + loader_text::kFieldFailed;
}

QString InstrumentErrorMessage(int row, const QString& fieldText) {
  return loader_text::kStepPrefix + QString::number(row) + fieldText +
         loader_text::kInstrumentError;
}

QString LoadProgressCaption(int step) { return loader_text::kProgressCaption + QString::number(step); }

// A reply starting "22," gives 22, one starting "0," gives 0, and one starting "2.5," gives
// kUnreadableErrorCode.
int ParseInstrumentErrorCode(const QByteArray& reply) {
  const qsizetype comma = reply.indexOf(',');
  if (comma < 0) return 0;
  const QByteArray codeText = reply.left(comma);
  if (!IsNumericText(codeText)) return 0;
  double value = 0;
  if (!ParseDecimal(QString::fromLatin1(codeText), &value)) return kUnreadableErrorCode;
  if (value == 0) return 0;
  // The range test must come before the cast, because converting a double too large for int is
  // undefined behaviour.
  if (value != std::floor(value) || value > std::numeric_limits<int>::max())
    return kUnreadableErrorCode;
  return static_cast<int>(value);
}

// An empty result does not suppress the warning: CheckInstrumentError still shows the step number
// and the general error text, as it does for kUnreadableErrorCode, which matches no entry.
QString InstrumentErrorFieldText(int code, const QByteArray& modelName) {
  if (code == kDcwPowerCode) {
    const ModelInfo* model = FindModel(modelName);
    if (!model) return {};
    if (model->family == ModelFamily::W50) return kDcwOver50W;
    // W100 also needs DCW among the model's functions, while W50 is decided by family alone.
    if (model->family == ModelFamily::W100 && model->functions.contains(QStringLiteral("DCW")))
      return kDcwOver100W;
    return {};
  }
  for (const ErrorCodeText& entry : kErrorCodeTexts)
    if (entry.code == code) return QString::fromLatin1(entry.text);
  return {};
}

}  // namespace qvt
