#include "designer/NumberText.h"

#include "common/TextUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qvt {

int CurrentDecimals(double hiSet) {
  if (hiSet <= 1.1) return 3;
  if (hiSet <= 11) return 2;
  return 1;
}

bool ReadCellNumber(const QString& text, double* value) {
  if (text.isEmpty()) {
    if (value) *value = 0;
    return true;
  }
  double parsed = 0;
  if (!ParseDecimal(text, &parsed) || !std::isfinite(parsed)) return false;
  if (value) *value = parsed;
  return true;
}

double RoundToSignificantDigits(double value, int digits) {
  if (!std::isfinite(value) || value == 0 || digits < 1) return value;
  // Printing in scientific notation rounds on the decimal digits, which is
  // what a user reading the cell expects; scaling by powers of ten would not.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, value);
  return std::strtod(buffer, nullptr);
}

QString FormatCellNumber(double value, int decimals) { return FormatFixed(value, decimals); }

}  // namespace qvt
