/*
 * Drives the procedure designer's buttons and keeps mode, shared step table, form state and frame
 * caption in step with each other. The clicks that change the procedure first pass the refusal
 * checks, then switch the mode, change the table, have the grid reload it and end in
 * MarkProcedureChanged, which declares the loaded parameters stale. Table and state are references
 * shared with the grid, so a change made here must be followed by a reload before the grid is used
 * again. The mode has no field of its own: it is read back from the buttons. Opening and saving go
 * through dialogs, and caption and path change once the file has been read or written.
 */
#include "designer_ui/ProcedureDesignerPage.h"

#include "designer/DesignerMessages.h"
#include "designer/ProcedureFile.h"
#include "designer/ProcedureFileName.h"
#include "designer/StepDefaults.h"
#include "designer_ui/ProDesGrid.h"
#include "designer_ui/StepTableModel.h"
#include "validation/FieldCodes.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvt {

namespace {

namespace text = designer_text;

// The texts of kModeNew and kModeCancel are also the captions of newBtn_, and ProDesNewBtnClick
// compares against them, so a changed word changes the button as well.
const QString kModeDefault = QStringLiteral("Default");
const QString kModeSave = QStringLiteral("Save");
const QString kModeCancel = QStringLiteral("Cancel");
const QString kModeEdit = QStringLiteral("Edit");
const QString kModeNew = QStringLiteral("New");

// Limit for a single Add Step answer: 50 is accepted, 51 is asked again. The total is held
// separately by kMaxStepCount.
constexpr int kMaxStepsPerRequest = 50;

// The parent owns the returned button. The object name lets style sheets and lookups find it.
QPushButton* MakeButton(const QString& name, const QString& caption, const QString& face,
                        QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  // A single arg() fills both %1 places, so border and background share one colour.
  button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: black;"
                                       " font-weight: bold; font-size: 16px; border: 2px outset %1;"
                                       " border-radius: 4px; }"
                                       "QPushButton:disabled { color: #707070; }")
                            .arg(face));
  // Large faces, like the run buttons: an operator in gloves finds them.
  button->setFixedSize(150, 40);
  return button;
}

}  // namespace

ProcedureDesignerPage::ProcedureDesignerPage(StepTable& table, FormState& state,
                                             Dialogs& dialogs, QWidget* parent)
    : QWidget(parent),
      table_(table),
      state_(state),
      dialogs_(dialogs),
      clock_([] { return QDateTime::currentDateTime(); }) {
  setObjectName(QStringLiteral("ProDesPanel"));
  // A plain QWidget subclass paints a style sheet background just with this attribute; without it
  // the black panel would not show.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#ProDesPanel { background-color: black; }"
                               "QGroupBox#ProDesGroupBox { color: white; font-weight: bold; }"));
  groupBox_ = new QGroupBox(text::kTempCaption, this);
  groupBox_->setObjectName(QStringLiteral("ProDesGroupBox"));
  grid_ = new ProDesGrid(table_, state_, dialogs_, groupBox_);
  auto* frameLayout = new QVBoxLayout(groupBox_);
  // The twenty columns need nearly the whole window width.
  frameLayout->setContentsMargins(2, 4, 2, 2);
  frameLayout->addWidget(grid_);

  loadBtn_ = MakeButton(QStringLiteral("ProDesLoadBtn"), QStringLiteral("Loading"),
                        QStringLiteral("red"), this);
  loadBtn_->setToolTip(QStringLiteral("Loading"));
  editBtn_ = MakeButton(QStringLiteral("ProDesEditBtn"), QStringLiteral("Edit"),
                        QStringLiteral("aqua"), this);
  newBtn_ = MakeButton(QStringLiteral("ProDesNewBtn"), kModeNew, QStringLiteral("fuchsia"), this);
  openBtn_ = MakeButton(QStringLiteral("ProDesOpenBtn"), QStringLiteral("Open"),
                        QStringLiteral("lime"), this);
  saveBtn_ = MakeButton(QStringLiteral("ProDesSaveBtn"), QStringLiteral("Save"),
                        QStringLiteral("yellow"), this);
  insertStepBtn_ = MakeButton(QStringLiteral("ProDesInsertStepBtn"), QStringLiteral("Add Step"),
                              QStringLiteral("white"), this);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  // A stretch before, between and after the buttons spreads them evenly over the width.
  for (QPushButton* button : {loadBtn_, editBtn_, newBtn_, openBtn_, saveBtn_, insertStepBtn_}) {
    buttons->addWidget(button);
    buttons->addStretch();
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 6);
  // The stretch factor 1 gives extra height to the grid's frame, while the button row keeps its
  // own.
  layout->addWidget(groupBox_, 1);
  layout->addLayout(buttons);

  connect(loadBtn_, &QPushButton::clicked, this, &ProcedureDesignerPage::LoadRequested);
  connect(editBtn_, &QPushButton::clicked, this, &ProcedureDesignerPage::ProDesEditBtnClick);
  connect(newBtn_, &QPushButton::clicked, this, &ProcedureDesignerPage::ProDesNewBtnClick);
  connect(openBtn_, &QPushButton::clicked, this, &ProcedureDesignerPage::ProDesOpenBtnClick);
  connect(saveBtn_, &QPushButton::clicked, this, &ProcedureDesignerPage::ProDesSaveBtnClick);
  connect(insertStepBtn_, &QPushButton::clicked, this,
          &ProcedureDesignerPage::ProDesInsertStepBtnClick);
  connect(grid_, &ProDesGrid::AddStepsRequested, this, &ProcedureDesignerPage::AddSteps);
  connect(grid_, &ProDesGrid::ProcedureEdited, this, &ProcedureDesignerPage::MarkProcedureChanged);

  // The grid takes up the table before the mode is set, so SetEditMode works on rows that are
  // already there.
  grid_->ReloadTable();
  SetDesignerMode(kModeDefault);
}

