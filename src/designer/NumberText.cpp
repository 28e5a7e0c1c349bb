/*
 * Reads and writes the numbers of step cells, leaving parsing and rounding to the common helpers.
 */
#include "designer/NumberText.h"

#include "common/DecimalRounding.h"
#include "common/TextUtils.h"

#include <cmath>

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
  // ParseDecimal has no test for infinity or NaN, so it is made here. On failure the caller's
  // value stays untouched.
  if (!ParseDecimal(text, &parsed) || !std::isfinite(parsed)) return false;
  if (value) *value = parsed;
  return true;
}

double RoundToSignificantDigits(double value, int digits) { return RoundToSignificant(value, digits); }

QString FormatCellNumber(double value, int decimals) { return FormatFixed(value, decimals); }

}  // namespace qvt
