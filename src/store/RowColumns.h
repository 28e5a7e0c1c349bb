#pragma once
// How a result row is laid out in the store: the step's settings (shared by
// every row of the step) and what was measured. Settings are kept as numbers
// beside their units, cut from the grid texts the way the result file cuts
// them; readings as the row carries them (number, unit, the number as
// shown) and the verdict as a value; and the grid texts themselves so that a
// row reads back exactly.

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
// `typed`: the store has the columns of the typed readings (schema 5 on);
// an older one gets only what it has columns for.
std::vector<StoreColumnValue> MeasuredValues(const RunRow& row, bool typed);

// The column names in the order the functions above give them.
std::vector<const char*> StepSettingColumns();
std::vector<const char*> MeasuredColumns(bool typed);

// The run_row columns a row's readings and verdict read back from, and how:
// `values` in the order of TypedReadingColumns, the row's cells already read.
// A row stored before there were such columns (all of them NULL) gets its
// readings and verdict read from its cells.
std::vector<const char*> TypedReadingColumns();
void SetTypedValues(RunRow* row, const std::vector<QVariant>& values);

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
