#pragma once
// The serial line as the instrument session hands it to the command channel.
// Every write of "FUNC:TEST ON", whatever path sends it, is preceded by the
// port's durable mark "the output may be on" (written and synced first), and
// the mark goes only when the instrument itself says the test has ended
// ("OK" after the start, or "TEST OFF" to a query). A program that dies, or
// loses its line, leaves the mark behind; the next connection to the port,
// of either program, finds it and stops the test before anything else.

#include "link/HighVoltageTracker.h"
#include "link/PortLock.h"
#include "link/SerialLine.h"

namespace qvt {

class OutputMarkedLine final : public SerialLine {
  Q_OBJECT
 public:
  OutputMarkedLine(SerialLine& inner, PortLock& lock, QObject* parent = nullptr);

  // A mark was found on connecting: only the instrument's "TEST OFF" clears
  // it now, an "OK" left over from the earlier connection does not.
  void AssumeOutputUnknown();
  HighVoltage Output() const { return tracker_.State(); }

  bool IsOpen() const override { return inner_.IsOpen(); }
  bool Open(const QString& deviceName) override;
  void Close() override;
  void SetBaudRate(int baud) override { inner_.SetBaudRate(baud); }
  void RaiseDtrRts() override { inner_.RaiseDtrRts(); }
  QByteArray ReadAvailable() override;
  bool Write(const QByteArray& bytes) override;
  // Waiting reads nothing: what arrives still passes ReadAvailable, and the mark follows it there.
  bool CanWaitForLineEnd() const override { return inner_.CanWaitForLineEnd(); }
  bool WaitForLineEnd(int timeoutMs) override { return inner_.WaitForLineEnd(timeoutMs); }
  QString ErrorText() const override { return inner_.ErrorText(); }
  QString DeviceName() const override { return inner_.DeviceName(); }
  bool ConfirmsEverySetting() const override { return inner_.ConfirmsEverySetting(); }

 private:
  void Follow(HighVoltage state);

  SerialLine& inner_;
  PortLock& lock_;
  HighVoltageTracker tracker_;
};

}  // namespace qvt
