#pragma once
// An in-process instrument for channel tests: records every write and answers
// from a script. Replies become readable at the next ReadAvailable.

#include "link/SerialLine.h"

#include <QByteArrayList>
#include <QHash>

#include <deque>
#include <functional>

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
  std::deque<QByteArray> pieces;
};

}  // namespace qvt::test
