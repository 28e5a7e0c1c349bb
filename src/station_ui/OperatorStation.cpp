#include "station_ui/OperatorStation.h"

#include "designer_ui/ProcedureDesignerPage.h"
#include "run_ui/TestStatusPage.h"
#include "station/RunOutcome.h"
#include "run_ui/DeviceEntries.h"
#include "station_ui/HighVoltageIndicator.h"
#include "station_ui/LargeVerdictView.h"
#include "station_ui/StatisticsWindow.h"
#include "station_ui/VerdictPanel.h"
#include "station_ui/YieldPanel.h"

#include <QTimer>
#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QShortcut>

#include <algorithm>

namespace qvt {

namespace {
const QString kResetQuestion =
    QStringLiteral("Start a new shift ? The counters of tested, passed and failed devices go back to 0.");
const QString kStationCaption = QStringLiteral("Station");
// Enough for a long shift of every row; older ones are dropped first.
constexpr std::size_t kMaxSessionRows = 200000;
constexpr int kStoreCountDelayMs = 250;
}  // namespace

OperatorStation::OperatorStation(StationWiring wiring, QObject* parent)
    : QObject(parent), wiring_(std::move(wiring)) {
  if (!wiring_.clock) wiring_.clock = [] { return QDateTime::currentDateTimeUtc(); };
  tally_ = std::make_unique<ShiftTally>(*wiring_.settings, wiring_.store, wiring_.hostName,
                                        wiring_.clock);
  lock_ = std::make_unique<EngineerLock>(*wiring_.settings, wiring_.clock);
  gate_ = new EngineerGate(*lock_, *wiring_.dialogs, this);
  connect(gate_, &EngineerGate::ModeChanged, this, [this] { UpdateLockActions(); });

  TestStatusPage* page = wiring_.page;
  highVoltage = new HighVoltageIndicator(page);
  highVoltage->setGeometry(stationlayout::kHighVoltage);
  verdictPanel = new VerdictPanel(page);
  verdictPanel->setGeometry(stationlayout::kVerdict);
  yieldPanel = new YieldPanel(page);
  yieldPanel->setGeometry(stationlayout::kYield);
  connect(yieldPanel, &YieldPanel::ResetRequested, this, &OperatorStation::ResetShiftCounters);

  tracker_.OnChange([this](HighVoltage state) { highVoltage->ShowState(state); });
  if (wiring_.line) {
    wiring_.line->SetListener({
        [this](const QByteArray& bytes) { tracker_.CommandWritten(bytes); },
        [this](const QByteArray& bytes) { tracker_.TextReceived(bytes); },
        [this] { tracker_.LineOpened(); },
        [this] { tracker_.LineClosed(); },
    });
  }

  // Esc stops the test from any of the program's windows (the main window,
  // Statistics, History, a stored run), exactly as the Stop button does, and
  // only while that button could be pressed: an editor or a box that uses
  // Esc itself keeps it the rest of the time, and a modal box shadows it.
  escapeShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), wiring_.window);
  escapeShortcut->setContext(Qt::ApplicationShortcut);
  connect(escapeShortcut, &QShortcut::activated, this, [this] {
    if (wiring_.page->StopBtn->isEnabled()) wiring_.page->StopBtn->click();
  });
  // Esc leaves the large verdict only while it cannot stop a test: the two
  // are never enabled together, so a stop is never taken for a leave.
  leaveLargeVerdictShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), wiring_.window);
  leaveLargeVerdictShortcut->setContext(Qt::ApplicationShortcut);
  leaveLargeVerdictShortcut->setEnabled(false);
  connect(leaveLargeVerdictShortcut, &QShortcut::activated, this, &OperatorStation::LeaveLargeVerdict);
  largeVerdict_ = new LargeVerdictView(wiring_.window, page->Device ? page->Device->DutEdit : nullptr);
  connect(verdictPanel, &VerdictPanel::Changed, this,
          [this] { if (largeVerdict_) largeVerdict_->Follow(verdictPanel->Shown()); });
  largeVerdict_->Follow(verdictPanel->Shown());
  // "Until the next Start": pressed comes before the Start's own work, so a
  // box that refuses the start is not hidden behind the large view.
  connect(page->StartBtn, &QPushButton::pressed, this, &OperatorStation::LeaveLargeVerdict);
  wiring_.page->StopBtn->installEventFilter(this);
  FollowStopButton();

  if (wiring_.designer) wiring_.designer->SetChangeGuard([this] { return gate_->Allow(); });

  // The counts kept at the last change show at once; the store's count
  // follows once the window is up (a moment after it is shown), so opening
  // the store is not paid for before the operator sees anything.
  tally_->LoadKept();
  ShowCounts();
  QTimer::singleShot(kStoreCountDelayMs, this, [this] {
    const StoreStatus loaded = tally_->Load();
    if (!loaded.ok) yieldPanel->setToolTip(loaded.message);
    ShowCounts();
  });
}

