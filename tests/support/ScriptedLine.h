#pragma once
// An in-process instrument for channel tests: records every write and answers
// from a script. Replies become readable at the next ReadAvailable.

#include "link/SerialLine.h"

#include <QByteArrayList>
#include <QHash>

#include <deque>
#include <functional>
#include <vector>

namespace qvt::test {

class ScriptedLine final : public SerialLine {
  Q_OBJECT
 public:
  bool IsOpen() const override { return open; }
  bool Open(const QString& deviceName) override;
  void Close() override { open = false; }
  void SetBaudRate(int baud) override { baudRate = baud; }
  void RaiseDtrRts() override {}
  QByteArray ReadAvailable() override;
  bool Write(const QByteArray& bytes) override;
  // The scripted instrument answers at once: a reply that is not queued
  // when the wait begins never comes, and the wait ends at its deadline.
  bool CanWaitForLineEnd() const override { return canWait; }
  bool WaitForLineEnd(int timeoutMs) override;
  QString ErrorText() const override { return openError; }
  QString DeviceName() const override { return device; }

  // Each written line (without its "\n") is passed to the responder; what it
  // returns is queued as pieces, one piece per later ReadAvailable call.
  std::function<QByteArrayList(const QByteArray& line)> responder;
  // Replies by exact line, used when no responder is set.
  QHash<QByteArray, QByteArray> replies;
  // Text that is already waiting before anything is written.
  void Inject(const QByteArray& bytes) { pieces.push_back(bytes); }

  QByteArrayList written;  // every line written, without "\n"
  bool open = true;
  QString openError;
  QString device;
  int baudRate = 0;
  bool canWait = true;
  std::vector<int> waits;  // the deadline of every wait for a reply, in ms
  std::deque<QByteArray> pieces;
};

}  // namespace qvt::test
