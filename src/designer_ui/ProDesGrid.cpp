/*
 * Shows the step table as an editable grid and turns keys, list picks, mouse clicks and focus
 * changes into changes of the shared StepTable and FormState. An edit marks its field in the
 * state, and leaving the cell or the grid runs the cell check, which may move the cursor back.
 * Moves made by the code itself raise quietMoves_ so that they do not start that check again.
 * Changes to rows or cells go to the table first or between the model's begin and end calls, then
 * the view is notified and ProcedureEdited is emitted.
 */
#include "designer_ui/ProDesGrid.h"

#include "designer/CellEditors.h"
#include "designer/DesignerMessages.h"
#include "designer/StepDefaults.h"
#include "designer_ui/GridLook.h"
#include "designer_ui/StepCellDelegate.h"
#include "designer_ui/StepTableModel.h"
#include "validation/FieldCodes.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScopeGuard>

namespace qvt {

namespace {

QString GridStyleSheet() {
  return QStringLiteral(
             "QTableView { background-color: %1; gridline-color: %2;"
             " selection-background-color: %3; selection-color: black; }"
             "QHeaderView::section { background-color: %4; color: black;"
             " border: 2px outset %4; }")
      .arg(grid_look::kBackground.name(), grid_look::kGridLines.name(),
           grid_look::kSelection.name(), grid_look::kMoneyGreen.name());
}

}  // namespace

ProDesGrid::ProDesGrid(StepTable& table, FormState& state, Dialogs& dialogs, QWidget* parent)
    : QTableView(parent),
      table_(table),
      state_(state),
      dialogs_(dialogs),
      model_(new StepTableModel(table, this)),
      delegate_(nullptr),
      caption_(nullptr) {
  setObjectName(QStringLiteral("ProDesGrid"));
  // Editability is asked through this callback, so the model follows the edit mode and the current
  // model name without keeping a copy of either.
  model_->SetEditablePredicate([this](int r, int c) { return CellEditable(r, c); });
  delegate_ = new StepCellDelegate(
      [this](int r, int c) { return ProDesGridGetEditorType(table_, r, c, state_.ModelName); },
      [this](QKeyEvent* key, bool inText) { return ProDesGridKeyDown(key->key(), inText); },
      this);
  setModel(model_);
  setItemDelegate(delegate_);
  // The grid passes itself to the check, which can then move the cursor through SelectCell.
  cellCheck_ = [this] { ValidateStepCell(table_, state_, dialogs_, *this); };

  connect(delegate_, &StepCellDelegate::ListPrepared, this, [this] {
    table_.RenumberSteps();
    model_->NotifyRowsChanged(1, table_.StepCount());
  });
  connect(delegate_, &StepCellDelegate::EditTextChanged, this, [this](const QModelIndex& index) {
    ProDesGridSetEditText(StepTableModel::StepRowOf(index), index.column());
  });
  connect(delegate_, &StepCellDelegate::ListSelected, this,
          [this](const QModelIndex& index, const QString& text) {
            ProDesGridComboChange(StepTableModel::StepRowOf(index), index.column(), text);
          });
  // A filled editor acts like Enter: the field is marked and the cursor advances. The comparison
  // drops a signal from an editor whose cell is no longer the current one.
  connect(delegate_, &StepCellDelegate::EditorFilled, this, [this](const QModelIndex& index) {
    if (index == currentIndex()) ProDesGridKeyDown(Qt::Key_Return, true);
  });
  connect(model_, &StepTableModel::CellEdited, this, [this] { emit ProcedureEdited(); });
  // The signal comes from the application and reports every focus change in the program, so
  // OnFocusChanged has to sort out the ones that leave this grid.
  connect(qApp, &QApplication::focusChanged, this, &ProDesGrid::OnFocusChanged);

  setFont(grid_look::GridFont());
  setStyleSheet(GridStyleSheet());
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setTabKeyNavigation(true);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(grid_look::kRowHeight);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setFixedHeight(grid_look::kHeaderHeight);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(false);
  for (int c = 0; c < kStepColumnCount; ++c)
    setColumnWidth(c, grid_look::kColumnWidths[static_cast<size_t>(c)]);

  caption_ = new QLabel(horizontalHeader());
  caption_->setObjectName(QStringLiteral("ProDesTestValueCaption"));
  caption_->setText(grid_look::kTestValueCaptionTop + u'\n' + grid_look::kTestValueCaptionBottom);
  caption_->setFont(grid_look::GridFont());
  caption_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  caption_->setAutoFillBackground(true);
  caption_->setStyleSheet(QStringLiteral("background-color: %1; color: black;")
                              .arg(grid_look::kMoneyGreen.name()));
  // The label lies over the header, and mouse events must pass through it to the header below.
  caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { PlaceCaption(); });
  PlaceCaption();
  SetEditMode(false);
}

