#pragma once
// A serial line that passes everything through to another one and lets a
// listener see each write, each read, and the line opening and closing. The
// main window puts it between the port and the command channel, so that the
// high-voltage indicator hears all traffic without any sender's help.

#include "link/ForwardingSerialLine.h"

#include <functional>

namespace qvt {

struct LineListener {
  std::function<void(const QByteArray&)> written;
  std::function<void(const QByteArray&)> received;
  std::function<void()> opened;
  std::function<void()> closed;
};

class TappedSerialLine final : public ForwardingSerialLine {
  Q_OBJECT
 public:
  explicit TappedSerialLine(SerialLine& inner, QObject* parent = nullptr);

  void SetListener(LineListener listener) { listener_ = std::move(listener); }
  // A second listener, heard after the first (the line's verified-procedure mark).
  void SetWatcher(LineListener watcher) { watcher_ = std::move(watcher); }
  SerialLine& Inner() { return inner_; }

  bool Open(const QString& deviceName) override;
  void Close() override;
  QByteArray ReadAvailable() override;
  bool Write(const QByteArray& bytes) override;

 private:
  void InnerLineLost() override;

  LineListener listener_;
  LineListener watcher_;
};

}  // namespace qvt
