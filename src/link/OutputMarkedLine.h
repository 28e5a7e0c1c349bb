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
#include "link/ForwardingSerialLine.h"

namespace qvt {

class OutputMarkedLine final : public ForwardingSerialLine {
  Q_OBJECT
 public:
  OutputMarkedLine(SerialLine& inner, PortLock& lock, QObject* parent = nullptr);

  // A mark was found on connecting: only the instrument's "TEST OFF" clears
  // it now, an "OK" left over from the earlier connection does not.
  void AssumeOutputUnknown();
  HighVoltage Output() const { return tracker_.State(); }

  bool Open(const QString& deviceName) override;
  void Close() override;
  QByteArray ReadAvailable() override;
  bool Write(const QByteArray& bytes) override;

 private:
  // Waiting for a reply (passed on) reads nothing: what arrives still passes
  // ReadAvailable, and the mark follows it there.
  void InnerLineLost() override;
  void Follow(HighVoltage state);

  PortLock& lock_;
  HighVoltageTracker tracker_;
};

}  // namespace qvt