// Destroying child widgets can still move the focus. Without this the application could call
// OnFocusChanged on a grid whose own members are already gone.
ProDesGrid::~ProDesGrid() { disconnect(qApp, nullptr, this, nullptr); }

bool ProDesGrid::CellEditable(int stepRow, int column) const {
  return editMode_ && ProDesGridCanEditCell(table_, stepRow, column, state_.ModelName);
}

void ProDesGrid::SetEditMode(bool on) {
  // Set before anything else, because CellEditable and ReopenEditor both read it during the steps
  // below.
  editMode_ = on;
  setEditTriggers(on ? QAbstractItemView::AllEditTriggers | QAbstractItemView::CurrentChanged
                     : QAbstractItemView::NoEditTriggers);
  if (!on) CloseCurrentEditor();
  // Flags are asked afresh on every paint and every edit attempt.
  model_->NotifyRowsChanged(1, table_.StepCount());
  // When editing ends, a child that still holds the focus hands it to the grid, so that keys keep
  // arriving here.
  if (on) ReopenEditor();
  else if (QWidget* editor = focusWidget(); editor && editor != this && isAncestorOf(editor))
    setFocus();
  viewport()->update();
}

int ProDesGrid::CurrentStepRow() const {
  const QModelIndex index = currentIndex();
  // Without a current cell the result is 0, the header's row number and never a step, so callers
  // clamp it or test it with IsStepRow.
  return index.isValid() ? StepTableModel::StepRowOf(index) : 0;
}

int ProDesGrid::CurrentColumn() const {
  const QModelIndex index = currentIndex();
  return index.isValid() ? index.column() : 0;
}

void ProDesGrid::SetCurrentCell(int stepRow, int column) {
  setCurrentIndex(model_->IndexOf(stepRow, column));
}

