/*
 * Runs one QSerialPort both by events and by blocking calls. Port signals enter through
 * OnReadyRead and OnError, while Write and the read and wait methods drive the same port directly.
 * Losses found on either path end in DropLine, which closes the port before it emits LineLost.
 */
#pragma once
#include "link/SerialLine.h"

#include <QSerialPort>

namespace qvt {

class QtSerialLine final : public SerialLine {
  Q_OBJECT
 public:
  explicit QtSerialLine(QObject* parent = nullptr);
  ~QtSerialLine() override;

  bool IsOpen() const override;
  bool Open(const QString& deviceName) override;
  void Close() override;
  void SetBaudRate(int baud) override;
  void RaiseDtrRts() override;
  QByteArray ReadAvailable() override;
  bool Write(const QByteArray& bytes) override;
  bool CanWaitForLineEnd() const override { return true; }
  bool WaitForLineEnd(int timeoutMs) override;
  QString ErrorText() const override;
  QString DeviceName() const override;

 private:
  void OnReadyRead();
  void PullFromDevice();
  bool HoldsLineEnd();
  // Blocks until the handle has input or a hang-up, or the time is up.
  void WaitForHandle(int timeoutMs);
  void OnError(QSerialPort::SerialPortError error);
  bool HandleShowsHangUp() const;
  void DropLine();

  QSerialPort port_;
  QString errorText_;
  QByteArray readBeforeLoss_;
  // Outlives Close, so a rate set while the port is closed takes effect at the next Open.
  int baud_ = 115200;
  bool inSynchronousRead_ = false;
};

}  // namespace qvt