// Sets buttons and grid together, so that they cannot disagree about the mode. An unknown word
// returns before anything is touched, and no signal is sent.
void ProcedureDesignerPage::SetDesignerMode(const QString& word) {
  const bool view = word == kModeDefault || word == kModeSave || word == kModeCancel;
  const bool edit = word == kModeEdit || word == kModeNew;
  if (!view && !edit) return;
  loadBtn_->setEnabled(view);
  editBtn_->setEnabled(view);
  // New stays usable in both modes because in edit mode it is the Cancel button, the way out
  // without saving.
  newBtn_->setEnabled(true);
  newBtn_->setText(view ? kModeNew : kModeCancel);
  openBtn_->setEnabled(view);
  saveBtn_->setEnabled(edit);
  insertStepBtn_->setEnabled(edit);
  grid_->SetEditMode(edit);
  emit DesignerModeChanged(edit);
}

// saveBtn_ is enabled in edit mode and disabled in view mode, so it serves as the record of the
// mode. Enabling it anywhere else would change what this returns.
bool ProcedureDesignerPage::InEditMode() const { return saveBtn_->isEnabled(); }

bool ProcedureDesignerPage::HasUnsavedChanges() const { return saveBtn_->isEnabled(); }

void ProcedureDesignerPage::SelectCells(int row, const QList<int>& columns) {
  grid_->SelectCells(row, columns);
}

void ProcedureDesignerPage::SetLoadButtonHint(const QString& hint) { loadBtn_->setToolTip(hint); }

void ProcedureDesignerPage::RefreshFromTable() { grid_->ReloadTable(); }

QString ProcedureDesignerPage::ProcedureCaption() const { return groupBox_->title(); }

void ProcedureDesignerPage::SetProcedureCaption(const QString& caption) {
  groupBox_->setTitle(caption);
}

void ProcedureDesignerPage::FocusPanel() { setFocus(); }

// Returns true when the action must stop, after telling the operator why. Both flags have to
// agree: no test running and the run idle.
bool ProcedureDesignerPage::RefuseWhileTesting() {
  if (!state_.TestRunning && state_.RunIdle) return false;
  dialogs_.ShowWarning(text::kTestRunning, state_.MsgCaption);
  return true;
}

// Shared ending of every change to the procedure, from the buttons and from the grid's
// ProcedureEdited.
void ProcedureDesignerPage::MarkProcedureChanged() {
  // What the instrument holds is no longer what the grid shows.
  state_.ParamsLoaded = false;
  // In view mode a changed procedure can be loaded at once. In edit mode Load stays disabled until
  // SetDesignerMode returns to view.
  if (!InEditMode()) loadBtn_->setEnabled(true);
  emit ProcedureChanged();
}

