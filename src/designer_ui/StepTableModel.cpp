/*
 * Adapts the step table, held by reference, to Qt's row and column interface. Reads go straight to
 * the table without a cached copy, and editor input arrives through setData(), which stores the
 * text before it signals. Code that changes the table directly has to report it through the notify
 * calls, and the Begin and End halves must bracket an insertion or removal.
 */
#include "designer_ui/StepTableModel.h"

#include "designer_ui/GridLook.h"

namespace qvt {

StepTableModel::StepTableModel(StepTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {}

int StepTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : table_.StepCount();
}

int StepTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kStepColumnCount;
}

QVariant StepTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return table_.Cell(StepRowOf(index), index.column());
    case Qt::TextAlignmentRole:
      return int(Qt::AlignCenter);
    case Qt::ForegroundRole:
      return grid_look::TextColour(index.column());
    case Qt::BackgroundRole:
      return grid_look::kBackground;
    default:
      return {};
  }
}

QVariant StepTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) return table_.Cell(0, section);
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  return {};
}

Qt::ItemFlags StepTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Without a predicate no cell is editable.
  if (editable_ && editable_(StepRowOf(index), index.column())) result |= Qt::ItemIsEditable;
  return result;
}

bool StepTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  const int stepRow = StepRowOf(index);
  const QString text = value.toString();
  // Unchanged text counts as success but emits nothing, so CellEdited stands for a real change.
  if (table_.Cell(stepRow, index.column()) == text) return true;
  table_.SetCell(stepRow, index.column(), text);
  emit dataChanged(index, index);
  emit CellEdited(stepRow, index.column());
  return true;
}

void StepTableModel::NotifyRowsChanged(int firstStepRow, int lastStepRow) {
  if (table_.StepCount() < 1) return;
  // Row 0 is the header, so the range is clamped to the steps: 0..99 in a table of 5 steps becomes
  // 1..5, and 7..9 ends up empty and is dropped.
  firstStepRow = std::max(firstStepRow, 1);
  lastStepRow = std::min(lastStepRow, table_.StepCount());
  if (firstStepRow > lastStepRow) return;
  emit dataChanged(IndexOf(firstStepRow, 0), IndexOf(lastStepRow, kStepColumnCount - 1));
}

void StepTableModel::NotifyTableReset() {
  beginResetModel();
  endResetModel();
}

void StepTableModel::BeginInsertSteps(int firstStepRow, int lastStepRow) {
  // Steps count from 1 and model rows from 0, so steps 3..4 are rows 2..3.
  beginInsertRows({}, firstStepRow - 1, lastStepRow - 1);
}

void StepTableModel::EndInsertSteps() { endInsertRows(); }

void StepTableModel::BeginRemoveSteps(int firstStepRow, int lastStepRow) {
  beginRemoveRows({}, firstStepRow - 1, lastStepRow - 1);
}

void StepTableModel::EndRemoveSteps() { endRemoveRows(); }

}  // namespace qvt
