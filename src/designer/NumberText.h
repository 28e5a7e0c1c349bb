#pragma once
// How numbers are kept in step cells: fixed-point text with '.' and a fixed
// count of decimals chosen by function and unit.

#include <QString>

namespace qvt {

// Decimals of an ACW/DCW current value, chosen by the step's Hi_Set in mA:
// <= 1.1 gives 3, <= 11 gives 2, above gives 1.
int CurrentDecimals(double hiSet);

// Reads a cell as a decimal number with '.'; an empty cell counts as 0.
// False for anything else that is not a plain finite number.
bool ReadCellNumber(const QString& text, double* value);

// Rounds to at most `digits` significant decimal digits (123456 at 5 digits
// becomes 123460), exact halves of the decimal text away from zero.
double RoundToSignificantDigits(double value, int digits);

// "%.Nf" with '.' whatever the locale; N = 0 gives integer text.
QString FormatCellNumber(double value, int decimals);

}  // namespace qvt
