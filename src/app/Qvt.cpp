#include "app/Qvt.h"

#include "access/Roles.h"
#include "app/AboutBox.h"
#include "app/Artwork.h"
#include "recording/DataFolders.h"
#include "app/InstalledProgramDate.h"
#include "app/StationRecording.h"
#include "app/StoreFaultNotice.h"
#include "link/Connection.h"
#include "link/PortNaming.h"
#include "link_ui/ComPortPanel.h"
#include "link_ui/CommonUtilityPanel.h"
#include "link_ui/TerminalPage.h"
#include "loader_ui/LoadController.h"
#include "run_ui/ResultGridView.h"
#include "designer/StepDefaults.h"
#include "designer_ui/ProcedureDesignerPage.h"
#include "app/StationLine.h"
#include "history_ui/HistoryWindow.h"
#include "run_ui/TestStatusPage.h"
#include "app/StationRecording.h"
#include "station_ui/OperatorStation.h"
#include "access_ui/StationAccessUi.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLocale>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

namespace qvt {

namespace {
const QString kWindowCaption = QStringLiteral("QVT-4000 Series");
const QString kOfflineStatus = QStringLiteral(" ComPort Off_Line ");
const QString kQuitQuestion = QStringLiteral("Sure to quit ?");
const QString kDesignerNotSaved = QStringLiteral(" ''Procedure Designer'' has not been save ");
const QString kPortAlreadyOpen = QStringLiteral("Com port have been opened!");
const QString kLeftTestStopped = QStringLiteral("  /  Test left running: stopped");
const QString kLeftTestNotStopped = QStringLiteral("  /  Test left running: stop not confirmed");
constexpr int kClientWidth = 1274;
constexpr int kClientHeight = 606;
constexpr int kStepTimerMs = 10;

bool LocaleUsesDecimalComma() {
  const QLocale system = QLocale::system();
  return system.decimalPoint() == QStringLiteral(",") || system.groupSeparator() == QStringLiteral(".");
}
}  // namespace

TQVTForm::TQVTForm(FormServices services, QWidget* parent) : QMainWindow(parent) {
  line_ = services.line;
  if (!line_) {
    ownLine_ = std::make_unique<SystemSerialLine>();
    line_ = ownLine_.get();
  }
  pacer_ = services.pacer;
  if (!pacer_) {
    ownPacer_ = std::make_unique<BlockingPacer>();
    pacer_ = ownPacer_.get();
  }
  tap_ = std::make_unique<TappedSerialLine>(*line_);
  dialogs_ = services.dialogs;
  if (!dialogs_) {
    ownDialogs_ = std::make_unique<QtDialogs>(this);
    dialogs_ = ownDialogs_.get();
  }
  session_ = std::make_unique<InstrumentSession>(*tap_, *pacer_, *dialogs_, state_, [this] { GoOffline(); });
  line_ = &session_->Line();
  channel_ = &session_->Channel();

  // Numbers in cells, commands and files always use '.', whatever the user's
  // locale; the locale only decides whether typed commas are turned into points.
  state_.CommaDecimalLocale = LocaleUsesDecimalComma();
  QLocale::setDefault(QLocale::c());

  const DataFolders folders = StandardDataFolders();
  state_.ProcDir = folders.procedures;
  state_.ResultDir = folders.results;
  CreateDataFolders(folders);
  state_.ExeDateText = InstalledProgramDateText();

  StepTimer.setSingleShot(true);
  StepTimer.setInterval(kStepTimerMs);
  connect(&StepTimer, &QTimer::timeout, this, &TQVTForm::StepTimerTimer);
  // Queued: a line lost in the middle of an exchange is reported by the next
  // command of that exchange; this reports a loss noticed while idle.
  connect(
      line_, &SerialLine::LineLost, this,
      [this] {
        if (state_.Connected && !line_->IsOpen()) channel_->ReportLostLine();
      },
      Qt::QueuedConnection);

  BuildMenu();
  BuildWindow();
  BuildLoader();
  BuildStationRecording(services);
  pacing_ = std::make_unique<PacingSession>(*channel_, settings_.get());
  // The status bar says so at once; the load or run goes on.
  pacing_->SetOnFellBack([this] {
    if (state_.Connected) ShowConnectionStatus();
  });
  BuildOperatorDesk();
  BuildStationAccess(services);
  BuildStationLine();
  AboutBox = new TAboutBox(this);
  SetPagesEnabled(false);
  CommonUtility1->setEnabled(false);
  CentreOnScreen();
}

void TQVTForm::CentreOnScreen() {
  const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!shown) return;
  const QRect area = shown->availableGeometry();
  QPoint topLeft = area.center() - QPoint(width() / 2, height() / 2);
  // On a screen smaller than the window the title bar must stay reachable.
  topLeft.setX(std::max(topLeft.x(), area.left()));
  topLeft.setY(std::max(topLeft.y(), area.top()));
  move(topLeft);
}

