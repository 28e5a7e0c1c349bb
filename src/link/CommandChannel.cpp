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
  if (WriteCommand(command)) pacer_.Sleep(pacing::kAfterCommandMs);
}

bool CommandChannel::WriteCommand(const QByteArray& command) {
  if (command.isEmpty()) return false;
  if (!line_.IsOpen()) {
    ReportLostLine();
    return false;
  }
  state_.LastCommand.clear();
  // A stale reply left in the driver must not be taken for this command's.
  line_.ReadAvailable();
  line_.Write(command + '\n');
  state_.LastCommand = command;
  // A write that loses the line has found the port closed as surely as the
  // next command would. Said here, the box belongs to this handler: a caller
  // that stops at a closed line sends no next command, and the queued report
  // of the loss would come only after it has carried on as if connected.
  if (!line_.IsOpen()) ReportLostLine();
  return true;
}

void CommandChannel::SetPacing(Pacing pacing) {
  pacing_ = pacing == Pacing::Reply && line_.CanWaitForLineEnd() ? Pacing::Reply : Pacing::Described;
}

bool CommandChannel::SendExpectingReply(const QByteArray& line, int extraSleepMs, bool replyPaced) {
  if (!replyPaced || pacing_ != Pacing::Reply) {
    SendCommand(line);
    if (extraSleepMs > 0) pacer_.Sleep(extraSleepMs);
    return false;
  }
  if (!WriteCommand(line)) return false;
  if (line_.WaitForLineEnd(pacing::kAfterCommandMs + extraSleepMs)) return false;
  // A lost line is no sign of a slow instrument; the next command reports it.
  if (!line_.IsOpen()) return false;
  // The full sleep has passed already: from here on exactly the described pace.
  pacing_ = Pacing::Described;
  if (onReplyMissing_) onReplyMissing_();
  return true;
}

QByteArray CommandChannel::Query(const QByteArray& query) {
  SendExpectingReply(query, 0, true);
  return ReadReply();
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
  // The stop's reply comes as two lines ("OK", then "TEST OFF"): waiting for
  // the first would read half of it, so stopping always takes the sleeps.
  const bool replyPaced = line != kTestOffLine;
  bool missed = SendExpectingReply(line, testQuery ? pacing::kTestQueryExtraMs : 0, replyPaced);
  if (line_.ConfirmsEverySetting()) return;
  QByteArray reply = ReadReply();
  // The instrument pads names; only its first reply is trimmed. When that
  // reply missed its deadline under reply pacing, the one after the resend
  // is the first to arrive, and is trimmed instead: a lost line must not make
  // a name impossible to confirm.
  bool trimReply = query == kNameQuery;
  if (trimReply) reply = TrimText(reply);
  trimReply = trimReply && missed;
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
    missed = SendExpectingReply(line, testQuery ? pacing::kTestQueryRepeatMs : pacing::kRepeatMs, replyPaced);
    reply = ReadReply();
    if (trimReply) reply = TrimText(reply);
    trimReply = trimReply && missed;
  }
}

}  // namespace qvt
