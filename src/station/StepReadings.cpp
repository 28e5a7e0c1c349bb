/*
 * Brings a step's limits and its readings into one unit so that they can be compared. LimitsOfStep
 * chooses that unit from the step table; the reading functions convert live rows and stored points
 * into the unit they are given.
 */
#include "station/StepReadings.h"

#include "run/Units.h"

namespace qvt {

namespace {
std::optional<double> SettingNumber(const QString& text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok) return std::nullopt;
  return value;
}

QString Joined(const QString& value, const QString& unit) {
  return value.trimmed().isEmpty() ? QString() : (value.trimmed() + u' ' + unit.trimmed()).trimmed();
}
}  // namespace

StepLimits LimitsOfStep(const StepTable& table, int step) {
  StepLimits out;
  if (step < 1 || step > table.StepCount()) return out;
  const QString hiUnit = table.Cell(step, kHiUnit).trimmed();
  const QString loUnit = table.Cell(step, kLoUnit).trimmed();
  const auto hi = SettingNumber(table.Cell(step, kHiSet));
  auto lo = SettingNumber(table.Cell(step, kLoSet));
  // Hi_Set's unit wins when Hi_Set is above zero or Lo_Set has no unit. With Hi_Set 0 and a Lo_Set
  // that has a unit, Lo_Set's unit is used.
  out.unit = (hi && *hi > 0) || loUnit.isEmpty() ? hiUnit : loUnit;
  if (lo && loUnit != out.unit) lo = ConvertUnit(*lo, loUnit, out.unit);
  out.limits = LimitsFromSettings(hi && hiUnit == out.unit ? hi : std::nullopt, lo);
  // The texts keep the table's own number and unit, so loText may be in another unit than
  // limits.lo.
  if (out.limits.hi) out.hiText = Joined(table.Cell(step, kHiSet), hiUnit);
  if (out.limits.lo) out.loText = Joined(table.Cell(step, kLoSet), loUnit);
  return out;
}

std::optional<double> ReadingOfRow(const RunRow& row, const QString& unit) {
  const std::optional<Reading>& reading = row.ReadingOf(kResultMeasured2);
  if (!reading) return std::nullopt;
  return reading->In(unit);
}

std::optional<double> ReadingOfPoint(const MeasuredPoint& point, const QString& unit) {
  return ConvertUnit(point.value, point.unit, unit);
}

StepReadings CollectReadings(const std::vector<MeasuredPoint>& points, const QString& unit) {
  StepReadings out;
  out.values.reserve(static_cast<qsizetype>(points.size()));
  for (const MeasuredPoint& point : points) {
    // A point that cannot be converted is counted, so values and unusable together add up to the
    // points given.
    if (const auto value = ReadingOfPoint(point, unit))
      out.values.push_back(*value);
    else
      out.unusable += 1;
  }
  return out;
}

}  // namespace qvt