// The pages' models read steps_ and state_; QWidget's own destructor would
// hide, and so re-measure, the grids after those members are gone.
TQVTForm::~TQVTForm() {
  hide();
  // The line's watcher asks the station line, which goes before the port closes.
  if (tap_) tap_->SetWatcher({});
}

void TQVTForm::BuildMenu() {
  // The captions as described, each with a mnemonic for a station without a mouse.
  QMenu* setting = menuBar()->addMenu(QStringLiteral("&Setting"));
  Serial1 = setting->addAction(QStringLiteral("&Serial Port"), this, &TQVTForm::Serial1Click);
  Serial1->setObjectName(QStringLiteral("Serial1"));
  CommonUtility1 = setting->addAction(QStringLiteral("&Common Utility"), this, &TQVTForm::CommonUtility1Click);
  CommonUtility1->setObjectName(QStringLiteral("CommonUtility1"));
  StationSettings1 = setting->addAction(QStringLiteral("S&tation Settings"), this, &TQVTForm::StationSettings1Click);
  StationSettings1->setObjectName(QStringLiteral("StationSettings1"));
  About1 = menuBar()->addAction(QStringLiteral("&About"), this, &TQVTForm::About1Click);
  About1->setObjectName(QStringLiteral("About1"));
  History1 = menuBar()->addAction(QStringLiteral("&History"), this, &TQVTForm::History1Click);
  History1->setObjectName(QStringLiteral("History1"));
}

void TQVTForm::BuildWindow() {
  setWindowTitle(kWindowCaption);
  setWindowIcon(ProgramIcon());
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("QVTPanel"));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  QVTPag = new QTabWidget(panel);
  QVTPag->setObjectName(QStringLiteral("QVTPag"));
  QVTPag->setTabPosition(QTabWidget::South);
  layout->addWidget(QVTPag);

  TestMonTab = new QWidget;
  TestMonTab->setObjectName(QStringLiteral("TestMonTab"));
  ProDesTab = new QWidget;
  ProDesTab->setObjectName(QStringLiteral("ProDesTab"));
  QVTPag->addTab(TestMonTab, QStringLiteral("Test Status Monitor"));
  QVTPag->addTab(ProDesTab, QStringLiteral("Procedure Designer"));
  QVTPag->setCurrentIndex(0);
  // The raw terminal writes any line, "FUNC:TEST ON" included, past the run
  // control. A hidden tab can still be cycled to (Ctrl+Tab, the wheel), so
  // the page stays out of the page control and is never shown; it only keeps
  // its memo in step with the receive handler.
  Terminal = new TerminalPage(*channel_, state_, panel);
  Terminal->hide();
  TabSheet1 = Terminal;

  for (QWidget* tab : {TestMonTab, ProDesTab}) {
    auto* tabLayout = new QVBoxLayout(tab);
    tabLayout->setContentsMargins(0, 0, 0, 0);
  }
  TestStatusPanel = new TestStatusPage(
      state_, *channel_, *dialogs_, steps_, [this] { StepTimer.start(); },
      [this](const QByteArray& text) { Terminal->ShowRxBuffer(text); }, TestMonTab);
  TestStatusPanel->setObjectName(QStringLiteral("TestStatusPanel"));
  TestMonTab->layout()->addWidget(TestStatusPanel);
  // The one step the designer starts with.
  FillDefaultStep(steps_, 1);
  state_.StepCount = steps_.StepCount();
  ProDesPanel = new ProcedureDesignerPage(steps_, state_, *dialogs_, ProDesTab);
  ProDesPanel->setObjectName(QStringLiteral("ProDesPanel"));
  ProDesPanel->setAutoFillBackground(true);
  QPalette black = ProDesPanel->palette();
  black.setColor(QPalette::Window, Qt::black);
  black.setColor(QPalette::WindowText, Qt::white);
  ProDesPanel->setPalette(black);
  ProDesPanel->RefreshFromTable();
  ProDesTab->layout()->addWidget(ProDesPanel);
  connect(line_, &SerialLine::CharactersReceived, TestStatusPanel, &TestStatusPage::QVTComRxChar);
  connect(QVTPag, &QTabWidget::currentChanged, this, &TQVTForm::QVTPagChange);

  setCentralWidget(panel);
  statusText_ = new QLabel(this);
  statusText_->setObjectName(QStringLiteral("StatusBarText"));
  statusBar()->addWidget(statusText_, 1);
  statusBar()->setSizeGripEnabled(false);

  ComPortPanel_ = new ComPortPanel(this);
  ComPortPanel_->hide();
  connect(ComPortPanel_, &ComPortPanel::OkClicked, this, &TQVTForm::SetComPortOkBtnClick);
  connect(ComPortPanel_, &ComPortPanel::CancelClicked, this, &TQVTForm::SetComPortCancelBtnClick);

  CommonUtilityPanel_ = new CommonUtilityPanel(state_, *channel_, *dialogs_, this);
  CommonUtilityPanel_->hide();
  connect(CommonUtilityPanel_, &CommonUtilityPanel::PagesEnabledRequested, this, &TQVTForm::SetPagesEnabled);

  const int menuHeight = menuBar()->sizeHint().height();
  setFixedSize(kClientWidth, kClientHeight + menuHeight);
}

