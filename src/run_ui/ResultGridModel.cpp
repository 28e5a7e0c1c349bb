/*
 * Presents the result table to a Qt view, reading texts and verdicts from the table at the moment
 * the view asks. The table reports its changes through the observer interface, and the model turns
 * them into Qt's insert, remove and data-changed notices. A change of the row count arrives as a
 * pair of calls, one before and one after, and pending_ carries its kind from the first to the
 * second.
 */
#include "run_ui/ResultGridModel.h"

#include "run_ui/RunColours.h"

#include <QBrush>
#include <QFont>

namespace qvt {

ResultGridModel::ResultGridModel(ResultTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {
  table_.SetObserver(this);
}

// The table outlives the model, so it must be told to stop calling an observer that is going away.
ResultGridModel::~ResultGridModel() { table_.SetObserver(nullptr); }

int ResultGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : table_.RowCount() - 1;
}

int ResultGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kResultColumnCount;
}

Qt::ItemFlags ResultGridModel::flags(const QModelIndex& index) const {
  // Never editable. Selectable so the run control can highlight a row; the
  // view itself lets the operator select nothing.
  return index.isValid() ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable) : Qt::NoItemFlags;
}

QVariant ResultGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int row = GridRow(index.row());
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      return table_.Cell(row, column);
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignCenter);
    case Qt::BackgroundRole:
      if (column != kResultVerdict) return {};
      {
        // An empty verdict, a row not judged yet, stays black; a text other than exactly "PASS" is
        // painted red.
        const QByteArrayView verdict = table_.MeasuredText(row, kResultVerdict);
        if (verdict.isEmpty()) return QBrush(runcolour::kVerdictEmpty);
        return QBrush(verdict == "PASS" ? runcolour::kVerdictPass : runcolour::kVerdictNotPass);
      }
    case Qt::ForegroundRole:
      if (column == kResultVerdict) return QBrush(runcolour::kVerdictText);
      return {};
    default:
      return {};
  }
}

QVariant ResultGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kResultColumnCount) return {};
  if (role == Qt::DisplayRole) return table_.Cell(0, section);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignCenter);
  return {};
}

void ResultGridModel::RowCountChanging(int oldRowCount, int newRowCount) {
  if (newRowCount > oldRowCount) {
    // Qt wants the first and last affected row, both inclusive. Growing from 3 to 5 grid rows
    // inserts model rows 2 to 3; shrinking from 5 to 3 removes the same two.
    beginInsertRows({}, ModelRow(oldRowCount), ModelRow(newRowCount) - 1);
    pending_ = Pending::Insert;
  } else if (newRowCount < oldRowCount) {
    beginRemoveRows({}, ModelRow(newRowCount), ModelRow(oldRowCount) - 1);
    pending_ = Pending::Remove;
  }
}

void ResultGridModel::RowCountChanged(int, int) {
  // Closes only what RowCountChanging opened: with an unchanged count nothing was begun, and an
  // unmatched end call would corrupt the view's bookkeeping.
  if (pending_ == Pending::Insert) endInsertRows();
  if (pending_ == Pending::Remove) endRemoveRows();
  pending_ = Pending::None;
}

void ResultGridModel::CellsChanged(int row, int firstColumn, int lastColumn) {
  const int modelRow = ModelRow(row);
  // Grid row 0, the header, maps to -1 and is dropped here, as is a row past the end.
  if (modelRow < 0 || modelRow >= rowCount()) return;
  emit dataChanged(index(modelRow, firstColumn), index(modelRow, lastColumn));
}

}  // namespace qvt