void ProcedureDesignerPage::SetChangeGuard(std::function<bool()> guard) {
  // Page and grid each keep a copy, since the grid's keys change steps without passing through the
  // page. The copy is taken before the move empties the parameter.
  changeGuard_ = guard;
  grid_->SetChangeGuard(std::move(guard));
}

void ProcedureDesignerPage::ProDesNewBtnClick() {
  if (RefuseWhileTesting() || RefuseChange()) return;
  // The caption tells the two uses apart and must be read before SetDesignerMode rewrites it. As
  // Cancel, the click just ends editing; the table is not reset.
  if (newBtn_->text() == kModeCancel) {
    SetDesignerMode(kModeCancel);
    return;
  }
  SetDesignerMode(kModeNew);
  SetProcedureCaption(text::kTempCaption);
  procedurePath_.clear();
  state_.ParamsLoaded = false;
  table_.ResetToOneEmptyStep();
  state_.StepCount = 1;
  state_.InputError = false;
  // A pending check or error belonged to steps that are gone.
  ClearFieldMarks(state_);
  state_.EditRow = 0;
  state_.ErrPending = false;
  // The single step left by the reset gets its defaults before the grid reloads, so the grid shows
  // it filled.
  FillDefaultStep(table_, 1);
  grid_->ReloadTable();
  grid_->SetRowInsertDelete(true);
  MarkProcedureChanged();
}

void ProcedureDesignerPage::ProDesEditBtnClick() {
  if (RefuseWhileTesting() || RefuseChange()) return;
  SetDesignerMode(kModeEdit);
}

void ProcedureDesignerPage::ProDesInsertStepBtnClick() { AddSteps(); }

void ProcedureDesignerPage::AddSteps() {
  // Steps added during a run would be run without having been loaded.
  if (RefuseWhileTesting() || RefuseChange()) return;
  // The count is taken afresh from the table, so the limit and the new row numbers rest on the
  // rows it really has.
  state_.StepCount = table_.StepCount();
  if (state_.StepCount >= kMaxStepCount) {
    dialogs_.ShowWarning(text::kStepCountLimit, state_.MsgCaption);
    return;
  }
  int count = 0;
  for (;;) {
    const std::optional<QString> answer =
        dialogs_.AskText(text::kAddStepCaption, text::kAddStepPrompt, QString());
    // A dismissed dialog and an empty answer both leave without any change.
    if (!answer || answer->isEmpty()) return;
    bool ok = false;
    count = answer->toInt(&ok, 10);
    // Text that is no number becomes 0, which fails the range test below and leads to the warnings
    // and a new question.
    if (!ok) count = 0;
    if (count >= 1 && count <= kMaxStepsPerRequest) break;
    dialogs_.ShowWarning(text::kWrongAddCount, state_.MsgCaption);
    dialogs_.ShowWarning(text::kStepCountLimit, state_.MsgCaption);
  }
  // With 12 steps and the answer 5, first is 13 and last is 17, and the table gets 18 rows because
  // steps start at row 1. Near the limit last is cut to kMaxStepCount, so fewer steps are added
  // than asked for.
  const int first = state_.StepCount + 1;
  const int last = std::min(state_.StepCount + count, kMaxStepCount);
  state_.StepCount = last;
  table_.SetRowCount(last + 1);
  table_.RenumberSteps();
  // Clearing comes before the defaults, or it would erase them. Steps before first keep their
  // contents.
  table_.ClearStepFields(first, last);
  for (int row = first; row <= last; ++row) FillDefaultStep(table_, row);
  grid_->ReloadTable();
  MarkProcedureChanged();
  grid_->FocusGrid();
}

