#pragma once
// qvt-run's hold on one instrument for the life of a command: the real
// serial line and the instrument's fixed sleeps around the instrument session
// the window uses too, its outcomes said on stderr and as exit codes.

#include "cli/StderrDialogs.h"
#include "common/FormState.h"
#include "common/Pacer.h"
#include "link/InstrumentSession.h"
#include "link/PacingSession.h"
#include "link/SystemSerialLine.h"

#include <QObject>
#include <QSettings>

#include <functional>
#include <memory>

namespace qvt::cli {

class CliSession : public QObject {
  Q_OBJECT
 public:
  explicit CliSession(StderrDialogs& dialogs, QObject* parent = nullptr);
  // A dry run: every command goes to `dryRunLine` and is only printed; no
  // port is locked or opened, nothing is paced and no station setting is kept.
  CliSession(StderrDialogs& dialogs, std::unique_ptr<SerialLine> dryRunLine);
  ~CliSession() override;

  // Locks and opens the device, then stops a test an earlier connection left
  // running. 0, or the exit code after saying why.
  int Open(const QString& device, int baud);
  // "*CLS"/"*IDN?" up to five times, the model check, the two set-up
  // exchanges. 0, or the exit code after the window's message.
  int Identify();
  // The pacing asked for, applied by Identify once the instrument is known.
  void SetRequestedPacing(Pacing pacing) { requestedPacing_ = pacing; }
  const PacingSession& PacingOfSession() const { return *pacing_; }

  // Called before "*RMTOFF" when the port is still open (the run's stop).
  void SetBeforeRelease(std::function<void()> stopTest) { beforeRelease_ = std::move(stopTest); }
  // Called when the program goes off line (after the window's reset of state).
  void SetOnOffline(std::function<void()> onOffline) { onOffline_ = std::move(onOffline); }

  // Stops a running test, sends "*RMTOFF" and closes; safe to call twice.
  void Release();

  bool WentOffline() const { return wentOffline_; }
  // A test left running by an earlier connection was found and stopped.
  bool StoppedTestLeftRunning() const { return stoppedLeftRunning_; }
  QString Device() const { return session_.Device(); }
  FormState& State() { return state_; }
  CommandChannel& Channel() { return session_.Channel(); }
  SerialLine& Line() { return session_.Line(); }

 private:
  CliSession(StderrDialogs& dialogs, std::unique_ptr<SerialLine> line, std::unique_ptr<Pacer> pacer,
             bool dryRun, QObject* parent);
  void GoOffline();

  StderrDialogs& dialogs_;
  FormState state_;
  std::unique_ptr<SerialLine> line_;
  std::unique_ptr<Pacer> pacer_;
  bool dryRun_ = false;
  InstrumentSession session_;
  // The station's settings, where instruments too slow for reply pacing are kept.
  std::unique_ptr<QSettings> settings_;
  std::unique_ptr<PacingSession> pacing_;
  Pacing requestedPacing_ = Pacing::Described;
  std::function<void()> beforeRelease_;
  std::function<void()> onOffline_;
  bool wentOffline_ = false;
  bool released_ = false;
  bool stoppedLeftRunning_ = false;
};

}  // namespace qvt::cli
