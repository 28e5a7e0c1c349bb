#pragma once
// A serial line that passes everything through to another one and lets a
// listener see each write, each read, and the line opening and closing. The
// main window puts it between the port and the command channel, so that the
// high-voltage indicator hears all traffic without any sender's help.

#include "link/SerialLine.h"

#include <functional>

namespace qvt {

struct LineListener {
  std::function<void(const QByteArray&)> written;
  std::function<void(const QByteArray&)> received;
  std::function<void()> opened;
  std::function<void()> closed;
};

class TappedSerialLine final : public SerialLine {
  Q_OBJECT
 public:
  explicit TappedSerialLine(SerialLine& inner, QObject* parent = nullptr);

  void SetListener(LineListener listener) { listener_ = std::move(listener); }
  SerialLine& Inner() { return inner_; }

  bool IsOpen() const override { return inner_.IsOpen(); }
  bool Open(const QString& deviceName) override;
  void Close() override;
  void SetBaudRate(int baud) override { inner_.SetBaudRate(baud); }
  void RaiseDtrRts() override { inner_.RaiseDtrRts(); }
  QByteArray ReadAvailable() override;
  bool Write(const QByteArray& bytes) override;
  bool CanWaitForLineEnd() const override { return inner_.CanWaitForLineEnd(); }
  bool WaitForLineEnd(int timeoutMs) override { return inner_.WaitForLineEnd(timeoutMs); }
  QString ErrorText() const override { return inner_.ErrorText(); }
  QString DeviceName() const override { return inner_.DeviceName(); }

 private:
  SerialLine& inner_;
  LineListener listener_;
};

}  // namespace qvt
