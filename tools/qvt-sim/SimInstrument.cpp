#include "SimInstrument.h"

#include <QDateTime>
#include <QTimer>

namespace qvtsim {

namespace {
constexpr int kReopenAfterHangUpMs = 300;
}

SimInstrument::SimInstrument(SimOptions options, PseudoTerminal& terminal, QObject* parent)
    : QObject(parent), options_(std::move(options)), terminal_(terminal) {
  clock_.start();
  if (!options_.logPath.isEmpty()) {
    log_.setFileName(options_.logPath);
    log_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
  }
  connect(&terminal_, &PseudoTerminal::BytesReceived, this, &SimInstrument::OnBytes);
}

void SimInstrument::Register(const QByteArray& header, Handler handler) {
  handlers_.insert(header.toUpper(), std::move(handler));
}

void SimInstrument::AddLineObserver(std::function<void(const QByteArray&)> observer) {
  observers_.push_back(std::move(observer));
}

void SimInstrument::PushError(int code) { errors_.push_back(code); }

int SimInstrument::PopError() {
  if (errors_.empty()) return 0;
  const int code = errors_.front();
  errors_.pop_front();
  return code;
}

void SimInstrument::OnBytes(const QByteArray& bytes) {
  pending_ += bytes;
  // A line that never ends must not grow without bound.
  constexpr qsizetype kMaxLine = 64 * 1024;
  for (;;) {
    const qsizetype end = pending_.indexOf('\n');
    if (end < 0) break;
    QByteArray line = pending_.left(end);
    pending_.remove(0, end + 1);
    if (line.endsWith('\r')) line.chop(1);
    HandleLine(line);
    if (!terminal_.IsOpen()) {
      pending_.clear();
      return;
    }
  }
  if (pending_.size() > kMaxLine) pending_.clear();
}

void SimInstrument::LogLine(const QByteArray& line) {
  if (!log_.isOpen()) return;
  const QByteArray stamp = QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1();
  log_.write(stamp + '\t' + line + '\n');
  log_.flush();
}

void SimInstrument::HandleLine(const QByteArray& line) {
  LogLine(line);
  ++linesReceived_;
  QByteArray replies;
  for (const QByteArray& part : line.split(';')) {
    if (part.trimmed().isEmpty()) continue;
    const SimCommand command = ParseSimCommand(part);
    const QByteArray key = command.header + (command.isQuery ? "?" : "");
    auto handler = handlers_.find(key);
    if (handler == handlers_.end()) handler = handlers_.find(command.header);
    if (handler == handlers_.end()) {
      PushError(-100);  // command error, as SCPI instruments report it
      continue;
    }
    const SimReply reply = (*handler)(command);
    if (reply) replies += *reply + "\r\n";
  }
  for (const auto& observer : observers_) observer(line);
  if (!replies.isEmpty()) Emit(replies);

  const int hangupAfter = options_.FaultNumber(QStringLiteral("hangup"), 0);
  if (hangupAfter > 0 && !hangupDone_ && linesReceived_ >= hangupAfter) HangUpAndReopen();
}

void SimInstrument::HangUpAndReopen() {
  hangupDone_ = true;
  terminal_.HangUp();
  // The line comes back (as a re-plugged adapter would) so a reconnect works.
  QTimer::singleShot(kReopenAfterHangUpMs, this, [this] { terminal_.Open(); });
}

void SimInstrument::SendSpontaneous(const QByteArray& line) {
  if (options_.FindFault(QStringLiteral("silent"))) return;
  terminal_.Write(line + "\r\n");
}

void SimInstrument::Emit(QByteArray bytes) {
  if (options_.FindFault(QStringLiteral("silent"))) return;
  ++repliesSent_;
  const int garbageEvery = options_.FaultNumber(QStringLiteral("garbage"), 0);
  if (garbageEvery > 0 && repliesSent_ % garbageEvery == 0) {
    for (char& c : bytes) {
      if (c != '\r' && c != '\n') c = static_cast<char>('#' + (c % 7));
    }
  }
  const int lateMs = options_.FaultNumber(QStringLiteral("late"), -1);
  const int splitMs = options_.FaultNumber(QStringLiteral("split"), -1);
  if (lateMs >= 0) {
    QTimer::singleShot(lateMs, this, [this, bytes] { terminal_.Write(bytes); });
  } else if (splitMs >= 0) {
    const qsizetype half = bytes.size() / 2;
    terminal_.Write(bytes.left(half));
    const QByteArray rest = bytes.mid(half);
    QTimer::singleShot(splitMs, this, [this, rest] { terminal_.Write(rest); });
  } else {
    terminal_.Write(bytes);
  }
}

}  // namespace qvtsim
