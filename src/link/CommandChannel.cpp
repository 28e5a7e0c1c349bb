#include "link/CommandChannel.h"

#include "common/TextUtils.h"

namespace qvt {

namespace {
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");
const QByteArray kTestQuery = QByteArrayLiteral("FUNC:TEST?");
const QByteArray kNameQuery = QByteArrayLiteral("MANU:NAME?");
const QByteArray kTestOffLine = QByteArrayLiteral("FUNC:TEST OFF;:FUNC:TEST?");
const QByteArray kTestOffReply = QByteArrayLiteral("TEST OFF");
constexpr int kMaxRepeats = 3;
constexpr int kMaxExtraReads = 3;
}  // namespace

CommandChannel::CommandChannel(SerialLine& line, Pacer& pacer, Dialogs& dialogs,
                               FormState& state, std::function<void()> goOffline)
    : line_(line),
      pacer_(pacer),
      dialogs_(dialogs),
      state_(state),
      goOffline_(std::move(goOffline)) {}

QString CommandChannel::OfflineMessage() const {
  return QStringLiteral("''") + QString::fromLatin1(state_.ModelName) +
         QStringLiteral("'' ComPort Off_Line !");
}

void CommandChannel::ReportLostLine() {
  if (reportingLoss_) return;
  // One box per loss: the commands that follow in the same handler find the
  // program already off line and stay quiet.
  if (state_.Connected) {
    reportingLoss_ = true;
    dialogs_.ShowWarning(OfflineMessage(), state_.MsgCaption);
    reportingLoss_ = false;
  }
  if (goOffline_) goOffline_();
}

void CommandChannel::SendCommand(const QByteArray& command) {
  if (command.isEmpty()) return;
  if (!line_.IsOpen()) {
    ReportLostLine();
    return;
  }
  state_.LastCommand.clear();
  // A stale reply left in the driver must not be taken for this command's.
  line_.ReadAvailable();
  line_.Write(command + '\n');
  state_.LastCommand = command;
  pacer_.Sleep(pacing::kAfterCommandMs);
}

QByteArray CommandChannel::ReadReply() {
  state_.RxBuffer.clear();
  QByteArray reply = line_.ReadAvailable();
  int tries = 0;
  while (LastTwoChars(reply) != kLineEnd) {
    ++tries;
    reply += line_.ReadAvailable();
    if (reply.isEmpty() || tries > kMaxExtraReads) break;
  }
  if (LastTwoChars(reply) == kLineEnd) reply.chop(2);
  return reply;
}

void CommandChannel::SetAndVerify(const QByteArray& setCommand, const QByteArray& query,
                                  const QByteArray& expected) {
  const QByteArray line = setCommand + ";:" + query;
  const bool testQuery = query == kTestQuery;
  SendCommand(line);
  if (line_.ConfirmsEverySetting()) return;
  if (testQuery) pacer_.Sleep(pacing::kTestQueryExtraMs);
  QByteArray reply = ReadReply();
  if (query == kNameQuery) reply = TrimText(reply);
  int repeats = 0;
  while (reply != expected) {
    if (repeats >= kMaxRepeats) {
      state_.ExchangeFailed = true;
      return;
    }
    if (line == kTestOffLine && reply == kTestOffReply) return;
    ++repeats;
    if (!line_.IsOpen()) {
      // Resending into a closed port cannot confirm anything.
      SendCommand(line);
      state_.ExchangeFailed = true;
      return;
    }
    SendCommand(line);
    pacer_.Sleep(testQuery ? pacing::kTestQueryRepeatMs : pacing::kRepeatMs);
    reply = ReadReply();
  }
}

}  // namespace qvt
