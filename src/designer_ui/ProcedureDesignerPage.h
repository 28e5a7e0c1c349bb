#pragma once
// The content of the "Procedure Designer" page (ProDesPanel): the frame
// ProDesGroupBox with the grid, and the six buttons. It switches between
// view and edit mode, starts and ends editing, adds steps, and saves and
// opens procedure files. The main window owns the table and the state.

#include "common/Dialogs.h"
#include "common/FormState.h"
#include "designer/StepTable.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

class QGroupBox;
class QPushButton;

namespace qvt {

class ProDesGrid;

class ProcedureDesignerPage : public QWidget {
  Q_OBJECT
 public:
  ProcedureDesignerPage(StepTable& table, FormState& state, Dialogs& dialogs,
                        QWidget* parent = nullptr);

  // "Default", "Save", "Cancel": view mode; "Edit", "New": edit mode; any
  // other word changes nothing.
  void SetDesignerMode(const QString& word);
  bool InEditMode() const;
  // Edit mode: the Save button is enabled (page change and closing refuse).
  bool HasUnsavedChanges() const;

  // Marks the cells of a step that failed to load.
  void SelectCells(int row, const QList<int>& columns);
  void SetLoadButtonHint(const QString& hint);
  // The table was changed from outside (start-up default step, a load).
  void RefreshFromTable();

  QString ProcedureCaption() const;
  // The file the procedure was last saved to or opened from; empty after New.
  const QString& ProcedurePath() const { return procedurePath_; }
  ProDesGrid* Grid() const { return grid_; }
  QPushButton* LoadButton() const { return loadBtn_; }

  // Asked before anything changes the procedure (Edit, New, Open, Add Step
  // and F2, Save, Insert and Delete in the grid); false refuses it.
  void SetChangeGuard(std::function<bool()> guard);

  // The date and time written into saved files (tests fix it).
  void SetClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

 public slots:
  void ProDesNewBtnClick();
  void ProDesEditBtnClick();
  void ProDesInsertStepBtnClick();
  void ProDesSaveBtnClick();
  void ProDesOpenBtnClick();
  // Opens `path` as "Open" does once a file is chosen; false (said) when it
  // cannot be, or holds more steps than are taken.
  bool OpenProcedureFile(const QString& path);
  void AddSteps();

 signals:
  void LoadRequested();
  // The procedure in the table changed (edit, rows, New, Open). ParamsLoaded
  // has already been cleared: the instrument no longer holds what the grid shows.
  void ProcedureChanged();
  void DesignerModeChanged(bool editMode);
  // A save wrote the whole procedure to `path`.
  void Saved(const QString& path);

 private:
  bool RefuseWhileTesting();
  bool RefuseChange() { return changeGuard_ && !changeGuard_(); }
  void MarkProcedureChanged();
  void SetProcedureCaption(const QString& caption);
  void FocusPanel();

  StepTable& table_;
  FormState& state_;
  Dialogs& dialogs_;
  QGroupBox* groupBox_;
  ProDesGrid* grid_;
  QPushButton* loadBtn_;
  QPushButton* editBtn_;
  QPushButton* newBtn_;
  QPushButton* openBtn_;
  QPushButton* saveBtn_;
  QPushButton* insertStepBtn_;
  QString lastSaveName_;
  QString procedurePath_;
  std::function<QDateTime()> clock_;
  std::function<bool()> changeGuard_;
};

}  // namespace qvt
