/*
 * Puts stored runs back into a result table: it finds the last filled row, grows the table once
 * for all new rows, then writes each row's step columns and measured cells.
 */
#include "history/RunResultTable.h"

namespace qvt {

namespace {

int FilledRowCount(const ResultTable& table) {
  int rows = table.RowCount() - 1;
  while (rows > 0 && table.IsRowEmpty(rows)) --rows;
  return rows;
}

}  // namespace

void AppendRunRows(ResultTable& table, const std::vector<RunRow>& rows) {
  if (rows.empty()) return;
  // Row 0 is never counted as filled. In a table of two rows with row 1 empty, the first new row
  // is 1, and three runs' rows make four in all.
  const int first = FilledRowCount(table) + 1;
  table.SetRowCount(first + static_cast<int>(rows.size()));
  int gridRow = first;
  for (const RunRow& row : rows) {
    ResultSettings settings;
    for (int c = kFirstSettingColumn; c < kFirstSettingColumn + kSettingColumnCount; ++c)
      settings[static_cast<std::size_t>(c - kFirstSettingColumn)] = row.cells[static_cast<std::size_t>(c)];
    table.FillStepColumns(gridRow, row.cells[kResultLoop].toInt(), settings);
    // The grid keeps measured texts as the instrument's 8-bit bytes.
    std::array<QByteArray, 4> bytes;
    std::array<std::optional<QByteArrayView>, 4> texts;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = row.cells[kResultMeasured1 + i].toLatin1();
      texts[i] = QByteArrayView(bytes[i]);
    }
    table.SetMeasuredCells(gridRow, texts);
    ++gridRow;
  }
}

}  // namespace qvt
