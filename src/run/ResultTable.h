#pragma once
// The content of the test result grid, kept compact because a run may reach
// 10000 loops of 100 steps: a row holds its loop number, the index of its
// step's settings (shared by every row of the same step) and a reference to
// its measured texts in an append-only byte arena. Rows live in fixed-size
// chunks, so appending costs the same at a million rows as at ten and no row
// is ever moved. Rows are numbered as in the grid: row 0 is the header row,
// data rows run from 1 to RowCount()-1.

#include "run/ResultColumns.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qvt {

// Told of every change, so a view can follow without copying anything.
class ResultTableObserver {
 public:
  virtual ~ResultTableObserver() = default;
  virtual void RowCountChanging(int oldRowCount, int newRowCount) = 0;
  virtual void RowCountChanged(int oldRowCount, int newRowCount) = 0;
  virtual void CellsChanged(int row, int firstColumn, int lastColumn) = 0;
};

class ResultTable {
 public:
  static constexpr std::uint32_t kNoSettings = 0xffffffffu;

  // The header row and one empty data row, as the grid starts.
  ResultTable();
  ~ResultTable();
  ResultTable(const ResultTable&) = delete;
  ResultTable& operator=(const ResultTable&) = delete;

  void SetObserver(ResultTableObserver* observer) { observer_ = observer; }

  int RowCount() const { return rowCount_ + 1; }
  // Grows with empty rows or drops rows from the end; never below one data row.
  void SetRowCount(int rowCount);
  // Every data row emptied, row count 2 (header and one empty row).
  void Clear();

  // Row 0 gives the header texts; cells outside the table read as empty.
  QString Cell(int row, int column) const;
  bool IsRowEmpty(int row) const;

  // Columns 0 to 15 of a data row: the loop number and the step's settings.
  void FillStepColumns(int row, int loop, const ResultSettings& settings);
  // One of the measured columns 16 to 18 or the verdict column 19.
  void SetMeasuredCell(int row, int column, QByteArrayView text);
  // Several of columns 16 to 19 at once (index 0 = column 16); a cell
  // without a value keeps its text. One parsed reply is one write.
  void SetMeasuredCells(int row, const std::array<std::optional<QByteArrayView>, 4>& texts);

  // Direct reads for the file writer and the view, without building strings.
  int Loop(int row) const;  // 0 when column 0 is empty
  std::uint32_t SettingsIndex(int row) const;
  const ResultSettings& Settings(std::uint32_t index) const { return settings_[index]; }
  std::uint32_t SettingsCount() const { return static_cast<std::uint32_t>(settings_.size()); }
  QByteArrayView MeasuredText(int row, int column) const;
  // Columns 16 to 19 of a row at once.
  std::array<QByteArrayView, 4> MeasuredTexts(int row) const;

 private:
  struct StoredRow;
  struct Arena;

  StoredRow* RowAt(int row);
  const StoredRow* RowAt(int row) const;
  std::uint32_t InternSettings(const ResultSettings& settings);
  void ReleaseAll();

  std::vector<std::unique_ptr<StoredRow[]>> chunks_;
  int rowCount_ = 0;  // data rows
  std::unique_ptr<Arena> arena_;
  std::vector<ResultSettings> settings_;
  QHash<QString, std::uint32_t> settingsIndex_;
  ResultTableObserver* observer_ = nullptr;
};

}  // namespace qvt
