#pragma once
// The main window: owns every component and the shared run-time state, and
// wires the subsystems together. The rules live in the layers; this class
// only decides which handler runs when.

#include "common/FormState.h"
#include "common/Pacer.h"
#include "common_ui/QtDialogs.h"
#include "designer/StepTable.h"
#include "link/CommandChannel.h"
#include "link/InstrumentSession.h"
#include "link/PacingSession.h"
#include "link/SystemSerialLine.h"
#include "station/TappedSerialLine.h"
#include "station_ui/EngineerGate.h"

#include <QLabel>
#include <QMainWindow>
#include <QTabWidget>
#include <QTimer>

#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QSettings;

namespace qvt {

class ComPortPanel;
class CommonUtilityPanel;
class ProcedureDesignerPage;
class StoreForwarder;
class LoadController;
class OperatorStation;
class TestStatusPage;
class TerminalPage;
class TAboutBox;
class StationRecording;
class StoreFaultNotice;
class StationAccessUi;
class StationLine;
enum class GuardedAction;

// Everything the window talks to; null members get the production ones.
struct FormServices {
  SerialLine* line = nullptr;
  Pacer* pacer = nullptr;
  Dialogs* dialogs = nullptr;
  QString storeUrl = {};      // empty: --store, QVT_STORE, or the result folder's store
  QString settingsFile = {};  // empty: the platform's place for the station settings
  // The station policy: main() gives the system's (SystemPolicyPath()); a
  // test its own file. Empty: none is read, the station has no named users.
  QString policyFile = {};
};

class TQVTForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TQVTForm(FormServices services = {}, QWidget* parent = nullptr);
  ~TQVTForm() override;

  FormState& State() { return state_; }
  StepTable& Steps() { return steps_; }
  CommandChannel& Channel() { return *channel_; }
  const PacingSession& PacingOfConnection() const { return *pacing_; }

  // Menu and overlay handlers.
  void Serial1Click();
  void SetComPortOkBtnClick();
  void SetComPortCancelBtnClick();
  void CommonUtility1Click();
  void About1Click();
  void History1Click();
  void StationSettings1Click();

  void ApplyBaudIndex(int index);
  bool OpenPort(int portNumber);
  void ShowConnectionStatus();
  void GoOffline();

  // Brings the running copy forward when a second start asks for it.
  void ComeForward();

  // An end asked for from outside (SIGTERM, SIGHUP, SIGINT, a console
  // closing): a running test is stopped, the instrument is handed back to its
  // front panel, the port is closed and the program ends, without the quit
  // question.
  void EndOnRequest();
  // The desktop session ends: the instrument is left as EndOnRequest leaves
  // it, and the window then closes without the question. The session
  // manager, not this, ends the program.
  void PrepareForSessionEnd();

  QTabWidget* QVTPag = nullptr;
  QWidget* TestMonTab = nullptr;
  QWidget* ProDesTab = nullptr;
  QWidget* TabSheet1 = nullptr;
  TestStatusPage* TestStatusPanel = nullptr;
  ProcedureDesignerPage* ProDesPanel = nullptr;
  ComPortPanel* ComPortPanel_ = nullptr;
  CommonUtilityPanel* CommonUtilityPanel_ = nullptr;
  TerminalPage* Terminal = nullptr;
  LoadController* Loader = nullptr;
  OperatorStation* Desk() const { return desk_.get(); }
  QAction* Serial1 = nullptr;
  QAction* CommonUtility1 = nullptr;
  QAction* About1 = nullptr;
  QAction* History1 = nullptr;
  QAction* StationSettings1 = nullptr;
  StationRecording* Station() const { return station_.get(); }
  StoreFaultNotice* StoreNotice() const { return storeNotice_.get(); }
  StationAccessUi* Access() const { return access_.get(); }
  QTimer StepTimer;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool FormCloseQuery();
  void QVTPagChange(int index);
  void StepTimerTimer();
  void SetPagesEnabled(bool enabled);
  void ShowOverlay(QWidget* panel);
  void BuildWindow();
  void BuildMenu();
  void CentreOnScreen();
  bool DesignerHasUnsavedChanges() const;
  bool LoadInProgress() const;
  void StopRunningTestBeforeClosing();
  void ReleaseInstrument();
  void StopTestLeftRunning();
  void BuildLoader();
  void SelectResultField(int resultColumn);
  void SetTestPageIdle();
  void BuildStationRecording(const FormServices& services);
  // With a result server: the forwarder's mark, messages and password prompt.
  void StartForwarding();
  void WatchMesSinks(StoreForwarder& forwarder);
  std::optional<QString> AskServerPassword(const QString& server);
  QLabel* forwardMark_ = nullptr;
  QLabel* mesMark_ = nullptr;
  void ApplyStationSettings();
  // The connected instrument's calibration: a status bar mark from 30 days
  // before its due date, a box once a day, and past it a refused Start when
  // the station asks for that.
  void CheckCalibration();
  QString CalibrationStartRefusal() const;
  QLabel* calibrationMark_ = nullptr;
  QTimer calibrationTimer_;
  void BuildOperatorDesk();
  // Named users (QvtAccess.cpp): with none set up, every guard is the
  // engineer lock's as before.
  void BuildStationAccess(const FormServices& services);
  bool AllowGuarded(GuardedAction action);
  // The production line (QvtLine.cpp): only where the policy sets it up.
  void BuildStationLine();
  // Station Settings -> Products: shown, and written where this account may.
  void EditProducts(QWidget* parent);
  QString policyPath_;
  QCheckBox* engineeringCheck_ = nullptr;  // the engineer lock's engineer mode only
  bool EngineerMode() const;

  FormState state_;
  StepTable steps_;  // the procedure: the designer grid shows it, loader and run read it
  std::unique_ptr<SystemSerialLine> ownLine_;
  std::unique_ptr<BlockingPacer> ownPacer_;
  std::unique_ptr<QtDialogs> ownDialogs_;
  SerialLine* line_ = nullptr;
  Pacer* pacer_ = nullptr;
  Dialogs* dialogs_ = nullptr;
  // Between the port and the channel: the station hears all traffic.
  std::unique_ptr<TappedSerialLine> tap_;
  // The port's lock, its output mark and the channel, as qvt-run holds them.
  std::unique_ptr<InstrumentSession> session_;
  CommandChannel* channel_ = nullptr;
  std::unique_ptr<PacingSession> pacing_;
  TAboutBox* AboutBox = nullptr;
  QLabel* statusText_ = nullptr;
  bool pageGuardActive_ = false;
  std::unique_ptr<QSettings> settings_;
  std::unique_ptr<StationRecording> station_;
  std::unique_ptr<StoreFaultNotice> storeNotice_;
  // The line went while a run was under way: the next connection stops the
  // test before anything else even when its start was never sent.
  bool runUnderWayWhenLineLost_ = false;
  // What the connection said of a test found left running on the port.
  QString afterLossStatus_;
  bool ending_ = false;
  std::unique_ptr<OperatorStation> desk_;
  std::unique_ptr<StationAccessUi> access_;
  std::unique_ptr<StationLine> stationLine_;
};

}  // namespace qvt