void TQVTForm::BuildLoader() {
  Loader = new LoadController(
      LoadWiring{*channel_, steps_, state_, *dialogs_, QVTPag, ProDesTab, ProDesPanel,
                 ProDesPanel->LoadButton(), this, [this] { StepTimer.start(); },
                 [this](int row, QList<int> columns) { ProDesPanel->SelectCells(row, columns); },
                 [this](int resultColumn) { SelectResultField(resultColumn); },
                 [this] { SetTestPageIdle(); }},
      this);
  connect(ProDesPanel, &ProcedureDesignerPage::LoadRequested, Loader, [this] {
    if (AllowGuarded(GuardedAction::LoadReleased)) Loader->ProDesLoadBtnClick();
  });
}

void TQVTForm::BuildOperatorDesk() {
  StationWiring wiring;
  wiring.window = this;
  wiring.page = TestStatusPanel;
  wiring.designer = ProDesPanel;
  wiring.line = tap_.get();
  wiring.dialogs = dialogs_;
  wiring.steps = &steps_;
  wiring.store = [this]() -> ResultStore* {
    StoreRecorder* recorder = station_->Recorder();
    return recorder ? recorder->Store() : nullptr;
  };
  wiring.settings = settings_.get();
  wiring.hostName = StationRecording::HostName();
  desk_ = std::make_unique<OperatorStation>(std::move(wiring));
  desk_->AddMenu(menuBar());
  // After the store: a row is on record before the desk shows it.
  station_->Chain().AddSink(desk_.get());
}

void TQVTForm::SelectResultField(int resultColumn) {
  ResultGridView* grid = TestStatusPanel->TestResultGrid;
  const int row = state_.ResultRow;
  if (row < 1 || TestStatusPanel->Results().Cell(row, 0).isEmpty() || !grid->model()) return;
  const QModelIndex cell = grid->model()->index(row - 1, resultColumn);
  grid->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
}

void TQVTForm::SetTestPageIdle() {
  state_.RunFinished = true;
  state_.TestRunning = false;
  // A held run that a new load abandons was ended by the operator.
  TestStatusPanel->Controller().ResetForOffline(RunEnding::Stopped);
  TestStatusPanel->setEnabled(true);
  TestStatusPanel->TestResultGrid->setFocus();
}

void TQVTForm::SetPagesEnabled(bool enabled) {
  TestStatusPanel->setEnabled(enabled);
  ProDesPanel->setEnabled(enabled);
}

