#pragma once
// A serial line that stands between another one and its user and passes
// every operation on. Lines that follow or mark the traffic derive from it and
// override only what they watch, so a new operation of SerialLine reaches the
// real port through all of them without each having to learn it.

#include "link/SerialLine.h"

namespace qvt {

class ForwardingSerialLine : public SerialLine {
  Q_OBJECT
 public:
  explicit ForwardingSerialLine(SerialLine& inner, QObject* parent = nullptr) : SerialLine(parent), inner_(inner) {
    connect(&inner_, &SerialLine::CharactersReceived, this, &SerialLine::CharactersReceived);
    connect(&inner_, &SerialLine::LineLost, this, [this] { InnerLineLost(); });
  }

  bool IsOpen() const override { return inner_.IsOpen(); }
  bool Open(const QString& deviceName) override { return inner_.Open(deviceName); }
  void Close() override { inner_.Close(); }
  void SetBaudRate(int baud) override { inner_.SetBaudRate(baud); }
  void RaiseDtrRts() override { inner_.RaiseDtrRts(); }
  QByteArray ReadAvailable() override { return inner_.ReadAvailable(); }
  bool Write(const QByteArray& bytes) override { return inner_.Write(bytes); }
  bool CanWaitForLineEnd() const override { return inner_.CanWaitForLineEnd(); }
  bool WaitForLineEnd(int timeoutMs) override { return inner_.WaitForLineEnd(timeoutMs); }
  QString ErrorText() const override { return inner_.ErrorText(); }
  QString DeviceName() const override { return inner_.DeviceName(); }
  bool ConfirmsEverySetting() const override { return inner_.ConfirmsEverySetting(); }

 protected:
  // The inner line went away; passed on as LineLost.
  virtual void InnerLineLost() { emit LineLost(); }

  SerialLine& inner_;
};

}  // namespace qvt
