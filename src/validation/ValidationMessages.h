#pragma once
// The warning texts of the step cell checks. Each text is shown after "Step"
// and the row number (the step-name text stands alone on its first report),
// so every text starts with a blank or a line feed.

#include <QString>

#include <vector>

namespace qvt {

enum class ValidationMessage {
  V1,
  V2,
  V3,
  V4,
  V5,
  V6,
  V7,
  V8,
  H1,
  H2,
  H3,
  H4,
  H5,
  H6,
  H7,
  L1,
  L2,
  L3,
  R1,
  R2,
  R3,
  R4,
  P1,
  T1,
  T2,
  RT1,
  RT2,
  A1,
  A2,
  A3,
  A4,
  N1,
  // A DCW test value out of range while no known model is identified: the
  // power line of V3..V6 names a family, so only their range line is shown.
  DcwRangeNoFamily,
  DcwRangeNoFamilyExtended,
};

// One report may join several texts (R1 followed by R3 or R4); an empty list
// is an empty text.
using ValidationMessageKeys = std::vector<ValidationMessage>;

QString ValidationMessageText(ValidationMessage key);
QString ValidationMessageText(const ValidationMessageKeys& keys);

// "Step", the row number without leading zeros, the text, nothing between.
QString ComposeStepMessage(int row, const QString& text);

}  // namespace qvt
