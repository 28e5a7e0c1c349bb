#include "link/InstrumentSession.h"

namespace qvt {

namespace {
const QByteArray kRemoteOff = QByteArrayLiteral("*RMTOFF");
const QByteArray kTestOff = QByteArrayLiteral("FUNC:TEST OFF");
const QByteArray kTestQuery = QByteArrayLiteral("FUNC:TEST?");
const QByteArray kTestOffReply = QByteArrayLiteral("OK\r\nTEST OFF");  // as Stop expects it
}  // namespace

InstrumentSession::InstrumentSession(SerialLine& line, Pacer& pacer, Dialogs& dialogs, FormState& state,
                                     std::function<void()> goOffline, QObject* parent)
    : QObject(parent),
      port_(line),
      dialogs_(dialogs),
      state_(state),
      markedLine_(line, lock_),
      goOffline_(std::move(goOffline)) {
  channel_ = std::make_unique<CommandChannel>(markedLine_, pacer, dialogs_, state_, [this] {
    if (goOffline_) goOffline_();
  });
  // A port that is gone is no longer ours, whether or not the program had
  // got as far as connecting: its device name may soon reach another
  // instrument (a terminal number is reused), which must not find it locked
  // by a line that no longer exists.
  connect(&markedLine_, &SerialLine::LineLost, this, [this] {
    if (!markedLine_.IsOpen()) lock_.Release();
  });
}

InstrumentSession::~InstrumentSession() = default;

PortOpening InstrumentSession::Open(const QString& device, int baud) {
  device_ = device;
  if (!lock_.Acquire(device)) return PortOpening::Busy;
  if (baud > 0) markedLine_.SetBaudRate(baud);
  if (!markedLine_.Open(device)) {
    lock_.Release();
    return PortOpening::CannotOpen;
  }
  markedLine_.RaiseDtrRts();
  return PortOpening::Opened;
}

PortOpening InstrumentSession::OpenWithoutLock(const QString& device) {
  device_ = device;
  if (!markedLine_.Open(device)) return PortOpening::CannotOpen;
  markedLine_.RaiseDtrRts();
  return PortOpening::Opened;
}

LeftRunningTest InstrumentSession::StopTestLeftRunning(bool suspected) {
  if (!suspected && !lock_.OutputMarkFound()) return LeftRunningTest::None;
  markedLine_.AssumeOutputUnknown();
  state_.ExchangeFailed = false;
  channel_->SetAndVerify(kTestOff, kTestQuery, kTestOffReply);
  // The instrument's "TEST OFF" has removed the mark on its way in.
  const bool stopped = !state_.ExchangeFailed && markedLine_.IsOpen() && !OutputMayBeOn();
  return stopped ? LeftRunningTest::Stopped : LeftRunningTest::StopNotConfirmed;
}

ConnectOutcome InstrumentSession::Identify() {
  const ConnectOutcome outcome = ConnectInstrument(*channel_, state_, dialogs_, [this] {
    if (goOffline_) goOffline_();
  });
  if (outcome.connected) state_.Connected = true;
  return outcome;
}

void InstrumentSession::ResetStateForOffline() {
  state_.RunFinished = true;
  state_.TestRunning = false;
  state_.RunIdle = true;
  state_.CurStep = 1;
  state_.Connected = false;
  state_.RxBuffer.clear();
}

void InstrumentSession::Release(const std::function<void()>& stopTest) {
  if (markedLine_.IsOpen()) {
    if (stopTest) stopTest();
    // Hands the instrument back to its front panel.
    if (markedLine_.IsOpen()) channel_->SendCommand(kRemoteOff);
    markedLine_.Close();
  }
  lock_.Release();
}

void InstrumentSession::Close() {
  markedLine_.Close();
  lock_.Release();
}

}  // namespace qvt