void TQVTForm::ShowOverlay(QWidget* panel) {
  const QRect area = centralWidget()->geometry();
  panel->move(area.center() - QPoint(panel->width() / 2, panel->height() / 2));
  panel->show();
  panel->raise();
  panel->setFocus();
}

// --- connection -------------------------------------------------------------

bool TQVTForm::LoadInProgress() const { return Loader && Loader->IsLoading(); }

void TQVTForm::Serial1Click() {
  // The load lets events run once per step; nothing else may start meanwhile.
  if (state_.TestRunning || LoadInProgress() || !AllowGuarded(GuardedAction::Connect)) return;
  ShowOverlay(ComPortPanel_);
  SetPagesEnabled(false);
}

void TQVTForm::SetComPortCancelBtnClick() {
  ComPortPanel_->hide();
  if (state_.Connected) SetPagesEnabled(true);
}

void TQVTForm::SetComPortOkBtnClick() {
  if (!state_.Connected) session_->Close();
  ApplyBaudIndex(ComPortPanel_->BaudIndex());
  if (!OpenPort(ComPortPanel_->PortNumber())) {
    ComPortPanel_->hide();
    return;
  }
  ComPortPanel_->hide();
  pacing_->BeforeConnecting();
  StopTestLeftRunning();
  const ConnectOutcome outcome = session_->Identify();
  if (access_) access_->InstrumentWrittenElsewhere();
  if (!outcome.connected) return;
  pacing_->AfterConnecting(station_->Settings().replyPacing ? Pacing::Reply : Pacing::Described,
                           state_.SerialNo);
  const QString model = QString::fromLatin1(state_.ModelName);
  TestStatusPanel->ShowModelLabels(*outcome.model);
  ProDesPanel->SetLoadButtonHint(QStringLiteral("Loading parameter to ") + model);
  SetPagesEnabled(true);
  CommonUtility1->setEnabled(true);
  ShowConnectionStatus();
  CheckCalibration();
  QVTPag->setCurrentWidget(ProDesTab);
}

// Before anything else on the new line, when the port's mark says a test may
// still be running (this program lost its line, or another one died during
// a test): FUNC:TEST OFF, verified as Stop does.
void TQVTForm::StopTestLeftRunning() {
  afterLossStatus_.clear();
  switch (session_->StopTestLeftRunning(runUnderWayWhenLineLost_)) {
    case LeftRunningTest::None: break;
    case LeftRunningTest::Stopped:
      runUnderWayWhenLineLost_ = false;
      afterLossStatus_ = kLeftTestStopped;
      break;
    case LeftRunningTest::StopNotConfirmed: afterLossStatus_ = kLeftTestNotStopped; break;
  }
}

void TQVTForm::ApplyBaudIndex(int index) {
  const int rate = BaudRateForIndex(index);
  if (rate) line_->SetBaudRate(rate);
  state_.BaudIndex = index;
}

bool TQVTForm::OpenPort(int portNumber) {
  if (line_->IsOpen()) {
    dialogs_->ShowNotice(kPortAlreadyOpen);
    SetPagesEnabled(true);
    return false;
  }
  switch (session_->Open(DeviceNameForPort(portNumber))) {
    case PortOpening::Opened:
      return true;
    case PortOpening::Busy:
      dialogs_->ShowNotice(session_->LockBusyText());
      return false;
    case PortOpening::CannotOpen:
      dialogs_->ShowNotice(line_->ErrorText());
      return false;
  }
  return false;
}

void TQVTForm::ShowConnectionStatus() {
  setWindowTitle(kWindowCaption);
  const QString pacingNotice = pacing_->Notice();
  statusText_->setText(ConnectionStatusText(ComPortPanel_->PortNumber(), state_.BaudIndex, state_) +
                       afterLossStatus_ + (pacingNotice.isEmpty() ? QString() : QStringLiteral("  /  ") + pacingNotice));
}

