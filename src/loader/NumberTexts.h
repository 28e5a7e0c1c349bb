#pragma once
// How numbers are written to the instrument and how its replies are predicted.
// The instrument cuts every number to its display resolution, so a value that
// binary floating point keeps a hair below its decimal text (1.5 as
// 1.49999...) would lose its last digit; the nudge lifts it over the edge.

#include <QByteArray>

namespace qvt {

// A pattern of zeros and at most one point: the zeros before the point give the
// minimum integer digits (leading zeros), those after it the exact decimals
// (rounded). "0.000", "00.00", "000.0", "0000".
QByteArray FormatDigitPattern(double value, const char* pattern);

inline constexpr const char* kPattern0_000 = "0.000";
inline constexpr const char* kPattern00_00 = "00.00";
inline constexpr const char* kPattern000_0 = "000.0";
inline constexpr const char* kPattern0000 = "0000";

// v + 0.00005 in general decimal form: up to 15 significant digits, no
// exponent, no trailing zeros, '.' as decimal point (1.5 gives 1.50005).
QByteArray NudgedNumberText(double value);

// The pattern of a current of an ACW or DCW step, chosen by its high limit.
const char* CurrentPattern(double hiSet);

}  // namespace qvt
