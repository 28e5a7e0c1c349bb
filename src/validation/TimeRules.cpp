/*
 * Checks the ramp and the timer of a step, each against its own range and, for ACW, both together
 * through CheckRampTimer. The two checks mirror each other: each rounds its own cell to one
 * decimal, takes the other as read, and writes back only its own.
 */
#include "validation/ColumnRules.h"
#include "validation/CrossFieldRules.h"
#include "validation/RuleMessages.h"
#include "validation/RuleSupport.h"

namespace qvt {

namespace {

// The upper end is open: 999.9 passes and 1000 does not.
bool OutOfTimeRange(double seconds, double minimum) { return seconds < minimum || seconds >= 1000; }

}  // namespace

CellVerdict CheckRamp(const StepRowCells& cells, const RuleContext& context) {
  StepRowReader read(cells, context.commaDecimalLocale);
  const QString& function = read.Text(kFunction);
  const double ramp = RoundForCell(read.Number(kRamp), 1);
  RampTimerBreach rampTimer = RampTimerBreach::None;
  if (function == words::kAcw) {
    const double h = read.Number(kHiSet);
    const double timer = read.Number(kTimer);
    rampTimer = CheckRampTimer(context.family, function, h, ramp, timer);
  }
  // One test covers all the reads above; a failed one discards whatever CheckRampTimer made of the
  // values.
  if (read.Failed()) return rules::Unreadable(read);
  if (OutOfTimeRange(ramp, 0.1) || rampTimer != RampTimerBreach::None)
    return rules::Invalid(RampMessage(rampTimer));
  return rules::Valid({{kRamp, CellNumberText(ramp, 1)}});
}

CellVerdict CheckTimer(const StepRowCells& cells, const RuleContext& context) {
  StepRowReader read(cells, context.commaDecimalLocale);
  const QString& function = read.Text(kFunction);
  const double timer = RoundForCell(read.Number(kTimer), 1);
  RampTimerBreach rampTimer = RampTimerBreach::None;
  if (function == words::kAcw) {
    const double h = read.Number(kHiSet);
    const double ramp = read.Number(kRamp);
    rampTimer = CheckRampTimer(context.family, function, h, ramp, timer);
  }
  if (read.Failed()) return rules::Unreadable(read);
  // Older firmware cannot time an IR test below 1 s.
  const bool irFromOneSecond = function == words::kIr && !context.fwExtendedRange;
  // A timer of 0.7 s thus passes for ACW, but fails for IR without the extended range.
  if (OutOfTimeRange(timer, irFromOneSecond ? 1 : 0.5) || rampTimer != RampTimerBreach::None)
    return rules::Invalid(TimerMessage(function, context.fwExtendedRange, rampTimer));
  return rules::Valid({{kTimer, CellNumberText(timer, 1)}});
}

}  // namespace qvt
