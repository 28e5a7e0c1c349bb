/*
 * Turns the terminal's bytes into command lines and sends back the handlers' replies. OnBytes cuts
 * the lines, LineArrived drops those that come while the instrument is busy, HandleLine runs the
 * registered handlers, and Emit applies the reply faults. Work timed by the line rate or the reply
 * delay waits in due_, which At fills and RunDue empties, with one single-shot timer set for the
 * earliest entry. The late, split and reopen delays use timers of their own. A header must be
 * registered before its command arrives, otherwise the command only queues error -100.
 */
#include "SimInstrument.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <termios.h>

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
  dueTimer_.setSingleShot(true);
  // Qt's default coarse timers may be off by several percent, too much for waits of a few
  // milliseconds.
  dueTimer_.setTimerType(Qt::PreciseTimer);
  connect(&dueTimer_, &QTimer::timeout, this, &SimInstrument::RunDue);
}

qint64 SimInstrument::ByteTimeUs() const {
  if (!options_.lineTime) return 0;
  const speed_t speed = terminal_.LineSpeed();
  // termios speeds are codes, not numbers to calculate with, so they are looked up. A rate missing
  // here gives 0, the same as no line time. At 9600 baud a byte takes 10,000,000 / 9600 = 1041
  // microseconds.
  static const std::pair<speed_t, int> kRates[] = {{B9600, 9600},   {B19200, 19200}, {B38400, 38400},
                                                    {B57600, 57600}, {B115200, 115200}};
  for (const auto& [code, baud] : kRates)
    if (code == speed) return 10'000'000 / baud;  // 8N1: ten bit times a byte
  return 0;
}

// Restarts the timer for whichever action is now the earliest, not necessarily the new one. The
// wait is rounded up to whole milliseconds, so the timer is not set to fire before the action is
// due: 1 microsecond becomes 1 ms, and a time already past becomes 0.
void SimInstrument::At(qint64 dueUs, std::function<void()> action) {
  due_.emplace(dueUs, std::move(action));
  const qint64 waitUs = due_.begin()->first - NowUs();
  dueTimer_.start(static_cast<int>(std::max<qint64>(0, (waitUs + 999) / 1000)));
}

void SimInstrument::RunDue() {
  while (!due_.empty() && due_.begin()->first <= NowUs()) {
    // Taken out of the map before it runs, because the action may add entries through At or clear
    // the whole map through HangUpAndReopen.
    auto action = std::move(due_.begin()->second);
    due_.erase(due_.begin());
    action();
  }
  if (!due_.empty()) {
    const qint64 waitUs = due_.begin()->first - NowUs();
    dueTimer_.start(static_cast<int>(std::max<qint64>(0, (waitUs + 999) / 1000)));
  }
}

void SimInstrument::Transmit(const QByteArray& bytes, qint64 earliestUs) {
  const qint64 byteUs = ByteTimeUs();
  if (byteUs == 0 && earliestUs <= NowUs()) {
    terminal_.Write(bytes);
    return;
  }
  // Starts when the reply is due and the previous block has left, whichever is later. The block is
  // written in one piece when its last byte would be through: 38 bytes at 9600 baud arrive 38 *
  // 1041 = 39,558 microseconds after the start.
  const qint64 start = std::max({earliestUs, sendingUntilUs_, NowUs()});
  sendingUntilUs_ = start + byteUs * bytes.size();
  At(sendingUntilUs_, [this, bytes] { terminal_.Write(bytes); });
}

