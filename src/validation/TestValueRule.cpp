/*
 * Judges the test value of a step by its function: ACW, DCW and IR have their own voltage limits,
 * GB a current range. The cell is read, raised to a settable step for IR, rounded and only then
 * compared, so the limits see the text that goes back into the cell. DCW and GB also read other
 * cells of the row for a combined limit.
 */
#include "validation/ColumnRules.h"
#include "validation/CrossFieldRules.h"
#include "validation/RuleMessages.h"
#include "validation/RuleSupport.h"

#include <cmath>

namespace qvt {

namespace {

// The instrument sets IR test voltages in steps of 0.05 kV, and the three
// 100 W IR models also 0.125 kV; anything between is raised to the next one.
double RaiseToIrVoltageStep(double kiloVolt, bool irUnitChoice) {
  // Written as a negation so that NaN returns here too; the bound keeps the cast to an integer
  // below in range.
  if (!(std::fabs(kiloVolt) < 1e6)) return kiloVolt;  // far out of range; left to the range test
  const long long milliVolt = static_cast<long long>(std::trunc(kiloVolt * 1000));
  const long long lowStep = milliVolt / 50 * 50;
  const double low = static_cast<double>(lowStep) / 1000;
  // A value on a step stays as it is, but 0.2504 truncates to 250 mV, lies above 0.25 and goes up
  // to 0.3.
  if (!(kiloVolt > low)) return kiloVolt;
  if (irUnitChoice && kiloVolt > 0.1 && kiloVolt <= 0.125) return 0.125;
  if (irUnitChoice && kiloVolt > 0.125 && kiloVolt < 0.15) return 0.15;
  return static_cast<double>(lowStep + 50) / 1000;
}

}  // namespace

CellVerdict CheckTestValue(const StepRowCells& cells, const RuleContext& context) {
  StepRowReader read(cells, context.commaDecimalLocale);
  const QString& function = read.Text(kFunction);
  const bool acw = function == words::kAcw;
  const bool dcw = function == words::kDcw;
  const bool ir = function == words::kIr;
  const bool gb = function == words::kGb;
  if (!acw && !dcw && !ir && !gb) return rules::Valid();

  double v = read.Number(kTestValue);
  if (read.Failed()) return rules::Unreadable(read);
  // Raising before the range test lets 0.01 kV pass as 0.05, while 1.01 becomes 1.05 and fails.
  if (ir) v = RaiseToIrVoltageStep(v, context.irUnitChoice);
  const int decimals = gb ? 2 : 3;
  v = RoundForCell(v, decimals);

  const double minimum = context.fwExtendedRange ? 0.05 : 0.1;
  bool invalid = false;
  if (acw) {
    invalid = v < minimum || v > 5;
  } else if (dcw) {
    const double h = read.Number(kHiSet);
    if (read.Failed()) return rules::Unreadable(read);
    invalid = v < minimum || v > 6.1 || DcwPowerExceeded(context.family, v, h);
  } else if (ir) {
    invalid = v < 0.05 || v > 1;
  } else {
    const double h = read.Number(kHiSet);
    const double ref = read.Number(kRef);
    if (read.Failed()) return rules::Unreadable(read);
    invalid = v < 3 || v > 33 || GbVoltageExceeded(h, ref, v);
  }
  if (invalid) return rules::Invalid(TestValueMessage(function, context));
  return rules::Valid({{kTestValue, CellNumberText(v, decimals)}});
}

}  // namespace qvt
