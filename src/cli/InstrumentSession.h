#pragma once
// One instrument on one port for the life of a command: the port's lock, the
// real serial line, the command channel with the instrument's fixed sleeps,
// identification as the window makes it, and the way out: a running test
// stopped first, then "*RMTOFF", then the port closed and the lock given up.

#include "cli/StderrDialogs.h"
#include "common/FormState.h"
#include "common/Pacer.h"
#include "link/CommandChannel.h"
#include "link/PortLock.h"
#include "link/QtSerialLine.h"

#include <QObject>

#include <functional>
#include <memory>

namespace qvt::cli {

class InstrumentSession : public QObject {
  Q_OBJECT
 public:
  explicit InstrumentSession(StderrDialogs& dialogs, QObject* parent = nullptr);
  // A dry run: every command goes to `dryRunLine` and is only printed; no
  // port is locked or opened and nothing is paced.
  InstrumentSession(StderrDialogs& dialogs, std::unique_ptr<SerialLine> dryRunLine);
  ~InstrumentSession() override;

  // Locks and opens the device. 0, or the exit code after saying why.
  int Open(const QString& device, int baud);
  // "*CLS"/"*IDN?" up to five times, the model check, the two set-up
  // exchanges. 0, or the exit code after the window's message.
  int Identify();

  // Called before "*RMTOFF" when the port is still open (the run's stop).
  void SetBeforeRelease(std::function<void()> stopTest) { beforeRelease_ = std::move(stopTest); }
  // Called when the program goes off line (after the window's reset of state).
  void SetOnOffline(std::function<void()> onOffline) { onOffline_ = std::move(onOffline); }

  // Stops a running test, sends "*RMTOFF" and closes; safe to call twice.
  void Release();

  bool WentOffline() const { return wentOffline_; }
  QString Device() const { return device_; }
  FormState& State() { return state_; }
  CommandChannel& Channel() { return *channel_; }
  SerialLine& Line() { return *line_; }

 private:
  void Connect();
  void GoOffline();

  StderrDialogs& dialogs_;
  FormState state_;
  std::unique_ptr<SerialLine> line_;
  std::unique_ptr<Pacer> pacer_;
  bool dryRun_ = false;
  std::unique_ptr<CommandChannel> channel_;
  PortLock lock_;
  QString device_;
  std::function<void()> beforeRelease_;
  std::function<void()> onOffline_;
  bool wentOffline_ = false;
  bool released_ = false;
};

}  // namespace qvt::cli
