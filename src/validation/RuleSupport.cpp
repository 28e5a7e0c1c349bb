/*
 * Holds the small tests that keep function, arc state and G_ohm decimals consistent across the
 * column rules.
 */
#include "validation/RuleSupport.h"

#include "designer/StepTable.h"

namespace qvt::rules {

bool IsCurrentFunction(const QString& function) {
  return function == words::kAcw || function == words::kDcw;
}

bool ArcInUse(const StepRowCells& cells) {
  const QString& mode = cells[kArcMode];
  return !mode.isEmpty() && mode != words::kOff;
}

// Exactly 10 already takes 2 decimals.
int GigaOhmDecimals(double value) { return value < 10 ? 3 : 2; }

}  // namespace qvt::rules
