/*
 * Rounds doubles half away from zero on their shortest decimal text, not on the binary value:
 * 1.005 at two decimals gives 1.01, where printf gives 1.00. ShortestDigits splits the value into
 * digits and a point, KeepDigits rounds those, and the public functions write the result out or
 * read it back as a double.
 */
#include "common/DecimalRounding.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace qvt {

namespace {

// |value| = 0.digits x 10^point, digits without leading zeros.
struct DecimalDigits {
  bool negative = false;
  std::string digits;
  int point = 0;
};

// The shortest decimal text that reads back as the same double: the text a
// person typed for it.
DecimalDigits ShortestDigits(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  DecimalDigits decimal;
  if (error != std::errc()) return decimal;
  const std::string text(buffer, end);
  std::size_t at = 0;
  if (text[at] == '-') {
    decimal.negative = true;
    ++at;
  }
  const std::size_t exponent = text.find('e', at);
  for (std::size_t i = at; i < exponent; ++i)
    if (text[i] != '.') decimal.digits += text[i];
  // Scientific text has one digit before the point and this form has none, hence the added 1: 12.5
  // is 1.25e+01, so digits 125 and point 2.
  decimal.point = std::atoi(text.c_str() + exponent + 1) + 1;
  return decimal;
}

// Keeps `keep` leading digits, rounding the first dropped one half away from zero.
void KeepDigits(DecimalDigits& decimal, int keep) {
  const int count = static_cast<int>(decimal.digits.size());
  if (keep >= count) return;
  // Less than nothing is kept when the value starts beyond the rounding place: 0.004 at one
  // decimal has point -2, so keep is -1 and the result is zero.
  if (keep < 0) {
    decimal.digits.clear();
    return;
  }
  const bool up = decimal.digits[static_cast<std::size_t>(keep)] >= '5';
  decimal.digits.resize(static_cast<std::size_t>(keep));
  if (!up) return;
  int i = keep - 1;
  for (; i >= 0; --i) {
    char& digit = decimal.digits[static_cast<std::size_t>(i)];
    if (digit != '9') {
      ++digit;
      break;
    }
    digit = '0';
  }
  // The carry ran through every kept digit: 9.96 at one decimal becomes 99, then 00, then 100 with
  // point 2, that is 10.0. With keep 0 the loop does not run, and 0.06 becomes 0.1.
  if (i < 0) {
    decimal.digits.insert(decimal.digits.begin(), '1');
    ++decimal.point;
  }
}

char DigitAt(const DecimalDigits& decimal, int position) {
  if (position < 0 || position >= static_cast<int>(decimal.digits.size())) return '0';
  return decimal.digits[static_cast<std::size_t>(position)];
}

}  // namespace

QString FixedDecimalText(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(value)) return QString::asprintf("%.*f", decimals, value);
  DecimalDigits decimal = ShortestDigits(value);
  if (value == 0) decimal.digits.clear();
  KeepDigits(decimal, decimal.point + decimals);
  std::string text;
  if (decimal.negative) text += '-';  // as printf: -0.01 at one decimal is -0.0
  if (decimal.point <= 0) {
    text += '0';
  } else {
    for (int i = 0; i < decimal.point; ++i) text += DigitAt(decimal, i);
  }
  if (decimals > 0) {
    text += '.';
    for (int i = 0; i < decimals; ++i) text += DigitAt(decimal, decimal.point + i);
  }
  return QString::fromLatin1(text.c_str());
}

double RoundToDecimals(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  return std::strtod(FixedDecimalText(value, decimals).toLatin1().constData(), nullptr);
}

double RoundToSignificant(double value, int digits) {
  if (!std::isfinite(value) || value == 0 || digits < 1) return value;
  DecimalDigits decimal = ShortestDigits(value);
  // 1234.5 at two digits keeps 12 with point 4, read back from 0.12e4 as 1200.
  KeepDigits(decimal, digits);
  std::string text = decimal.negative ? "-0." : "0.";
  text += decimal.digits.empty() ? std::string("0") : decimal.digits;
  text += 'e' + std::to_string(decimal.point);
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace qvt
