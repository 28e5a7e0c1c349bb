/*
 * Checks Lo_Set and Ref with one set of routines, told apart by a LimitColumn. CheckLimit picks
 * the routine by function and, for IR, by model family. Each routine requires the value to be
 * below Hi_Set, adds the bounds that apply, and writes back only the checked column and, where
 * needed, its unit. Hi_Set is read but never changed here.
 */
#include "designer/NumberText.h"
#include "validation/ColumnRules.h"
#include "validation/CrossFieldRules.h"
#include "validation/RuleMessages.h"
#include "validation/RuleSupport.h"

#include <limits>

namespace qvt {

namespace {

// Lo_Set and Ref differ only in their columns, their bounds and messages.
struct LimitColumn {
  int value;
  // Used only by the 100 W IR check; the other routines have no unit cell to read.
  int unit;
  // Chooses the message, lifts the lower bound in the IR checks and adds the voltage test for GB.
  bool isRef;
};

constexpr LimitColumn kLoSetColumn{kLoSet, kLoUnit, false};
constexpr LimitColumn kRefColumn{kRef, kRefUnit, true};

ValidationMessageKeys MessageFor(const LimitColumn& column, const QString& function,
                                 ModelFamily family) {
  return column.isRef ? RefMessage(function, family) : LoSetMessage(function, family);
}

CellVerdict CheckCurrentOrResistanceLimit(StepRowReader& read, const LimitColumn& column,
                                          const QString& function, const RuleContext& context) {
  const double h = read.Number(kHiSet);
  double value = read.Number(column.value);
  if (read.Failed()) return rules::Unreadable(read);
  const int decimals = rules::IsCurrentFunction(function) ? CurrentDecimals(h) : 1;
  // Only the checked value is rounded, with decimals taken from Hi_Set; Hi_Set itself is compared
  // as read. Equal values are invalid.
  value = RoundForCell(value, decimals);

  bool invalid = h <= value;
  if (column.isRef && function == words::kGb) {
    const double v = read.Number(kTestValue);
    if (read.Failed()) return rules::Unreadable(read);
    // Ref adds to the GB voltage: Hi_Set 150 and Ref 30 at 30 A give 5400 mV and pass, Ref 31
    // gives 5430 mV and fails.
    invalid = invalid || GbVoltageExceeded(h, value, v);
  }
  if (invalid) return rules::Invalid(MessageFor(column, function, context.family));
  return rules::Valid({{column.value, CellNumberText(value, decimals)}});
}

// For Ref the minimum is the lowest int, which switches the lower bound off. A value of 9999 needs
// a Hi_Set above it, such as the no-limit marker 10000.
CellVerdict CheckIrLimit50W(StepRowReader& read, const LimitColumn& column) {
  const int hn = read.Whole(kHiSet);
  const int n = read.Whole(column.value);
  if (read.Failed()) return rules::Unreadable(read);
  // A Ref of 0 is allowed; a Lo_Set must be at least 1 M_ohm.
  const int minimum = column.isRef ? std::numeric_limits<int>::min() : 1;
  if (!(hn > n && n >= minimum && n <= 9999))
    return rules::Invalid(MessageFor(column, words::kIr, ModelFamily::W50));
  return rules::Valid({{column.value, CellWholeNumberText(n)}});
}

CellVerdict CheckIrLimit100W(StepRowReader& read, const LimitColumn& column) {
  const QString& hu = read.Text(kHiUnit);
  // A copy, since it follows the change to G_ohm below. A cell with neither unit counts as 0:
  // Lo_Set then fails its minimum, while Ref passes without a write if Hi_Set is above 0.
  QString unit = read.Text(column.unit);
  // Hi_Set is compared as it stands; only the checked cell changes its unit.
  double h = 0;
  if (hu == words::kGigaOhm) {
    h = read.Number(kHiSet);
  } else if (hu == words::kMegaOhm) {
    h = read.Whole(kHiSet) / 1000.0;
  }
  if (read.Failed()) return rules::Unreadable(read);

  std::vector<CellWrite> writes;
  double value = 0;
  int n = 0;
  if (unit == words::kGigaOhm) {
    value = read.Number(column.value);
    if (read.Failed()) return rules::Unreadable(read);
  } else if (unit == words::kMegaOhm) {
    n = read.Whole(column.value);
    if (read.Failed()) return rules::Unreadable(read);
    value = n / 1000.0;
    // 999 M_ohm gives 0.999 and keeps its unit; 1000 M_ohm becomes 1 G_ohm. The change is kept
    // even if the value then proves invalid.
    if (value > 0.999) {
      unit = words::kGigaOhm;
      writes.push_back({column.unit, words::kGigaOhm});
      writes.push_back({column.value, CellNumberText(value, rules::GigaOhmDecimals(value))});
    }
  }
  value = RoundForCell(value, rules::GigaOhmDecimals(value));

  const double minimum = column.isRef ? -std::numeric_limits<double>::infinity() : 0.001;
  // Everything is in G_ohm here, so a Hi_Set in M_ohm compares correctly with a limit in G_ohm:
  // 500 M_ohm is 0.5 and rejects a Lo_Set of 0.6.
  if (!(h > value && value >= minimum && value <= 50))
    return rules::Invalid(MessageFor(column, words::kIr, ModelFamily::W100), std::move(writes));
  if (unit == words::kMegaOhm) {
    writes.push_back({column.value, CellWholeNumberText(n)});
  } else if (unit == words::kGigaOhm) {
    writes.push_back({column.value, CellNumberText(value, rules::GigaOhmDecimals(value))});
  }
  return rules::Valid(std::move(writes));
}

CellVerdict CheckLimit(const StepRowCells& cells, const RuleContext& context,
                       const LimitColumn& column) {
  StepRowReader read(cells, context.commaDecimalLocale);
  const QString& function = read.Text(kFunction);
  if (function == words::kIr) {
    switch (context.family) {
      case ModelFamily::W50:
        return CheckIrLimit50W(read, column);
      case ModelFamily::W100:
        return CheckIrLimit100W(read, column);
      case ModelFamily::None:
        return rules::Valid();  // no units known to reformat by
    }
  }
  if (!rules::IsCurrentFunction(function) && function != words::kGb) return rules::Valid();
  // Family None comes here too for ACW, DCW and GB; the family then affects only the message.
  return CheckCurrentOrResistanceLimit(read, column, function, context);
}

}  // namespace

CellVerdict CheckLoSet(const StepRowCells& cells, const RuleContext& context) {
  return CheckLimit(cells, context, kLoSetColumn);
}

CellVerdict CheckRef(const StepRowCells& cells, const RuleContext& context) {
  return CheckLimit(cells, context, kRefColumn);
}

}  // namespace qvt