OperatorStation::~OperatorStation() {
  if (wiring_.line) wiring_.line->SetListener({});
  if (wiring_.designer) wiring_.designer->SetChangeGuard({});
  delete statistics_.data();
  delete largeVerdict_.data();
}

bool OperatorStation::eventFilter(QObject* watched, QEvent* event) {
  if (watched == wiring_.page->StopBtn && event->type() == QEvent::EnabledChange) FollowStopButton();
  return QObject::eventFilter(watched, event);
}

void OperatorStation::FollowStopButton() {
  const bool stoppable = wiring_.page->StopBtn->isEnabled();
  escapeShortcut->setEnabled(stoppable);
  // Stop becomes available when Start has begun (or resumed) a run: the
  // verdict of the last device is no longer this one's. Within an open run
  // (the page is disabled and enabled again around a step's start) the
  // panel shows where the run stands.
  if (stoppable && !runOpen_) verdictPanel->Clear();
  FollowLargeVerdict();
}

void OperatorStation::FollowLargeVerdict() {
  const bool shown = LargeVerdictShown();
  leaveLargeVerdictShortcut->setEnabled(shown && !wiring_.page->StopBtn->isEnabled());
  if (largeVerdictAction) largeVerdictAction->setChecked(shown);
}

LargeVerdictView* OperatorStation::LargeVerdict() const { return largeVerdict_.data(); }

bool OperatorStation::LargeVerdictShown() const { return largeVerdict_ && largeVerdict_->isVisible(); }

void OperatorStation::ShowLargeVerdict() {
  if (!largeVerdict_) return;
  QScreen* screen = wiring_.window ? wiring_.window->screen() : nullptr;
  largeVerdict_->Follow(verdictPanel->Shown());
  largeVerdict_->ShowOn(screen);
  FollowLargeVerdict();
}

void OperatorStation::LeaveLargeVerdict() {
  if (largeVerdict_) largeVerdict_->hide();
  FollowLargeVerdict();
}

void OperatorStation::SwitchLargeVerdict() {
  if (LargeVerdictShown()) LeaveLargeVerdict();
  else ShowLargeVerdict();
}

void OperatorStation::ShowCounts() {
  yieldPanel->ShowCounts(tally_->Counts());
  yieldPanel->ShowDeviceYield(deviceYieldShown_ ? std::optional(tally_->Devices()) : std::nullopt);
}

void OperatorStation::SetDeviceYieldShown(bool shown) {
  deviceYieldShown_ = shown;
  ShowCounts();
}

void OperatorStation::RunStarted(const RunOpening& opening) {
  runOpen_ = true;
  opening_ = opening;
  firstFailedRow_.reset();
  rowsInRun_ = 0;
  verdictPanel->Clear();
  LeaveLargeVerdict();
}

void OperatorStation::StepStarted(const StepUnderTest& position) {
  if (runOpen_) verdictPanel->ShowProgress(position, opening_.dutSerial);
}

void OperatorStation::RowFinished(const RunRow& row) {
  if (!runOpen_) return;
  // A stop during a hold sends the held row again, now with STOP. The held
  // row is the run's last, so no earlier failure can be behind it.
  if (firstFailedRow_ && firstFailedRow_->recordNo == row.recordNo) firstFailedRow_.reset();
  if (!firstFailedRow_ && IsFailedRow(row)) firstFailedRow_ = row;
  const bool again = rowsInRun_ > 0 && sessionRows_.back().second.recordNo == row.recordNo;
  if (!again) rowsInRun_ += 1;
  if (again) {
    sessionRows_.back().second = row;
  } else {
    if (sessionRows_.size() >= kMaxSessionRows) sessionRows_.pop_front();
    sessionRows_.emplace_back(opening_.procedure.sha256Hex, row);
  }
  if (statistics_ && !again && statistics_->TakesRunOf(opening_.attempt, opening_.engineering))
    statistics_->RowArrived(opening_.procedure.sha256Hex, opening_.startedUtc, row);
}

