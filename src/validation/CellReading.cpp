/*
 * Reads step cells as text or numbers and turns checked numbers back into cell text. A
 * StepRowReader keeps the first failure and answers 0 from then on, so a rule can read all it
 * needs and test once. RoundForCell gives the value a rule compares, CellNumberText the text for
 * it.
 */
#include "validation/CellReading.h"

#include "common/DecimalRounding.h"
#include "common/TextUtils.h"
#include "designer/NumberText.h"

#include <cmath>
#include <limits>

namespace qvt {

StepRowCells RowCells(const StepTable& table, int row) {
  StepRowCells cells;
  for (int column = 0; column < kStepColumnCount; ++column)
    cells[static_cast<size_t>(column)] = table.Cell(row, column);
  return cells;
}

QString ConversionErrorText(const CellReadFailure& failure) {
  if (failure.wholeNumber)
    return QStringLiteral("Cell does not contain integer value: '%1'").arg(failure.text);
  return QStringLiteral("'%1' is not a valid floating point value").arg(failure.text);
}

const QString& StepRowReader::Text(int column) const {
  // Static, since the method returns a reference that must outlive the call.
  static const QString kNone;
  if (column < 0 || column >= kStepColumnCount) return kNone;
  return cells_[static_cast<size_t>(column)];
}

void StepRowReader::Fail(int column, bool wholeNumber) {
  if (!failure_) failure_ = CellReadFailure{column, Text(column), wholeNumber};
}

double StepRowReader::Number(int column) {
  if (failure_) return 0;
  double value = 0;
  if (!ReadCellNumber(NormalizeNumberText(Text(column), commaDecimalLocale_), &value)) {
    Fail(column, false);
    return 0;
  }
  return value;
}

int StepRowReader::Whole(int column) {
  if (failure_) return 0;
  const QString text = TrimText(Text(column));
  if (text.isEmpty() || text == u"-") return 0;
  double value = 0;
  if (!ReadCellNumber(text, &value)) {
    Fail(column, true);
    return 0;
  }
  const double rounded = RoundToDecimals(value, 0);
  // Tested after rounding, as the cast is undefined outside int: 2147483647.4 becomes 2147483647
  // and passes, 2147483647.6 is refused. So is -2147483648, because the magnitude is compared.
  if (std::fabs(rounded) > std::numeric_limits<int>::max()) {
    Fail(column, true);
    return 0;
  }
  return static_cast<int>(rounded);
}

// Rounds twice: 123.456 with 3 decimals becomes 123.46 at five significant digits, is printed as
// 123.460 and read back as 123.46.
double RoundForCell(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  double shown = 0;
  if (!ReadCellNumber(FormatCellNumber(RoundToSignificantDigits(value, 5), decimals), &shown))
    return value;
  return shown + 0.0;  // -0.000 reads back as -0; a cell should not show the sign
}

QString CellNumberText(double value, int decimals) {
  return FormatCellNumber(value + 0.0, decimals);
}

QString CellWholeNumberText(int value) { return QString::number(value); }

}  // namespace qvt
