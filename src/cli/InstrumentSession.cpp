/*
 * Holds one connection from opening to release. Open takes the lock and the line, Identify then
 * marks the state connected, and Release gives both up, at the latest in the destructor. A dry
 * session differs in its line, its pacer and the lock it does not take; the channel is built the
 * same way over either. GoOffline resets the state but leaves the port and the lock to Release.
 */
#include "cli/InstrumentSession.h"

#include "cli/DryRunLine.h"
#include "cli/ExitCodes.h"
#include "link/Connection.h"

namespace qvt::cli {

namespace {
const QByteArray kRemoteOff = QByteArrayLiteral("*RMTOFF");
}  // namespace

InstrumentSession::InstrumentSession(StderrDialogs& dialogs, QObject* parent)
    : QObject(parent),
      dialogs_(dialogs),
      line_(std::make_unique<QtSerialLine>()),
      pacer_(std::make_unique<BlockingPacer>()) {
  Connect();
}

InstrumentSession::InstrumentSession(StderrDialogs& dialogs, std::unique_ptr<SerialLine> dryRunLine)
    : dialogs_(dialogs), line_(std::move(dryRunLine)), pacer_(std::make_unique<NoPacing>()), dryRun_(true) {
  Connect();
}

void InstrumentSession::Connect() {
  channel_ = std::make_unique<CommandChannel>(*line_, *pacer_, dialogs_, state_, [this] { GoOffline(); });
  // As in the window: a loss noticed while no command is under way.
  connect(
      line_.get(), &SerialLine::LineLost, this,
      [this] {
        // The signal is queued, so the loss may have been dealt with in the meantime; Connected is
        // then false and no second warning appears.
        if (state_.Connected && !line_->IsOpen()) {
          dialogs_.ShowWarning(channel_->OfflineMessage(), state_.MsgCaption);
          GoOffline();
        }
      },
      Qt::QueuedConnection);
}

InstrumentSession::~InstrumentSession() { Release(); }

int InstrumentSession::Open(const QString& device, int baud) {
  device_ = device;
  if (!dryRun_ && !lock_.Acquire(device)) {
    PrintProgramMessage(lock_.BusyText());
    return kExitInstrument;
  }
  line_->SetBaudRate(baud);
  if (!line_->Open(device)) {
    dialogs_.ShowNotice(line_->ErrorText());
    PrintProgramMessage(QStringLiteral("cannot open %1").arg(device));
    lock_.Release();
    return kExitInstrument;
  }
  line_->RaiseDtrRts();
  return 0;
}

int InstrumentSession::Identify() {
  const ConnectOutcome outcome = ConnectInstrument(*channel_, state_, dialogs_, [this] { GoOffline(); });
  if (!outcome.connected) {
    PrintProgramMessage(QStringLiteral("no instrument of the series identified on %1").arg(device_));
    return kExitInstrument;
  }
  state_.Connected = true;
  return 0;
}

void InstrumentSession::GoOffline() {
  state_.RunFinished = true;
  state_.TestRunning = false;
  state_.RunIdle = true;
  state_.CurStep = 1;
  state_.Connected = false;
  state_.RxBuffer.clear();
  wentOffline_ = true;
  // Called last, so whoever is told already finds the run finished and the state off line.
  if (onOffline_) onOffline_();
}

void InstrumentSession::Release() {
  if (released_) return;
  // Set before the work, so a second call, such as the destructor's, does nothing.
  released_ = true;
  if (line_->IsOpen()) {
    // The callback may use the line and lose it, hence the second look at IsOpen before the
    // command goes out.
    if (beforeRelease_) beforeRelease_();
    // Hands the instrument back to its front panel, as the window does on quitting.
    if (line_->IsOpen()) channel_->SendCommand(kRemoteOff);
    line_->Close();
  }
  lock_.Release();
}

}  // namespace qvt::cli
