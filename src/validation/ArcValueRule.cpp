/*
 * Checks a step's arc limit against the range its function, model family and Hi_Set allow, testing
 * and writing back the same value, rounded to the decimals Hi_Set calls for.
 */
#include "designer/NumberText.h"
#include "validation/ColumnRules.h"
#include "validation/CrossFieldRules.h"
#include "validation/RuleMessages.h"
#include "validation/RuleSupport.h"

namespace qvt {

CellVerdict CheckArcValue(const StepRowCells& cells, const RuleContext& context) {
  // With arc detection off the cell is empty and has nothing to check.
  if (!rules::ArcInUse(cells)) return rules::Valid();
  StepRowReader read(cells, context.commaDecimalLocale);
  const QString& function = read.Text(kFunction);
  const double h = read.Number(kHiSet);
  const double aAsRead = read.Number(kArcValue);
  // Must come before the range test: a failed read yields 0, which would be judged as a real
  // value.
  if (read.Failed()) return rules::Unreadable(read);
  const int decimals = CurrentDecimals(h);
  const double a = RoundForCell(aAsRead, decimals);
  if (ArcValueOutOfRange(context.family, function, h, a))
    return rules::Invalid(ArcValueMessage(function, context.family));
  return rules::Valid({{kArcValue, CellNumberText(a, decimals)}});
}

}  // namespace qvt
