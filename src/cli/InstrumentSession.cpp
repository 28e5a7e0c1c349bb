#include "cli/InstrumentSession.h"

#include "cli/ExitCodes.h"
#include "link/Connection.h"

namespace qvt::cli {

namespace {
const QByteArray kRemoteOff = QByteArrayLiteral("*RMTOFF");
}  // namespace

InstrumentSession::InstrumentSession(StderrDialogs& dialogs, QObject* parent)
    : QObject(parent), dialogs_(dialogs) {
  channel_ = std::make_unique<CommandChannel>(line_, pacer_, dialogs_, state_, [this] { GoOffline(); });
  settings_ = std::make_unique<QSettings>(QStringLiteral("QVT-4000"), QStringLiteral("QVT-4000"));
  pacing_ = std::make_unique<PacingSession>(*channel_, settings_.get());
  pacing_->SetOnFellBack([this] { PrintProgramMessage(pacing_->Notice()); });
  // As in the window: a loss noticed while no command is under way.
  connect(
      &line_, &SerialLine::LineLost, this,
      [this] {
        if (state_.Connected && !line_.IsOpen()) {
          dialogs_.ShowWarning(channel_->OfflineMessage(), state_.MsgCaption);
          GoOffline();
        }
      },
      Qt::QueuedConnection);
}

InstrumentSession::~InstrumentSession() { Release(); }

int InstrumentSession::Open(const QString& device, int baud) {
  device_ = device;
  if (!lock_.Acquire(device)) {
    PrintProgramMessage(lock_.BusyText());
    return kExitInstrument;
  }
  line_.SetBaudRate(baud);
  if (!line_.Open(device)) {
    dialogs_.ShowNotice(line_.ErrorText());
    PrintProgramMessage(QStringLiteral("cannot open %1").arg(device));
    lock_.Release();
    return kExitInstrument;
  }
  line_.RaiseDtrRts();
  return 0;
}

int InstrumentSession::Identify() {
  pacing_->BeforeConnecting();
  const ConnectOutcome outcome = ConnectInstrument(*channel_, state_, dialogs_, [this] { GoOffline(); });
  if (!outcome.connected) {
    PrintProgramMessage(QStringLiteral("no instrument of the series identified on %1").arg(device_));
    return kExitInstrument;
  }
  state_.Connected = true;
  pacing_->AfterConnecting(requestedPacing_, state_.SerialNo);
  if (const QString notice = pacing_->Notice(); !notice.isEmpty()) PrintProgramMessage(notice);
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
  if (onOffline_) onOffline_();
}

void InstrumentSession::Release() {
  if (released_) return;
  released_ = true;
  if (line_.IsOpen()) {
    if (beforeRelease_) beforeRelease_();
    // Hands the instrument back to its front panel, as the window does on quitting.
    if (line_.IsOpen()) channel_->SendCommand(kRemoteOff);
    line_.Close();
  }
  lock_.Release();
}

}  // namespace qvt::cli
