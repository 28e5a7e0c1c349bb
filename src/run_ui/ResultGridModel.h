#pragma once
// The result grid's model: a view over ResultTable that copies nothing. Model
// row r is grid row r + 1 (the grid's header row is the view's header).

#include "run/ResultTable.h"

#include <QAbstractTableModel>

namespace qvt {

class ResultGridModel final : public QAbstractTableModel, private ResultTableObserver {
  Q_OBJECT
 public:
  explicit ResultGridModel(ResultTable& table, QObject* parent = nullptr);
  ~ResultGridModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  static int GridRow(int modelRow) { return modelRow + 1; }
  static int ModelRow(int gridRow) { return gridRow - 1; }

 private:
  void RowCountChanging(int oldRowCount, int newRowCount) override;
  void RowCountChanged(int oldRowCount, int newRowCount) override;
  void CellsChanged(int row, int firstColumn, int lastColumn) override;

  enum class Pending { None, Insert, Remove };
  ResultTable& table_;
  Pending pending_ = Pending::None;
};

}  // namespace qvt
