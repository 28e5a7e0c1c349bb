#include "link/HighVoltageTracker.h"

#include <QByteArrayList>

namespace qvt {

namespace {
const QByteArray kTestOn = QByteArrayLiteral("FUNC:TEST ON");
const QByteArray kEndOfTest = QByteArrayLiteral("OK");
const QByteArray kTestOnReply = QByteArrayLiteral("TEST ON");
const QByteArray kTestOffReply = QByteArrayLiteral("TEST OFF");
// No reply is longer; a stream without line ends must not grow without bound.
constexpr qsizetype kMaxPendingText = 4096;
}  // namespace

void HighVoltageTracker::Set(HighVoltage state) {
  if (state == state_) return;
  state_ = state;
  if (onChange_) onChange_(state_);
}

void HighVoltageTracker::CommandWritten(const QByteArray& bytes) {
  for (const QByteArray& part : bytes.split(';')) {
    QByteArray command = part.trimmed();
    if (command.startsWith(':')) command.remove(0, 1);
    // A start that the instrument never confirms may still have started.
    if (command.toUpper() == kTestOn) Set(HighVoltage::On);
  }
}

void HighVoltageTracker::TextReceived(const QByteArray& bytes) {
  pending_ += bytes;
  qsizetype end;
  while ((end = pending_.indexOf('\n')) >= 0) {
    const QByteArray line = pending_.left(end).trimmed();
    pending_.remove(0, end + 1);
    LineReceived(line);
  }
  if (pending_.size() > kMaxPendingText) pending_.clear();
}

void HighVoltageTracker::LineReceived(const QByteArray& line) {
  // An "OK" after the line came back may be left over from the lost
  // connection; only the answer to a query says what the output is now.
  if (line == kTestOffReply || (line == kEndOfTest && state_ == HighVoltage::On)) {
    Set(HighVoltage::Off);
  } else if (line == kTestOnReply) {
    Set(HighVoltage::On);
  }
}

void HighVoltageTracker::LineClosed() {
  pending_.clear();
  if (state_ == HighVoltage::On) Set(HighVoltage::Unknown);
}

void HighVoltageTracker::LineOpened() { pending_.clear(); }

void HighVoltageTracker::AssumeUnknown() {
  pending_.clear();
  Set(HighVoltage::Unknown);
}

}  // namespace qvt