// Upper case to match what ParseSimCommand delivers. Registering a header again replaces its
// handler.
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
  // With --line-time the bytes took their time on the wire: a line counts
  // as arrived when its last byte would have.
  const qint64 byteUs = ByteTimeUs();
  qint64 arrivedUs = 0;
  if (byteUs > 0) {
    // Bytes queue behind those still on the wire, so a new block adds its time to the earlier end.
    // Lines completed by the same block share one arrival time, and due_ keeps them in order.
    receivingUntilUs_ = std::max(receivingUntilUs_, NowUs()) + byteUs * bytes.size();
    arrivedUs = receivingUntilUs_;
  }
  pending_ += bytes;
  // A line that never ends must not grow without bound.
  constexpr qsizetype kMaxLine = 64 * 1024;
  for (;;) {
    const qsizetype end = pending_.indexOf('\n');
    if (end < 0) break;
    QByteArray line = pending_.left(end);
    pending_.remove(0, end + 1);
    if (line.endsWith('\r')) line.chop(1);
    if (arrivedUs > 0) {
      At(arrivedUs, [this, line] {
        if (terminal_.IsOpen()) LineArrived(line);
      });
      continue;
    }
    LineArrived(line);
    // The line just handled may have triggered the hang-up fault; what is left in the buffer then
    // belongs to the closed connection.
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

void SimInstrument::LineArrived(const QByteArray& line) {
  // A slow instrument still busy with the previous line loses this one.
  const int busyMs = options_.FaultNumber(QStringLiteral("busy"), 0);
  const qint64 now = NowUs();
  if (busyMs > 0 && lastAcceptedUs_ >= 0 && now - lastAcceptedUs_ < busyMs * 1000LL) {
    LogLine(line);
    return;
  }
  lastAcceptedUs_ = now;
  HandleLine(line);
}

void SimInstrument::HandleLine(const QByteArray& line) {
  LogLine(line);
  ++linesReceived_;
  QByteArray replies;
  for (const QByteArray& part : line.split(';')) {
    if (part.trimmed().isEmpty()) continue;
    const SimCommand command = ParseSimCommand(part);
    // A handler registered with "?" is preferred for a query; failing that, the plain header's
    // handler gets it and can tell by isQuery. A setting sent to a header registered only with "?"
    // is an unknown command.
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
  // All replies of a line go out as one block, so the faults in Emit count and disturb them
  // together.
  if (!replies.isEmpty()) Emit(replies);

  const int hangupAfter = options_.FaultNumber(QStringLiteral("hangup"), 0);
  if (hangupAfter > 0 && !hangupDone_ && linesReceived_ >= hangupAfter) HangUpAndReopen();
}

// Happens once per run. Clearing due_ discards replies and received lines still waiting for their
// time, so they do not turn up on the reopened terminal.
void SimInstrument::HangUpAndReopen() {
  hangupDone_ = true;
  due_.clear();
  dueTimer_.stop();
  terminal_.HangUp();
  // The line comes back (as a re-plugged adapter would) so a reconnect works.
  QTimer::singleShot(kReopenAfterHangUpMs, this, [this] { terminal_.Open(); });
}

// Passes by Emit: the silent fault applies, but the garbage, late, split and reply faults do not,
// and the line is not counted as a reply.
void SimInstrument::SendSpontaneous(const QByteArray& line) {
  if (options_.FindFault(QStringLiteral("silent"))) return;
  Transmit(line + "\r\n", NowUs());
}

void SimInstrument::Emit(QByteArray bytes) {
  if (options_.FindFault(QStringLiteral("silent"))) return;
  ++repliesSent_;
  const int garbageEvery = options_.FaultNumber(QStringLiteral("garbage"), 0);
  // With garbage:3, the third, sixth, ninth and so on are spoiled. ASCII characters become one of
  // "#" to ")", so "A" (65, remainder 2) turns into "%". CR and LF stay, so the receiver still
  // sees complete lines.
  if (garbageEvery > 0 && repliesSent_ % garbageEvery == 0) {
    for (char& c : bytes) {
      if (c != '\r' && c != '\n') c = static_cast<char>('#' + (c % 7));
    }
  }
  // The fallback of -1 tells an absent fault from a delay of 0. Late wins over split, and both
  // replace the normal path through Transmit with its line time and reply delay.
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
    // The instrument's processing time, counted from the line's arrival.
    const int replyMs = std::max(0, options_.FaultNumber(QStringLiteral("reply"), 0));
    Transmit(bytes, NowUs() + replyMs * 1000LL);
  }
}

}  // namespace qvtsim