void OperatorStation::RunEnded(const RunClosing& closing) {
  if (!runOpen_) return;
  runOpen_ = false;
  verdictPanel->ShowVerdict(closing.verdict, opening_.dutSerial,
                            firstFailedRow_ ? std::optional(DescribeFailedRow(*firstFailedRow_))
                                            : std::nullopt);
  // An engineer's run is no verdict of the line's: the counters leave it out.
  if (!opening_.engineering) {
    tally_->CountRun(closing.verdict);
    if (closing.verdict == RunVerdict::Pass || closing.verdict == RunVerdict::Fail)
      tally_->CountAttempt({opening_.dutSerial, opening_.attempt, closing.verdict == RunVerdict::Pass});
  }
  ShowCounts();
}

void OperatorStation::LineWentOffline() { tracker_.LineClosed(); }

void OperatorStation::ResetShiftCounters() {
  if (resetGuard_ && !resetGuard_()) return;
  if (!wiring_.dialogs->AskOkCancel(kResetQuestion, kStationCaption)) return;
  const ShiftCounts before = tally_->Counts();
  tally_->Reset();
  ShowCounts();
  emit ShiftCountersReset(before.passed, before.failed, before.stopped);
}

void OperatorStation::OpenStatistics() {
  if (statisticsGuard_ && !statisticsGuard_()) return;
  if (!statistics_) {
    statistics_ = new StatisticsWindow(wiring_.store, wiring_.clock, wiring_.window);
    statistics_->SetSessionRows([this]() -> const StatisticsWindow::SessionRows& { return sessionRows_; });
  }
  statistics_->ShowLineFilters(deviceYieldShown_);
  const ProcedureInfo procedure =
      DescribeProcedure(*wiring_.steps, wiring_.designer ? wiring_.designer->ProcedurePath() : QString());
  statistics_->SetProcedure(procedure.name, procedure, *wiring_.steps);
  statistics_->Reload();
  statistics_->show();
  statistics_->raise();
  statistics_->activateWindow();
}

void OperatorStation::AddMenu(QMenuBar* bar) {
  QMenu* view = bar->addMenu(QStringLiteral("&View"));
  view->setObjectName(QStringLiteral("ViewMenu"));
  largeVerdictAction =
      view->addAction(QStringLiteral("&Large Verdict"), this, &OperatorStation::SwitchLargeVerdict);
  largeVerdictAction->setObjectName(QStringLiteral("LargeVerdictAction"));
  largeVerdictAction->setCheckable(true);
  largeVerdictAction->setShortcut(QKeySequence(Qt::Key_F11));
  largeVerdictAction->setShortcutContext(Qt::ApplicationShortcut);
  QMenu* menu = bar->addMenu(QStringLiteral("Sta&tion"));  // kStationCaption, with its mnemonic
  menu->setObjectName(QStringLiteral("StationMenu"));
  statisticsAction = menu->addAction(QStringLiteral("&Statistics"), this, &OperatorStation::OpenStatistics);
  resetShiftAction =
      menu->addAction(QStringLiteral("&Reset Shift Counters"), this, &OperatorStation::ResetShiftCounters);
  menu->addSeparator();
  engineerModeAction = menu->addAction(QStringLiteral("&Engineer Mode"), gate_, &EngineerGate::EnterEngineerMode);
  operatorModeAction = menu->addAction(QStringLiteral("&Operator Mode"), this, [this] {
    gate_->EnterOperatorMode(wiring_.designer && wiring_.designer->InEditMode());
  });
  lockOnOffAction = menu->addAction(QString(), gate_, &EngineerGate::SwitchLockOnOrOff);
  changePasswordAction =
      menu->addAction(QStringLiteral("Change Engineer &Password"), gate_, &EngineerGate::ChangePassword);
  UpdateLockActions();
}

void OperatorStation::UpdateLockActions() {
  if (!lockOnOffAction) return;
  const bool enabled = lock_->Enabled();
  lockOnOffAction->setText(enabled ? QStringLiteral("Engineer &Lock Off") : QStringLiteral("Engineer &Lock On"));
  engineerModeAction->setEnabled(lock_->OperatorMode());
  operatorModeAction->setEnabled(enabled && !lock_->OperatorMode());
  changePasswordAction->setEnabled(enabled);
}

}  // namespace qvt
