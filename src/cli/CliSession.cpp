/*
 * Turns the outcomes of one instrument session into messages on stderr and exit codes for the
 * commands. The public constructors differ in the line, the pacing and the dry-run flag they hand
 * to the private one, which ties them to one shared form state. Open comes first and Identify
 * second, as it talks over the open line; both give 0 or an exit code. A lost connection goes
 * through GoOffline, and the destructor calls Release so that an early return still lets the
 * instrument go.
 */
#include "cli/CliSession.h"

#include "cli/DryRunLine.h"
#include "cli/ExitCodes.h"

namespace qvt::cli {

CliSession::CliSession(StderrDialogs& dialogs, QObject* parent)
    : CliSession(dialogs, std::make_unique<SystemSerialLine>(), std::make_unique<BlockingPacer>(), false, parent) {}

CliSession::CliSession(StderrDialogs& dialogs, std::unique_ptr<SerialLine> dryRunLine)
    : CliSession(dialogs, std::move(dryRunLine), std::make_unique<NoPacing>(), true, nullptr) {}

CliSession::CliSession(StderrDialogs& dialogs, std::unique_ptr<SerialLine> line, std::unique_ptr<Pacer> pacer,
                       bool dryRun, QObject* parent)
    : QObject(parent),
      dialogs_(dialogs),
      line_(std::move(line)),
      pacer_(std::move(pacer)),
      dryRun_(dryRun),
      session_(*line_, *pacer_, dialogs_, state_, [this] { GoOffline(); }) {
  // Stays null in a dry run, so the pacing session below is given no settings at all.
  if (!dryRun_)
    settings_ = std::make_unique<QSettings>(QStringLiteral("QVT-4000"), QStringLiteral("QVT-4000"));
  pacing_ = std::make_unique<PacingSession>(session_.Channel(), settings_.get());
  pacing_->SetOnFellBack([this] { PrintProgramMessage(pacing_->Notice()); });
  // As in the window: a loss noticed while no command is under way.
  connect(
      &session_.Line(), &SerialLine::LineLost, this,
      [this] {
        // The connection is queued, so this runs after the signal, when things may have changed:
        // the loss is announced only if the state still says connected and the line is closed.
        if (state_.Connected && !session_.Line().IsOpen()) {
          dialogs_.ShowWarning(session_.Channel().OfflineMessage(), state_.MsgCaption);
          GoOffline();
        }
      },
      Qt::QueuedConnection);
}

CliSession::~CliSession() { Release(); }

int CliSession::Open(const QString& device, int baud) {
  switch (dryRun_ ? session_.OpenWithoutLock(device) : session_.Open(device, baud)) {
    case PortOpening::Opened:
      break;
    case PortOpening::Busy:
      PrintProgramMessage(session_.LockBusyText());
      return kExitInstrument;
    case PortOpening::CannotOpen:
      dialogs_.ShowNotice(line_->ErrorText());
      PrintProgramMessage(QStringLiteral("cannot open %1").arg(device));
      return kExitInstrument;
  }
  switch (session_.StopTestLeftRunning()) {
    case LeftRunningTest::None:
      return 0;
    case LeftRunningTest::Stopped:
      stoppedLeftRunning_ = true;
      PrintProgramMessage(QStringLiteral("a test left running on %1 was stopped (FUNC:TEST OFF confirmed)")
                              .arg(device));
      return 0;
    case LeftRunningTest::StopNotConfirmed:
      break;
  }
  // Nothing more goes to an instrument that may still be testing.
  PrintProgramMessage(
      QStringLiteral("a test may still be running on %1: the instrument did not confirm FUNC:TEST OFF")
          .arg(device));
  Release();
  return kExitInstrument;
}

int CliSession::Identify() {
  pacing_->BeforeConnecting();
  if (!session_.Identify().connected) {
    PrintProgramMessage(QStringLiteral("no instrument of the series identified on %1").arg(Device()));
    return kExitInstrument;
  }
  // Must follow identification, which supplies the serial number passed here.
  pacing_->AfterConnecting(requestedPacing_, state_.SerialNo);
  if (const QString notice = pacing_->Notice(); !notice.isEmpty()) PrintProgramMessage(notice);
  return 0;
}

void CliSession::GoOffline() {
  session_.ResetStateForOffline();
  // Not cleared again, so a caller can ask after a long exchange whether the line was lost during
  // it.
  wentOffline_ = true;
  if (onOffline_) onOffline_();
}

void CliSession::Release() {
  if (released_) return;
  // Set before the work, so a call from within beforeRelease_ returns at once.
  released_ = true;
  session_.Release(beforeRelease_);
}

}  // namespace qvt::cli