void ProDesGrid::SelectCells(int stepRow, const QList<int>& columns) {
  if (!table_.IsStepRow(stepRow)) return;
  // A counter rather than a flag, since quiet moves can nest; the guard lowers it on every way
  // out.
  ++quietMoves_;
  const auto done = qScopeGuard([this] { --quietMoves_; });
  // Single selection would not hold several cells, so the mode is widened for this call and set
  // back at the end.
  setSelectionMode(QAbstractItemView::MultiSelection);
  clearSelection();
  QItemSelection cells;
  for (int column : columns) {
    const QModelIndex index = model_->IndexOf(stepRow, column);
    if (index.isValid()) cells.select(index, index);
  }
  selectionModel()->select(cells, QItemSelectionModel::ClearAndSelect);
  // NoUpdate moves the cursor to the first listed column without disturbing the cells just
  // selected.
  if (!columns.isEmpty())
    selectionModel()->setCurrentIndex(model_->IndexOf(stepRow, columns.first()),
                                      QItemSelectionModel::NoUpdate);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void ProDesGrid::ReloadTable() {
  ++quietMoves_;
  const auto done = qScopeGuard([this] { --quietMoves_; });
  // Row and column are read before the reset, which drops the view's current index. With the
  // cursor on step 7 and a new table of 3 steps the cursor lands on step 3; without a cursor it
  // lands on step 1.
  const int row = std::clamp(CurrentStepRow(), 1, std::max(table_.StepCount(), 1));
  const int column = CurrentColumn();
  state_.StepCount = table_.StepCount();
  model_->NotifyTableReset();
  SetCurrentCell(row, column);
  ReopenEditor();
  PlaceCaption();
}

void ProDesGrid::MoveQuietly(int stepRow, int column) {
  ++quietMoves_;
  const auto done = qScopeGuard([this] { --quietMoves_; });
  // The editor is closed while its cell is still the current one, because CloseCurrentEditor finds
  // it through the current index.
  CloseCurrentEditor();
  SetCurrentCell(std::clamp(stepRow, 1, table_.StepCount()), column);
  ReopenEditor();
}

void ProDesGrid::SelectCell(int row, int column) {
  // The check moves the cursor itself while CheckReentry guards the click
  // handling; quietMoves_ covers callers outside that guard.
  ++quietMoves_;
  const auto done = qScopeGuard([this] { --quietMoves_; });
  const QModelIndex index = model_->IndexOf(row, column);
  if (!index.isValid()) return;
  // Selecting the same cell again would leave its editor open, and ReopenEditor skips a cell that
  // has one. Closing it first gives a fresh editor.
  if (index == currentIndex()) CloseCurrentEditor();
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  ReopenEditor();
}

void ProDesGrid::FocusGrid() {
  if (QWidget* editor = indexWidget(currentIndex())) {
    editor->setFocus();
    return;
  }
  setFocus();
}

void ProDesGrid::SetRowInsertDelete(bool enabled) { rowInsertDelete_ = enabled; }

void ProDesGrid::RowCellsChanged(int row) {
  model_->NotifyRowsChanged(row, row);
  emit ProcedureEdited();
}

void ProDesGrid::RunCellCheck() {
  if (cellCheck_) cellCheck_();
}

void ProDesGrid::ProDesGridClick() {
  // While a check is running, the cursor moves it makes must not start another one.
  if (!state_.CheckReentry) RunCellCheck();
}

void ProDesGrid::ProDesGridExit() {
  const int row = CurrentStepRow();
  const int code = FieldCodeOfCell(table_, row, CurrentColumn());
  // A cell without a field code has nothing to check, so old marks are dropped. Otherwise EditRow
  // is set only if the field is already marked as edited.
  if (code == 0) ClearFieldMarks(state_);
  else if (state_.EditField[static_cast<size_t>(code)]) state_.EditRow = row;
  RunCellCheck();
}

void ProDesGrid::ProDesGridSetEditText(int stepRow, int column) {
  // Text changes that happen during a check are not the user's edits and must not mark the field.
  if (state_.CheckReentry) return;
  const int code = FieldCodeOfCell(table_, stepRow, column);
  if (code != 0) MarkFieldForCheck(state_, code, stepRow);
}

void ProDesGrid::ProDesGridComboChange(int stepRow, int column, const QString& selected) {
  const QByteArray& model = state_.ModelName;
  // The defaults work from the picked word, because the cell holds the old one until SetCell
  // below. The unit case also reads the row's function, which a unit pick leaves as it is.
  switch (column) {
    case kFunction:
      ApplyFunctionDefaults(table_, stepRow, selected, model);
      break;
    case kHiUnit:
    case kLoUnit:
    case kRefUnit:
      ApplyUnitDefaults(table_, stepRow, column, selected, model);
      break;
    case kArcMode:
      ApplyArcDefaults(table_, stepRow, selected, model);
      break;
    default:
      break;
  }
  // The list closes, its pick stays in the cell, and the grid is left and
  // re-entered once, which runs its exit handling.
  table_.SetCell(stepRow, column, selected);
  CloseCurrentEditor();
  model_->NotifyRowsChanged(stepRow, stepRow);
  emit ProcedureEdited();
  ProDesGridExit();
  // Queued so that the signal from the closing list finishes before a new editor opens. With the
  // grid as context the call is dropped if the grid is destroyed first.
  QMetaObject::invokeMethod(this, [this] { ReopenEditor(); FocusGrid(); }, Qt::QueuedConnection);
}

bool ProDesGrid::ProDesGridKeyDown(int key, bool inTextEditor) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      const int row = CurrentStepRow();
      const int code = FieldCodeOfCell(table_, row, CurrentColumn());
      // Enter marks the field even if its text was not changed, so the check that follows the move
      // covers it.
      if (code != 0) MarkFieldForCheck(state_, code, row);
      if (editMode_) AdvanceOnEnter();
      return true;
    }
    case Qt::Key_F2:
      emit AddStepsRequested();
      return true;
    case Qt::Key_Insert:
      if (!editMode_ || !rowInsertDelete_) return false;
      // A refusal by the guard still returns true: the key counts as handled and is not passed on.
      if (changeGuard_ && !changeGuard_()) return true;
      InsertStepAt(std::max(CurrentStepRow(), 1));
      return true;
    case Qt::Key_Delete:
      // In a text editor Delete removes characters; on a list or a cell
      // without an editor it deletes the step.
      if (inTextEditor || !editMode_ || !rowInsertDelete_) return false;
      if (changeGuard_ && !changeGuard_()) return true;
      DeleteStepAt(CurrentStepRow());
      return true;
    default:
      return false;
  }
}