void TQVTForm::GoOffline() {
  if (state_.Connected && (state_.TestRunning || TestStatusPanel->Controller().IsStopping()))
    runUnderWayWhenLineLost_ = true;
  session_->ResetStateForOffline();
  if (access_) access_->InstrumentWrittenElsewhere();
  TestStatusPanel->ResetForOffline();
  desk_->LineWentOffline();
  SetPagesEnabled(false);
  CommonUtility1->setEnabled(false);
  setWindowTitle(kWindowCaption);
  statusText_->setText(kOfflineStatus);
}

void TQVTForm::CommonUtility1Click() {
  if (LoadInProgress() || !AllowGuarded(GuardedAction::CommonUtility)) return;
  if (access_) access_->InstrumentWrittenElsewhere();
  CommonUtilityPanel_->Open();
}

void TQVTForm::About1Click() {
  if (LoadInProgress()) return;
  AboutBox->exec();
}

void TQVTForm::History1Click() {
  if (!AllowGuarded(GuardedAction::History)) return;
  HistoryContext context;
  context.resultDir = state_.ResultDir;
  context.versionText = state_.VersionText;
  context.exeDateText = state_.ExeDateText;
  context.caption = state_.MsgCaption;
  context.reportsDir = ReportsFolderBeside(state_.ResultDir);
  context.report = station_->CurrentReportSettings();
  // The store the recorder writes, read through a connection of its own.
  HistoryWindow* history = OpenHistoryWindow(station_->Stores().HistoryUrl(), *dialogs_, context, this,
                                             [this](const QString& server) { return AskServerPassword(server); });
  // Where the line counts attempts, the list can show the first ones only.
  if (history) history->ShowFirstAttemptsFilter(stationLine_ != nullptr);
}

void TQVTForm::ComeForward() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
  if (QWidget* popup = QApplication::activeModalWidget(); popup && popup != this) {
    popup->raise();
    popup->activateWindow();
  }
}

// --- closing and page guards -------------------------------------------------

bool TQVTForm::DesignerHasUnsavedChanges() const { return ProDesPanel->HasUnsavedChanges(); }

void TQVTForm::StopRunningTestBeforeClosing() {
  // The instrument's output must not stay on because the program went away.
  if (!state_.TestRunning || !line_->IsOpen()) return;
  StepTimer.stop();
  TestStatusPanel->Controller().StopBtnClick();
}

bool TQVTForm::FormCloseQuery() {
  // Closing in the middle of a load would leave the instrument half set up.
  if (LoadInProgress()) return false;
  if (DesignerHasUnsavedChanges()) {
    dialogs_->ShowWarning(kDesignerNotSaved, state_.MsgCaption);
    QVTPag->setCurrentWidget(ProDesTab);
    return false;
  }
  if (!dialogs_->AskOkCancel(kQuitQuestion, state_.MsgCaption)) return false;
  ReleaseInstrument();
  return true;
}

void TQVTForm::ReleaseInstrument() {
  session_->Release([this] { StopRunningTestBeforeClosing(); });
}

void TQVTForm::PrepareForSessionEnd() {
  if (ending_) return;
  ending_ = true;
  ReleaseInstrument();
  // A handler this interrupted (a box, a load between two steps) finds the
  // program off line and sends nothing more.
  if (state_.Connected) GoOffline();
}

void TQVTForm::EndOnRequest() {
  if (ending_) return;
  PrepareForSessionEnd();
  // Leaves every event loop, the boxes' included.
  QCoreApplication::exit(0);
}

void TQVTForm::closeEvent(QCloseEvent* event) {
  if (ending_ || FormCloseQuery()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void TQVTForm::QVTPagChange(int index) {
  if (pageGuardActive_) return;
  if (DesignerHasUnsavedChanges() && QVTPag->widget(index) != ProDesTab) {
    pageGuardActive_ = true;
    dialogs_->ShowWarning(kDesignerNotSaved, state_.MsgCaption);
    QVTPag->setCurrentWidget(ProDesTab);
    pageGuardActive_ = false;
  }
}

void TQVTForm::StepTimerTimer() {
  StepTimer.stop();
  if (Loader->IsLoadPanelVisible()) {
    Loader->StepTimerLoadTick();
    // A line lost during the load took the program off line; the load's end must not unlock a page.
    if (!state_.Connected) SetPagesEnabled(false);
  } else {
    TestStatusPanel->StepTimerTimer();
  }
}

}  // namespace qvt
