#include "loader/NumberTexts.h"

#include "common/TextUtils.h"

#include <QString>

#include <cmath>
#include <cstring>

namespace qvt {

namespace {
constexpr double kNudge = 0.00005;
constexpr int kSignificantDigits = 15;
}  // namespace

QByteArray FormatDigitPattern(double value, const char* pattern) {
  const char* point = std::strchr(pattern, '.');
  const int length = static_cast<int>(std::strlen(pattern));
  const int integerDigits = point ? static_cast<int>(point - pattern) : length;
  const int decimals = point ? length - integerDigits - 1 : 0;
  // The field width covers the point and the decimals, so "%0*.*f" pads the
  // integer part to its minimum digits.
  const int width = decimals > 0 ? integerDigits + 1 + decimals : integerDigits;
  QByteArray text = FormatFixed(value, decimals).toLatin1();
  const qsizetype sign = text.startsWith('-') ? 1 : 0;
  if (text.size() < width) text.insert(sign, QByteArray(width - text.size(), '0'));
  return text;
}

QByteArray NudgedNumberText(double value) {
  const double nudged = value + kNudge;
  // Fixed-point with as many decimals as 15 significant digits leave, which
  // is %.15g without its exponent form.
  int integerDigits = 1;
  if (std::fabs(nudged) >= 1.0)
    integerDigits = static_cast<int>(std::floor(std::log10(std::fabs(nudged)))) + 1;
  int decimals = kSignificantDigits - integerDigits;
  if (std::fabs(nudged) < 1.0 && nudged != 0.0) {
    // Leading zeros after the point are not significant.
    decimals = kSignificantDigits - static_cast<int>(std::floor(std::log10(std::fabs(nudged)))) - 1;
  }
  if (decimals < 0) decimals = 0;
  QByteArray text = FormatFixed(nudged, decimals).toLatin1();
  if (text.contains('.')) {
    while (text.endsWith('0')) text.chop(1);
    if (text.endsWith('.')) text.chop(1);
  }
  return text;
}

const char* CurrentPattern(double hiSet) {
  if (hiSet <= 1.1) return kPattern0_000;
  if (hiSet <= 11.0) return kPattern00_00;
  return kPattern000_0;
}

}  // namespace qvt
