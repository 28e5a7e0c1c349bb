#pragma once
// The designer grid: shows the step table, offers each cell the editor its
// step and model allow, applies the defaults of list selections, arms and
// runs the cell check, and inserts and deletes steps with its keys.
//
// Moving the current cell by keyboard (Enter, arrows, Tab) runs the same
// handling as a mouse click, so an entry cannot escape its check by being
// left with a key instead of the mouse.

#include "common/Dialogs.h"
#include "common/FormState.h"
#include "designer/StepTable.h"
#include "validation/ValidateStepCell.h"

#include <QTableView>

#include <functional>

class QLabel;

namespace qvt {

class StepCellDelegate;
class StepTableModel;

class ProDesGrid : public QTableView, public StepCellHost {
  Q_OBJECT
 public:
  using CellCheck = std::function<void()>;

  ProDesGrid(StepTable& table, FormState& state, Dialogs& dialogs, QWidget* parent = nullptr);
  ~ProDesGrid() override;

  StepTableModel* StepModel() const { return model_; }

  // goEditing, writable cells and the five navigation settings together.
  void SetEditMode(bool on);
  bool EditMode() const { return editMode_; }
  bool RowInsertDeleteAllowed() const { return rowInsertDelete_; }

  // The step cell check; by default ValidateStepCell over this grid.
  void SetCellCheck(CellCheck check) { cellCheck_ = std::move(check); }
  // Asked before a key inserts or deletes a step; false refuses the key.
  void SetChangeGuard(std::function<bool()> guard) { changeGuard_ = std::move(guard); }

  // Current cell in table coordinates (step row 1.., column), row 0 when none.
  int CurrentStepRow() const;
  int CurrentColumn() const;
  void SetCurrentCell(int stepRow, int column);
  // Marks cells of one step (a failed load) without running any handling.
  void SelectCells(int stepRow, const QList<int>& columns);
  // The table changed outside the grid (New, Open, add steps, start-up); the
  // cursor keeps its place where that step still exists.
  void ReloadTable();

  // StepCellHost
  void SelectCell(int row, int column) override;
  void FocusGrid() override;
  void SetRowInsertDelete(bool enabled) override;
  void RowCellsChanged(int row) override;

  // Event handlers, public so the page and tests can drive them.
  void ProDesGridClick();
  void ProDesGridExit();
  void ProDesGridSetEditText(int stepRow, int column);
  void ProDesGridComboChange(int stepRow, int column, const QString& selected);
  // True when the key was one of the grid's own (Enter, F2, Insert, Delete).
  bool ProDesGridKeyDown(int key, bool inTextEditor);
  void ProDesGridAutoInsertRow(int stepRow);
  bool ProDesGridCanDeleteRow(int stepRow);
  void ProDesGridAutoDeleteRow(int stepRow);

 signals:
  void AddStepsRequested();
  // Cells or rows changed by editing in the grid.
  void ProcedureEdited();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool CellEditable(int stepRow, int column) const;
  void AdvanceOnEnter();
  // Moves the cursor after a change of our own, without running the click handling.
  void MoveQuietly(int stepRow, int column);
  bool InsertStepAt(int stepRow);
  void DeleteStepAt(int stepRow);
  void OnFocusChanged(QWidget* old, QWidget* now);
  bool OwnsWidget(const QWidget* widget) const;
  void PlaceCaption();
  void RunCellCheck();
  void ReopenEditor();
  void CloseCurrentEditor();

  StepTable& table_;
  FormState& state_;
  Dialogs& dialogs_;
  StepTableModel* model_;
  StepCellDelegate* delegate_;
  QLabel* caption_;
  CellCheck cellCheck_;
  std::function<bool()> changeGuard_;
  bool editMode_ = false;
  bool rowInsertDelete_ = true;
  bool mouseDown_ = false;
  int quietMoves_ = 0;  // current-cell moves of our own that are no "click"
};

}  // namespace qvt
