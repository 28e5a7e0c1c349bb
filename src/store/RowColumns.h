#pragma once
// How a result row is laid out in the store: the step's settings (shared by
// every row of the step) and what was measured. Numbers are kept as numbers
// beside their units, cut from the grid texts the way the result file cuts
// them, and the grid texts themselves so that a row reads back exactly.

#include "run/RunRecord.h"

#include <QString>
#include <QVariant>

#include <vector>

namespace qvt {

struct StoreColumnValue {
  const char* column;
  QVariant value;
};

// A text for a NOT NULL column: never bound as NULL, even when empty.
QVariant TextValue(const QString& text);

// The step_setting columns of a row (content_key first) and the run_row
// columns apart from run_id and step_setting_id.
std::vector<StoreColumnValue> StepSettingValues(const RunRow& row);
std::vector<StoreColumnValue> MeasuredValues(const RunRow& row);

// The column names in the order the functions above give them.
std::vector<const char*> StepSettingColumns();
std::vector<const char*> MeasuredColumns();

// The grid texts those columns read back into (loop, settings, measured).
QString GridLoopText(const QVariant& loop);
// Which grid column each text column of step_setting fills, in this order.
struct TextColumn {
  const char* column;
  int gridColumn;
};
std::vector<TextColumn> StepSettingTextColumns();
std::vector<TextColumn> MeasuredTextColumns();

}  // namespace qvt
