#pragma once
// The serial line over the Win32 communications API. An overlapped
// WaitCommEvent for EV_RXCHAR is always pending; its event wakes the GUI
// thread through a QWinEventNotifier, so nothing polls. Reads return at once
// with what has arrived. The reply wait blocks on that same event, with the
// deadline as the wait's timeout.

#include "link/SerialLine.h"

#include <memory>

namespace qvt {

class Win32SerialLine final : public SerialLine {
  Q_OBJECT
 public:
  explicit Win32SerialLine(QObject* parent = nullptr);
  ~Win32SerialLine() override;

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

  // "COM12" -> "\\.\COM12": the only form that reaches COM10 and above.
  static QString SystemPath(const QString& deviceName);

 private:
  struct Port;
  void OnCharactersArrived();
  // Reads everything that has arrived; false when the line is gone.
  bool CollectReads();
  // CollectReads outside the event loop's wake-up; false when the line went.
  bool CollectReadsNow();
  void DropLine(const QString& why);

  std::unique_ptr<Port> port_;
  QString deviceName_;
  QString errorText_;
  QByteArray received_;
  int baud_ = 115200;
  bool inSynchronousRead_ = false;
};

}  // namespace qvt
