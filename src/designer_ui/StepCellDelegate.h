#pragma once
// Builds the in-place editor of a cell from its CellEditorSpec: a selection
// list, or a line editor restricted to the kind's characters and maximum
// length. Every keystroke is stored in the table at once, so the table always
// holds what the operator sees.

#include "designer/CellEditors.h"

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include <functional>

class QKeyEvent;

namespace qvt {

class StepCellDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  // (step row, column) -> the editor to build.
  using SpecSource = std::function<CellEditorSpec(int, int)>;
  // A key pressed inside an editor that the grid handles itself; true when taken.
  using KeyForwarder = std::function<bool(QKeyEvent*, bool inTextEditor)>;

  StepCellDelegate(SpecSource specs, KeyForwarder keys, QObject* parent = nullptr);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;

 signals:
  // A list editor is being prepared.
  void ListPrepared();
  // The operator changed the text of a line editor (already stored).
  void EditTextChanged(const QModelIndex& index);
  // The operator picked a different list item (already stored).
  void ListSelected(const QModelIndex& index, const QString& text);
  // The text reached the editor's maximum length with the caret at its end.
  void EditorFilled(const QModelIndex& index);

 protected:
  bool eventFilter(QObject* editor, QEvent* event) override;

 private:
  SpecSource specs_;
  KeyForwarder keys_;
};

}  // namespace qvt
