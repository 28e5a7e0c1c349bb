#pragma once
// Shows the step table to Qt views: view row i is step i + 1, the header row
// of the table becomes the horizontal header. Every change to the table made
// outside setData() must be announced through one of the Notify/Begin calls,
// so the view never shows a stale row count.

#include "designer/StepTable.h"

#include <QAbstractTableModel>

#include <functional>

namespace qvt {

class StepTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // (step row, column) -> may the cell be edited now.
  using EditablePredicate = std::function<bool(int, int)>;

  explicit StepTableModel(StepTable& table, QObject* parent = nullptr);

  StepTable& Table() { return table_; }
  void SetEditablePredicate(EditablePredicate editable) { editable_ = std::move(editable); }

  static int StepRowOf(const QModelIndex& index) { return index.row() + 1; }
  QModelIndex IndexOf(int stepRow, int column) const { return index(stepRow - 1, column); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // Cells of these step rows changed in the table.
  void NotifyRowsChanged(int firstStepRow, int lastStepRow);
  // The table was replaced or changed everywhere (New, Open, add steps).
  void NotifyTableReset();
  // Around an insertion or removal of step rows first..last.
  void BeginInsertSteps(int firstStepRow, int lastStepRow);
  void EndInsertSteps();
  void BeginRemoveSteps(int firstStepRow, int lastStepRow);
  void EndRemoveSteps();

 signals:
  // A cell changed through setData (typing or a list selection): step row, column.
  void CellEdited(int stepRow, int column);

 private:
  StepTable& table_;
  EditablePredicate editable_;
};

}  // namespace qvt
