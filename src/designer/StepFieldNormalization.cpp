/*
 * Rewrites one field at a time into a fixed number format, choosing the rule by column and by the
 * step's function. The context carries state between calls: Hi_Set leaves its value there, and the
 * later limits take their decimals from it. One context therefore serves one step, with function
 * and arcInUse filled in first and the columns passed in ascending order.
 */
#include "designer/StepFieldNormalization.h"

#include "common/TextUtils.h"
#include "designer/NumberText.h"
#include "designer/StepTable.h"

namespace qvt {

namespace {

constexpr int kSignificantDigits = 5;

// Digits and points only, and readable as one number.
bool ReadNumericText(const QString& text, double* value) {
  return IsNumericText(text) && ReadCellNumber(text, value);
}

QString NormalizeLimit(int column, const QString& text, StepNormalizationContext& step) {
  const bool ir = step.function == words::kIr;
  double value = 0;
  QString numeric = text;
  // For an ACW step "1.2.3" becomes "0.000" in Lo_Set but "1.000" in the ARC value; in an IR step
  // it becomes "1".
  if (!ReadNumericText(text, &value)) {
    if (ir) numeric = QStringLiteral("1");
    else numeric = column == kArcValue ? QStringLiteral("1.000") : QStringLiteral("0.000");
    ReadCellNumber(numeric, &value);
  }
  if (ir) return numeric;

  int decimals = 0;
  // Stored before the decimals are chosen, so that Hi_Set is formatted by its own new value.
  if (column == kHiSet) step.hiSet = value;
  if (step.function == words::kAcw || step.function == words::kDcw)
    decimals = CurrentDecimals(step.hiSet);
  else if (step.function == words::kGb)
    decimals = 1;
  else
    return numeric;
  return FormatCellNumber(RoundToSignificantDigits(value, kSignificantDigits), decimals);
}

QString NormalizeTime(const QString& text) {
  double value = 0;
  if (!ReadNumericText(text, &value)) value = 0;
  return FormatCellNumber(RoundToSignificantDigits(value, kSignificantDigits), 1);
}

}  // namespace

QString NormalizeStepField(int column, const QString& text, StepNormalizationContext& step) {
  switch (column) {
    case kHiSet:
    case kLoSet:
    case kRef:
      return NormalizeLimit(column, text, step);
    case kArcValue:
      return step.arcInUse ? NormalizeLimit(column, text, step) : text;
    case kRamp:
      return step.function == words::kGb ? text : NormalizeTime(text);
    case kTimer:
      return NormalizeTime(text);
    default:
      return text;
  }
}

}  // namespace qvt
