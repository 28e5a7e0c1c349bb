/*
 * Builds the in-place editors for step cells and passes their input on as it happens. A callback
 * decides for each cell whether it gets a drop-down list or a text field. Picks and keystrokes are
 * committed to the model first and announced by signal afterwards, so a handler finds the new
 * value in the cell. Keys pressed in an editor are offered to a second callback before the
 * standard handling sees them.
 */
#include "designer_ui/StepCellDelegate.h"

#include "designer_ui/StepTableModel.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace qvt {

namespace {

// Name of the property that marks a text field whose cell text has not been put in yet.
const char* const kFreshEditor = "qvtFreshEditor";

// The patterns must match the whole text. Decimal lets "12.", ".5" and an empty field pass, since
// they occur while typing, but stops a second point. Other kinds get no validator.
QValidator* ValidatorFor(CellEditorKind kind, QObject* parent) {
  switch (kind) {
    case CellEditorKind::WholeNumber:
      return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), parent);
    case CellEditorKind::Decimal:
      return new QRegularExpressionValidator(
          QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), parent);
    default:
      return nullptr;
  }
}

}  // namespace

StepCellDelegate::StepCellDelegate(SpecSource specs, KeyForwarder keys, QObject* parent)
    : QStyledItemDelegate(parent), specs_(std::move(specs)), keys_(std::move(keys)) {}

QWidget* StepCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex& index) const {
  const CellEditorSpec cellEditor = specs_(StepTableModel::StepRowOf(index), index.column());
  // A persistent index follows its cell when rows are inserted or deleted and turns invalid when
  // the row goes, which the handlers below test for.
  const QPersistentModelIndex cell(index);
  // The editors live longer than this const call; their signals speak for the delegate.
  auto* self = const_cast<StepCellDelegate*>(this);
  if (cellEditor.kind == CellEditorKind::List) {
    emit self->ListPrepared();
    auto* combo = new QComboBox(parent);
    combo->addItems(cellEditor.items);
    combo->setFocusPolicy(Qt::StrongFocus);
    // activated comes from the user's picks, not from setCurrentIndex, so filling the editor does
    // not trigger it. Picking the word already in the cell ends here, so ListSelected is not sent
    // again for it.
    QObject::connect(combo, &QComboBox::activated, self, [self, combo, cell](int) {
      const QString picked = combo->currentText();
      if (!cell.isValid() || cell.data(Qt::EditRole).toString() == picked) return;
      emit self->commitData(combo);
      emit self->ListSelected(cell, picked);
    });
    return combo;
  }
  auto* edit = new QLineEdit(parent);
  edit->setProperty(kFreshEditor, true);
  edit->setFrame(false);
  edit->setAlignment(Qt::AlignCenter);
  if (cellEditor.maxLength > 0) edit->setMaxLength(cellEditor.maxLength);
  if (QValidator* validator = ValidatorFor(cellEditor.kind, edit)) edit->setValidator(validator);
  const int maxLength = cellEditor.maxLength;
  // textEdited is silent for setText, so a value written back into the field does not start
  // another commit.
  QObject::connect(edit, &QLineEdit::textEdited, self, [self, edit, cell, maxLength](const QString& text) {
    if (!cell.isValid()) return;
    emit self->commitData(edit);
    emit self->EditTextChanged(cell);
    // With maxLength 3 the third character typed at the end reports the cell as full. A correction
    // in the middle does not, because the caret is not at the end.
    if (maxLength > 0 && text.size() >= maxLength && edit->cursorPosition() == text.size())
      emit self->EditorFilled(cell);
  });
  return edit;
}

void StepCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  const QString text = index.data(Qt::EditRole).toString();
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    // A word missing from the list gives index -1, which shows the box without a selection.
    combo->setCurrentIndex(combo->findText(text));
    return;
  }
  if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
    // An outside change (defaults, the check's write-back) must not be
    // undone by a stale editor, and re-setting the same text would move the caret.
    if (edit->text() != text) edit->setText(text);
    // A freshly opened editor holds its cell selected, so typing replaces it.
    if (edit->property(kFreshEditor).toBool()) {
      // The mark is dropped at once because this method runs again after model changes; selecting
      // anew would let the next key overwrite what was just typed.
      edit->setProperty(kFreshEditor, false);
      edit->selectAll();
    }
  }
}

void StepCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const {
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    // An empty pick (the cell held a word the list does not offer) keeps the cell.
    if (combo->currentIndex() >= 0) model->setData(index, combo->currentText(), Qt::EditRole);
    return;
  }
  if (auto* edit = qobject_cast<QLineEdit*>(editor))
    model->setData(index, edit->text(), Qt::EditRole);
}

// Returning true ends the key here, so the base class cannot also commit or close the editor on
// it. The callback is told whether the key came from a text field or a list.
bool StepCellDelegate::eventFilter(QObject* editor, QEvent* event) {
  if (event->type() == QEvent::KeyPress && keys_) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (keys_(key, qobject_cast<QLineEdit*>(editor) != nullptr)) return true;
  }
  return QStyledItemDelegate::eventFilter(editor, event);
}

}  // namespace qvt
