/*
 * Judges an edited Hi_Set against its range, Lo_Set and the limits it shares with other cells of
 * the row, and builds the texts to write back. CheckHiSet sends IR steps to a routine for the
 * model family and handles ACW, DCW and GB itself. Cells are read through one StepRowReader, whose
 * failure state is tested after each group of reads and before the numbers are used. A valid
 * current or GB step also has Lo_Set and Ref rewritten, so that they share the decimals of Hi_Set.
 */
#include "designer/NumberText.h"
#include "validation/ColumnRules.h"
#include "validation/CrossFieldRules.h"
#include "validation/RuleMessages.h"
#include "validation/RuleSupport.h"

namespace qvt {

namespace {

// Expects ACW, DCW or GB and a known family: a family other than W100 gets the W50 bounds, and GB
// has the same range for both.
bool HiSetOutOfRange(const QString& function, ModelFamily family, double h) {
  const bool w100 = family == ModelFamily::W100;
  if (function == words::kAcw) return h < 0.001 || h > (w100 ? 110 : 42);
  if (function == words::kDcw) return h < 0.001 || h > (w100 ? 21 : 11);
  return h < 0.1 || h > 650;  // GB
}

// 50 W family: whole M_ohm, no unit cells. Above 9999 stands for no limit.
CellVerdict CheckIrHiSet50W(StepRowReader& read) {
  // Both cells are read before the no-limit test, so an unreadable Lo_Set is reported even when
  // Hi_Set is above 9999.
  const int hn = read.Whole(kHiSet);
  const int ln = read.Whole(kLoSet);
  if (read.Failed()) return rules::Unreadable(read);
  if (hn > 9999)
    return rules::ImmediateEnd({{kHiSet, CellWholeNumberText(rules::kIrNoLimitMegaOhm)}});
  // Hi_Set > Lo_Set compared in G_ohm is the same as on the whole M_ohm numbers.
  if (hn < 2 || hn > 9999 || hn <= ln)
    return rules::Invalid(HiSetMessage(words::kIr, ModelFamily::W50, RampTimerBreach::None, false));
  return rules::Valid();
}

// 100 W family: each limit has its unit cell; everything is compared in G_ohm.
// A Hi_Set above 50 G_ohm (50000 M_ohm) stands for no limit.
CellVerdict CheckIrHiSet100W(StepRowReader& read) {
  const QString noLimitText =
      CellNumberText(rules::kIrNoLimitGigaOhm, rules::GigaOhmDecimals(rules::kIrNoLimitGigaOhm));
  std::vector<CellWrite> writes;
  // A copy, because the unit may change below. With a unit that is neither G_ohm nor M_ohm, h
  // stays 0 and fails the lower bound.
  QString hu = read.Text(kHiUnit);
  const QString& lu = read.Text(kLoUnit);
  double h = 0;
  int hn = 0;
  if (hu == words::kGigaOhm) {
    h = read.Number(kHiSet);
    if (read.Failed()) return rules::Unreadable(read);
    // Leaves before Lo_Set is read, so Lo_Set cannot hold up the no-limit marker.
    if (h > 50) return rules::ImmediateEnd({{kHiSet, noLimitText}});
  } else if (hu == words::kMegaOhm) {
    hn = read.Whole(kHiSet);
    if (read.Failed()) return rules::Unreadable(read);
    h = hn / 1000.0;
    if (hn > 50000) return rules::ImmediateEnd({{kHiUnit, words::kGigaOhm}, {kHiSet, noLimitText}});
    // 1500 M_ohm becomes 1.5 G_ohm with 3 decimals, while 999 stays in M_ohm. These writes go out
    // with an invalid or unreadable verdict too, so unit and number stay in step.
    if (hn > 999) {
      hu = words::kGigaOhm;
      writes.push_back({kHiUnit, words::kGigaOhm});
      writes.push_back({kHiSet, CellNumberText(h, rules::GigaOhmDecimals(h))});
    }
  }
  double lo = 0;
  if (lu == words::kGigaOhm) {
    lo = read.Number(kLoSet);
  } else if (lu == words::kMegaOhm) {
    lo = read.Whole(kLoSet) / 1000.0;
  }
  if (read.Failed()) return rules::Unreadable(read, std::move(writes));
  if (hu == words::kGigaOhm) h = RoundForCell(h, rules::GigaOhmDecimals(h));

  if (h < 0.002 || h > 50 || h <= lo)
    return rules::Invalid(HiSetMessage(words::kIr, ModelFamily::W100, RampTimerBreach::None, false),
                          std::move(writes));
  if (hu == words::kMegaOhm) {
    writes.push_back({kHiSet, CellWholeNumberText(hn)});
  } else {
    // After a change from M_ohm this is a second write to the same cell; writes are applied in
    // order, so the last one stands.
    writes.push_back({kHiSet, CellNumberText(h, rules::GigaOhmDecimals(h))});
  }
  return rules::Valid(std::move(writes));
}

}  // namespace

CellVerdict CheckHiSet(const StepRowCells& cells, const RuleContext& context) {
  StepRowReader read(cells, context.commaDecimalLocale);
  const QString& function = read.Text(kFunction);
  if (function == words::kIr) {
    switch (context.family) {
      case ModelFamily::W50:
        return CheckIrHiSet50W(read);
      case ModelFamily::W100:
        return CheckIrHiSet100W(read);
      case ModelFamily::None:
        return rules::Valid();  // no units known to reformat by
    }
  }
  const bool current = rules::IsCurrentFunction(function);
  if (!current && function != words::kGb) return rules::Valid();

  const double hAsRead = read.Number(kHiSet);
  double lo = read.Number(kLoSet);
  double ref = read.Number(kRef);
  const bool arcOn = current && rules::ArcInUse(cells);
  // The ARC cell is read only while it is in use, so its content cannot make the check fail when
  // arc detection is off.
  double a = arcOn ? read.Number(kArcValue) : 0;
  if (read.Failed()) return rules::Unreadable(read);

  // Hi_Set sets the decimals for the whole group, and they are chosen from the typed value, before
  // rounding.
  const int decimals = current ? CurrentDecimals(hAsRead) : 1;
  const double h = RoundForCell(hAsRead, decimals);
  lo = RoundForCell(lo, decimals);
  ref = RoundForCell(ref, decimals);
  a = RoundForCell(a, decimals);

  // The Ramp+Timer and ARC tests take Hi_Set as typed, before rounding.
  RampTimerBreach rampTimer = RampTimerBreach::None;
  if (function == words::kAcw) {
    const double ramp = read.Number(kRamp);
    const double timer = read.Number(kTimer);
    if (read.Failed()) return rules::Unreadable(read);
    rampTimer = CheckRampTimer(context.family, function, hAsRead, ramp, timer);
  }
  const bool arcBreach = arcOn && ArcTableRejectsHiSet(context.family, function, hAsRead, a);

  // Power and voltage are tested with the rounded Hi_Set, the value that will stand in the cell,
  // unlike the two tests above.
  bool crossFieldBreach = false;
  if (function == words::kDcw || function == words::kGb) {
    const double v = read.Number(kTestValue);
    if (read.Failed()) return rules::Unreadable(read);
    crossFieldBreach = function == words::kDcw ? DcwPowerExceeded(context.family, v, h)
                                               : GbVoltageExceeded(h, ref, v);
  }

  // Without a known family no limit is applied, but the cells are still rounded and rewritten.
  if (context.family != ModelFamily::None) {
    const bool invalid = HiSetOutOfRange(function, context.family, h) || crossFieldBreach ||
                         h <= lo || arcBreach || rampTimer != RampTimerBreach::None;
    if (invalid)
      return rules::Invalid(HiSetMessage(function, context.family, rampTimer, arcBreach));
  }

  std::vector<CellWrite> writes{{kHiSet, CellNumberText(h, decimals)},
                                {kLoSet, CellNumberText(lo, decimals)},
                                {kRef, CellNumberText(ref, decimals)}};
  if (arcOn) writes.push_back({kArcValue, CellNumberText(a, decimals)});
  return rules::Valid(std::move(writes));
}

}  // namespace qvt