void ProDesGrid::AdvanceOnEnter() {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return;
  int row = StepTableModel::StepRowOf(current);
  // From step 3, column 19, the cursor goes to step 4, column 0; if step 3 is the last one, a step
  // is appended first.
  int column = current.column() + 1;
  if (column >= kStepColumnCount) {
    column = 0;
    ++row;
  }
  if (row > table_.StepCount()) {
    // Appending is an insertion: after a failed check the Insert key is off
    // and the entry must be corrected first.
    if (!rowInsertDelete_ || !InsertStepAt(row)) return;
  }
  // This is not a quiet move, so currentChanged goes on to run the cell check for the field just
  // left.
  SetCurrentCell(row, column);
}

bool ProDesGrid::InsertStepAt(int stepRow) {
  // RowCount() is one more than the last step, so the upper bound means append.
  stepRow = std::clamp(stepRow, 1, table_.RowCount());
  if (table_.StepCount() >= kMaxStepCount) {
    dialogs_.ShowWarning(designer_text::kStepLimit, state_.MsgCaption);
    return false;
  }
  // Remembered here because closing the editor and inserting the row can move the cursor;
  // MoveQuietly restores the column.
  const int column = CurrentColumn();
  {
    ++quietMoves_;
    const auto done = qScopeGuard([this] { --quietMoves_; });
    CloseCurrentEditor();
    // The table may change only between the begin and end calls, or the view's indexes would no
    // longer match the rows.
    model_->BeginInsertSteps(stepRow, stepRow);
    table_.InsertRow(stepRow);
    model_->EndInsertSteps();
  }
  ProDesGridAutoInsertRow(stepRow);
  MoveQuietly(stepRow, column);
  return true;
}

void ProDesGrid::ProDesGridAutoInsertRow(int stepRow) {
  state_.StepCount = table_.StepCount();
  // The inserted row is blank and gets its number here; FillDefaultStep then writes the other
  // columns and keeps that number.
  table_.RenumberSteps();
  if (state_.StepCount <= kMaxStepCount) FillDefaultStep(table_, stepRow);
  model_->NotifyRowsChanged(1, table_.StepCount());
  emit ProcedureEdited();
  viewport()->update();
}

