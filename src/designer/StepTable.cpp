/*
 * Holds the procedure as a vector of fixed-size text rows and gives bounds-checked access to them.
 * The constructor sets up the header row and one step, and the sizing methods never go below those
 * two rows. Rows added by SetRowCount or InsertRow come blank, number cell included, so the
 * numbers match the positions again only after RenumberSteps.
 */
#include "designer/StepTable.h"

#include <algorithm>

namespace qvt {

namespace {

const std::array<const char*, kStepColumnCount> kHeaders = {
    "Step",   "Step_Name", "Function", "Freq.(Hz)", "",        "",          "Hi_Set",
    "Unit",   "Lo_Set",    "Unit",     "Ref",       "Unit",    "Ramp(S)",   "Timer(S)",
    "ARC_Mode", "Value(mA)", "Pass_Hold", "Fail_Mode", "Max_Hold", "Ground"};

bool IsColumn(int column) { return column >= 0 && column < kStepColumnCount; }

}  // namespace

QString StepColumnHeader(int column) {
  if (!IsColumn(column)) return {};
  return QString::fromLatin1(kHeaders[static_cast<size_t>(column)]);
}

StepTable::Row StepTable::HeaderRow() {
  Row row;
  for (int c = 0; c < kStepColumnCount; ++c) row[static_cast<size_t>(c)] = StepColumnHeader(c);
  return row;
}

StepTable::StepTable() { ResetToOneEmptyStep(); }

QString StepTable::Cell(int row, int column) const {
  if (row < 0 || row >= RowCount() || !IsColumn(column)) return {};
  return rows_[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

void StepTable::SetCell(int row, int column, const QString& text) {
  // Row 0 passes this check, so a write to it changes the header text.
  if (row < 0 || row >= RowCount() || !IsColumn(column)) return;
  rows_[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;
}

void StepTable::SetRowCount(int rowCount) {
  // The minimum of 2 is the header plus one step; a request for 0 rows still leaves both.
  rows_.resize(static_cast<size_t>(std::max(rowCount, 2)));
}

void StepTable::InsertRow(int row) {
  // The lower bound of 1 keeps the header at row 0. The limit of kMaxStepCount is not applied
  // here; the caller has to check it.
  row = std::clamp(row, 1, RowCount());
  rows_.insert(rows_.begin() + row, Row{});
}

bool StepTable::RemoveRow(int row) {
  if (!IsStepRow(row) || StepCount() <= 1) return false;
  rows_.erase(rows_.begin() + row);
  return true;
}

void StepTable::RenumberSteps() {
  for (int r = 1; r < RowCount(); ++r) rows_[static_cast<size_t>(r)][kStep] = QString::number(r);
}

void StepTable::ClearStepFields(int firstRow, int lastRow) {
  // If the clamped range is empty, for example first 5 and last 3, the loop does not run.
  firstRow = std::max(firstRow, 1);
  lastRow = std::min(lastRow, RowCount() - 1);
  for (int r = firstRow; r <= lastRow; ++r) {
    Row& cells = rows_[static_cast<size_t>(r)];
    for (int c = 1; c < kStepColumnCount; ++c) cells[static_cast<size_t>(c)].clear();
  }
}

void StepTable::ResetToOneEmptyStep() {
  rows_.assign(2, Row{});
  rows_[0] = HeaderRow();
  rows_[1][kStep] = QStringLiteral("1");
}

bool ArcValueInUse(const StepTable& table, int row) {
  const QString mode = table.Cell(row, kArcMode);
  return !mode.isEmpty() && mode != words::kOff;
}

}  // namespace qvt
