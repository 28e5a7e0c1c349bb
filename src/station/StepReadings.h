#pragma once
// The readings of one step of one procedure, in the unit of the step's own
// limits, for the run chart and the histogram. Each reading is the value the
// step's Hi_Set and Lo_Set judge: the current of ACW and DCW, the resistance
// of IR and GB (the grid's second measured value).

#include "designer/StepTable.h"
#include "run/RunRecord.h"
#include "station/ProcessStatistics.h"
#include "store/ResultStore.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace qvt {

struct StepLimits {
  QString unit;    // the unit the readings are shown in (Hi_Set's, else Lo_Set's)
  Limits limits;   // in that unit
  QString hiText;  // "20.0 mA" as the step table has it, empty when not set
  QString loText;
};

StepLimits LimitsOfStep(const StepTable& table, int step);

// The judged reading of a result row (column 17, as the reply gave it) in
// `unit`; nothing for an over-range, missing or foreign-unit reading.
std::optional<double> ReadingOfRow(const RunRow& row, const QString& unit);
// The same for a stored point.
std::optional<double> ReadingOfPoint(const MeasuredPoint& point, const QString& unit);

struct StepReadings {
  QList<double> values;  // oldest first
  int unusable = 0;      // points left out (over range, another unit)
};

// Points from the store (already oldest first), in the step's unit.
StepReadings CollectReadings(const std::vector<MeasuredPoint>& points, const QString& unit);

}  // namespace qvt