void ProcedureDesignerPage::ProDesSaveBtnClick() {
  // With an input error pending the click does nothing, and the designer stays in edit mode.
  if (state_.InputError || RefuseChange()) return;
  SetDesignerMode(kModeSave);
  state_.ParamsLoaded = false;
  // The first save starts in the procedure folder; later ones also propose the name chosen last.
  const QString initial =
      lastSaveName_.isEmpty() ? state_.ProcDir : QDir(state_.ProcDir).filePath(lastSaveName_);
  const QString chosen = dialogs_.AskSaveFileName(text::kSaveDialogTitle, initial, kTextFileFilter, kTextFileSuffix);
  if (chosen.isEmpty()) {
    state_.ErrPending = false;
    FocusPanel();
    return;
  }
  // Remembers the name as chosen, before the naming rule is applied to it.
  lastSaveName_ = QFileInfo(chosen).fileName();
  const QString path = ApplyProcedureNamingRule(chosen);
  // The question concerns the name after the naming rule, which can differ from the one picked in
  // the dialog.
  if (QFileInfo::exists(path) && !dialogs_.AskOkCancel(text::kOverwriteQuestion, state_.MsgCaption)) {
    FocusPanel();
    state_.ErrPending = false;
    return;
  }
  const ProcedureFileHeader header{clock_(), path, state_.VersionText, state_.ExeDateText};
  QString error;
  if (!WriteProcedureFile(path, FormatProcedureFile(table_, header), &error)) {
    // A file that was not written must not pass for saved: the frame keeps
    // its old name and the operator learns why.
    dialogs_.ShowWarning(text::kSaveFailed.arg(QDir::toNativeSeparators(path), error),
                         state_.MsgCaption);
    return;
  }
  SetProcedureCaption(QFileInfo(path).fileName());
  procedurePath_ = path;
  // Sent last, so a listener asking for ProcedurePath or the caption gets the new values.
  emit Saved(path);
}

void ProcedureDesignerPage::ProDesOpenBtnClick() {
  if (RefuseWhileTesting() || RefuseChange()) return;
  SetDesignerMode(kModeDefault);
  const QString path =
      dialogs_.AskOpenFileName(text::kOpenDialogTitle, state_.ProcDir, kTextFileFilter, kTextFileSuffix);
  if (path.isEmpty()) {
    // SetDesignerMode has just enabled Load. If the parameters are still loaded, a cancelled
    // dialog leaves nothing new to load, so it is disabled again.
    if (state_.ParamsLoaded) loadBtn_->setEnabled(false);
    return;
  }
  OpenProcedureFile(path);
}

bool ProcedureDesignerPage::OpenProcedureFile(const QString& path) {
  if (!HasProcedureFileName(path)) {
    dialogs_.ShowWarning(text::kFileNameFormatError, state_.MsgCaption);
    return false;
  }
  const QString shownName = QDir::toNativeSeparators(path);
  // The file is read into a separate result. Each failure below returns before table, caption and
  // path are touched, so the previous procedure stays in place.
  ProcedureReadResult read = ReadProcedureFile(path);
  using Status = ProcedureReadResult::Status;
  switch (read.status) {
    case Status::Read:
      break;
    case Status::CannotOpen:
      dialogs_.ShowWarning(text::kOpenFailed.arg(shownName, read.errorText), state_.MsgCaption);
      return false;
    case Status::TooLarge:
      dialogs_.ShowWarning(text::kFileTooLarge.arg(shownName), state_.MsgCaption);
      return false;
    // Columns are counted from zero in the result but from one in the message: badColumn 4 is
    // shown as 5.
    case Status::CellTooLong:
      // One arg() call: a '%' in the path must stay as it is.
      dialogs_.ShowWarning(
          text::kCellTooLong.arg(shownName, QString::number(read.badStep),
                                 QString::number(read.badColumn + 1),
                                 ProcedureFileColumnName(read.badColumn),
                                 QString::number(read.badLength), QString::number(kMaxCellLength)),
          state_.MsgCaption);
      return false;
    case Status::NoStartMarker:
    case Status::NoSteps:
      dialogs_.ShowWarning(text::kNotProcedureFile.arg(shownName), state_.MsgCaption);
      return false;
  }
  SetProcedureCaption(QFileInfo(path).fileName());
  procedurePath_ = path;
  // Assigns into the shared table object, so the grid's reference to it stays valid.
  table_ = std::move(read.table);
  state_.StepCount = table_.StepCount();
  // A pending check or error belonged to cells that are gone now.
  ClearFieldMarks(state_);
  state_.EditRow = 0;
  state_.ErrPending = false;
  state_.InputError = false;
  grid_->SetRowInsertDelete(true);
  grid_->ReloadTable();
  MarkProcedureChanged();
  // Here false does not mean that nothing happened: the steps that were taken are already in the
  // table and shown.
  if (read.stepsLeftOut) {
    dialogs_.ShowWarning(text::kStepsLeftOut.arg(shownName), state_.MsgCaption);
    return false;
  }
  return true;
}

}  // namespace qvt
