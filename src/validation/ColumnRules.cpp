/*
 * Routes a cell check to the rule for its column, and picks the message when a fault is reported
 * again. RunColumnRule hands one row snapshot and the instrument's RuleContext to a check;
 * ChooseReReportMessage runs no full check and works from the row as it stands, with Hi_Set alone
 * reading numbers again. Neither changes the cells.
 */
#include "validation/ColumnRules.h"

#include "designer/NumberText.h"
#include "validation/CrossFieldRules.h"
#include "validation/RuleMessages.h"
#include "validation/RuleSupport.h"

namespace qvt {

RuleContext RuleContextFor(const QByteArray& modelName, bool fwExtendedRange,
                           bool commaDecimalLocale) {
  RuleContext context;
  context.family = FamilyOf(modelName);
  context.irUnitChoice = OffersIrUnitChoice(modelName);
  context.fwExtendedRange = fwExtendedRange;
  context.commaDecimalLocale = commaDecimalLocale;
  return context;
}

// A code outside 1 to 8 has no rule and comes back valid.
CellVerdict RunColumnRule(int code, const StepRowCells& cells, const RuleContext& context) {
  switch (code) {
    case 1:
      return CheckStepName(cells, context);
    case 2:
      return CheckTestValue(cells, context);
    case 3:
      return CheckHiSet(cells, context);
    case 4:
      return CheckLoSet(cells, context);
    case 5:
      return CheckRef(cells, context);
    case 6:
      return CheckRamp(cells, context);
    case 7:
      return CheckTimer(cells, context);
    case 8:
      return CheckArcValue(cells, context);
    default:
      return rules::Valid();
  }
}

namespace {

// The Hi_Set message depends on which cross-field test fails on the row as
// it stands now (the Hi_Set itself emptied, so reading 0).
ReReportMessage ChooseHiSetReReport(const StepRowCells& cells, const RuleContext& context) {
  StepRowReader read(cells, context.commaDecimalLocale);
  const QString& function = read.Text(kFunction);
  RampTimerBreach rampTimer = RampTimerBreach::None;
  bool arcBreach = false;
  // Other functions get neither cross-field test, so no number is read for them and an unreadable
  // cell cannot displace their message.
  if (rules::IsCurrentFunction(function)) {
    const double h = read.Number(kHiSet);
    if (function == words::kAcw) {
      const double ramp = read.Number(kRamp);
      const double timer = read.Number(kTimer);
      rampTimer = CheckRampTimer(context.family, function, h, ramp, timer);
    }
    if (rules::ArcInUse(cells)) {
      // Rounded as CheckArcValue does it, so both compare the same figure. With Hi_Set emptied, h
      // is 0 and sets the decimals.
      const double a = RoundForCell(read.Number(kArcValue), CurrentDecimals(h));
      arcBreach = ArcTableRejectsHiSet(context.family, function, h, a);
    }
  }
  // Comes after the last read because a failed one gives 0, and both results above may rest on
  // such zeros. The first unreadable cell is then returned in place of a message.
  if (read.Failed()) return {{}, read.Failure()};
  return {HiSetMessage(function, context.family, rampTimer, arcBreach), std::nullopt};
}

}  // namespace

ReReportMessage ChooseReReportMessage(int column, const StepRowCells& cells,
                                      const RuleContext& context) {
  const QString& function = cells[kFunction];
  switch (column) {
    case kStepName:
      return {{ValidationMessage::N1}, std::nullopt};
    case kTestValue:
      return {TestValueMessage(function, context), std::nullopt};
    case kHiSet:
      return ChooseHiSetReReport(cells, context);
    case kLoSet:
      return {LoSetMessage(function, context.family), std::nullopt};
    case kRef:
      return {RefMessage(function, context.family), std::nullopt};
    case kRamp:
      return {{ValidationMessage::P1}, std::nullopt};
    case kTimer:
      // Ramp and timer are not compared here, so the message is the one for no breach.
      return {TimerMessage(function, context.fwExtendedRange, RampTimerBreach::None), std::nullopt};
    case kArcValue:
      return {ArcValueMessage(function, context.family), std::nullopt};
    default:
      return {};
  }
}

}  // namespace qvt
