#pragma once
// The one rounding rule of the program for every number that becomes text
// (grid cells, files, commands): a value is rounded as the decimal text it
// reads as, with exact halves away from zero. 0.25 gives 0.3, 0.125 gives
// 0.13 and 10.5 gives 11, and 1.005 gives 1.01 although the binary value is a
// hair below; printf would round some of these down and others to even.

#include <QString>

namespace qvt {

// Fixed-point text with exactly `decimals` decimals (0: no point) and '.'.
QString FixedDecimalText(double value, int decimals);

// The value of FixedDecimalText, as a number.
double RoundToDecimals(double value, int decimals);

// Rounded to at most `digits` significant digits (123456 at 5 gives 123460).
double RoundToSignificant(double value, int digits);

}  // namespace qvt
