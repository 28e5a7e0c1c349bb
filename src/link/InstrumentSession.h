#pragma once
// One instrument on one port, held the same way by the window and by
// qvt-run: the port's lock, the line with the port's output mark between it
// and the command channel, identification, a test found left running stopped
// before anything else, and the way out (a running test stopped first, then
// "*RMTOFF", the port closed and the lock given up).

#include "common/Dialogs.h"
#include "common/FormState.h"
#include "common/Pacer.h"
#include "link/CommandChannel.h"
#include "link/Connection.h"
#include "link/OutputMarkedLine.h"
#include "link/PortLock.h"
#include "link/SerialLine.h"

#include <QObject>

#include <functional>
#include <memory>

namespace qvt {

enum class PortOpening { Opened, Busy, CannotOpen };

// What a connection found of a test an earlier one left running.
enum class LeftRunningTest { None, Stopped, StopNotConfirmed };

class InstrumentSession : public QObject {
  Q_OBJECT
 public:
  // `line` is the port (or what stands in for it in a test); `goOffline` is
  // called whenever the channel finds the line gone.
  InstrumentSession(SerialLine& line, Pacer& pacer, Dialogs& dialogs, FormState& state,
                    std::function<void()> goOffline, QObject* parent = nullptr);
  ~InstrumentSession() override;

  // Takes the device's lock and opens it at `baud` (0: the rate last set).
  // Busy: LockBusyText() says who holds it; CannotOpen: Line().ErrorText().
  PortOpening Open(const QString& device, int baud = 0);
  QString LockBusyText() const { return lock_.BusyText(); }
  // Opens a line that reaches no port (a dry run): there is nothing to lock,
  // and no port's mark to find or leave.
  PortOpening OpenWithoutLock(const QString& device);

  // Before anything else on a freshly opened port: when the port's mark says
  // a test may still be running, "FUNC:TEST OFF", verified as Stop does. An
  // unconfirmed stop keeps the mark, so the next connection tries again.
  // `suspected`: the caller knows of its own that a run was under way when
  // the line went, whether or not its start had been sent.
  LeftRunningTest StopTestLeftRunning(bool suspected = false);
  // "*CLS"/"*IDN?" up to five times, the model check, the two set-up
  // exchanges; on success Connected is set.
  ConnectOutcome Identify();

  // Stops a running test with `stopTest` (when the port is still open), sends
  // "*RMTOFF", closes the port and gives up its lock; safe to call twice.
  void Release(const std::function<void()>& stopTest = {});
  // Closes the port and gives up its lock without a word to the instrument
  // (a port opened but never connected).
  void Close();
  // The state every part of the program finds after going off line.
  void ResetStateForOffline();

  QString Device() const { return device_; }
  FormState& State() { return state_; }
  CommandChannel& Channel() { return *channel_; }
  // The line every part of the program reads and writes.
  SerialLine& Line() { return markedLine_; }
  bool OutputMayBeOn() const { return markedLine_.Output() != HighVoltage::Off; }

 private:
  SerialLine& port_;
  Dialogs& dialogs_;
  FormState& state_;
  PortLock lock_;
  OutputMarkedLine markedLine_;
  std::unique_ptr<CommandChannel> channel_;
  std::function<void()> goOffline_;
  QString device_;
};

}  // namespace qvt
