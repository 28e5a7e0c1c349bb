#pragma once
// How the checks read the cells of the step they look at: a snapshot of the
// row's 20 texts, number and whole-number reads that remember the first text
// that is no number, and the rounding every checked value goes through.

#include "designer/StepTable.h"

#include <QString>

#include <array>
#include <optional>

namespace qvt {

using StepRowCells = std::array<QString, kStepColumnCount>;

StepRowCells RowCells(const StepTable& table, int row);

struct CellReadFailure {
  int column = 0;
  QString text;
  bool wholeNumber = false;  // the integer read of an IR resistance cell
};

// What the user is told, naming the text, as a conversion error would.
QString ConversionErrorText(const CellReadFailure& failure);

class StepRowReader {
 public:
  StepRowReader(const StepRowCells& cells, bool commaDecimalLocale)
      : cells_(cells), commaDecimalLocale_(commaDecimalLocale) {}

  const QString& Text(int column) const;

  // number(c): NormalizeNumberText, then a '.' conversion; empty reads 0.
  double Number(int column);
  // whole(c): blanks ignored, empty or a lone "-" reads 0, a fraction is
  // rounded to the nearest integer.
  int Whole(int column);

  // After the first failed read every further read gives 0; the rule checks
  // Failed() before it decides anything.
  bool Failed() const { return failure_.has_value(); }
  const std::optional<CellReadFailure>& Failure() const { return failure_; }

 private:
  void Fail(int column, bool wholeNumber);

  const StepRowCells& cells_;
  bool commaDecimalLocale_;
  std::optional<CellReadFailure> failure_;
};

// The value as a cell shows it with `decimals` decimals: rounded to at most
// 5 significant digits, printed fixed-point, read back. Never -0.
double RoundForCell(double value, int decimals);

// The text written back into a number cell.
QString CellNumberText(double value, int decimals);
QString CellWholeNumberText(int value);

}  // namespace qvt