void ProDesGrid::DeleteStepAt(int stepRow) {
  // For the only remaining step ProDesGridCanDeleteRow has already written the default step and
  // returns false, so the row stays and the cursor does not move.
  if (!table_.IsStepRow(stepRow) || !ProDesGridCanDeleteRow(stepRow)) return;
  const int column = CurrentColumn();
  {
    ++quietMoves_;
    const auto done = qScopeGuard([this] { --quietMoves_; });
    CloseCurrentEditor();
    model_->BeginRemoveSteps(stepRow, stepRow);
    table_.RemoveRow(stepRow);
    model_->EndRemoveSteps();
  }
  ProDesGridAutoDeleteRow(stepRow);
  MoveQuietly(stepRow, column);
}

// More than a question: it also clears the pending error and may rewrite the row, so it is to be
// called only for a real deletion.
bool ProDesGrid::ProDesGridCanDeleteRow(int stepRow) {
  state_.ErrPending = false;
  if (table_.StepCount() == 1) {
    FillDefaultStep(table_, stepRow);
    model_->NotifyRowsChanged(stepRow, stepRow);
    emit ProcedureEdited();
    viewport()->update();
    return false;
  }
  return true;
}

void ProDesGrid::ProDesGridAutoDeleteRow(int) {
  state_.StepCount = table_.StepCount();
  table_.RenumberSteps();
  model_->NotifyRowsChanged(1, table_.StepCount());
  emit ProcedureEdited();
  viewport()->update();
}

void ProDesGrid::keyPressEvent(QKeyEvent* event) {
  // Keys that arrive here were pressed outside a text editor, so Delete may remove the step.
  // Unhandled keys such as the arrows go to the base class.
  if (ProDesGridKeyDown(event->key(), false)) {
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void ProDesGrid::mousePressEvent(QMouseEvent* event) {
  // The press already moves the cursor. The flag silences currentChanged so that a click is
  // checked once, on release, after the move is complete.
  mouseDown_ = true;
  const auto done = qScopeGuard([this] { mouseDown_ = false; });
  QTableView::mousePressEvent(event);
}

void ProDesGrid::mouseReleaseEvent(QMouseEvent* event) {
  QTableView::mouseReleaseEvent(event);
  ProDesGridClick();
}

void ProDesGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // An invalid previous index means the cursor was only just placed, for example after a reset, so
  // no cell has been left.
  if (mouseDown_ || quietMoves_ > 0 || !current.isValid() || !previous.isValid()) return;
  ProDesGridClick();
}

void ProDesGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  PlaceCaption();
}

void ProDesGrid::OnFocusChanged(QWidget* old, QWidget* now) {
  // Only a move to another control of the same window leaves the grid; a
  // box of our own or another application taking the focus does not.
  if (!old || !now || !OwnsWidget(old) || OwnsWidget(now)) return;
  if (now->window() != window()) return;
  ProDesGridExit();
}

bool ProDesGrid::OwnsWidget(const QWidget* widget) const {
  // Cell editors are descendants of the grid, so moving between a cell and its editor does not
  // count as leaving.
  return widget == this || isAncestorOf(widget);
}

void ProDesGrid::PlaceCaption() {
  // The label is null until the constructor has made it, and a resize can come earlier.
  if (!caption_) return;
  const QHeaderView* header = horizontalHeader();
  // The viewport position follows horizontal scrolling. With widths 66 and 50 the label is 114
  // wide, one pixel short of the two sections on either side.
  const int left = header->sectionViewportPosition(kTestValue);
  const int width = header->sectionSize(kTestValue) + header->sectionSize(kTestUnit);
  caption_->setGeometry(left + 1, 1, width - 2, header->height() - 2);
  caption_->raise();
}

void ProDesGrid::CloseCurrentEditor() {
  // NoHint keeps the view from opening the editor of a neighbouring cell.
  if (QWidget* editor = indexWidget(currentIndex()))
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void ProDesGrid::ReopenEditor() {
  if (!editMode_) return;
  const QModelIndex index = currentIndex();
  // An editor that is already open is left alone, so calling this twice does no harm.
  if (index.isValid() && !indexWidget(index) && (model_->flags(index) & Qt::ItemIsEditable))
    edit(index);
}

}  // namespace qvt
