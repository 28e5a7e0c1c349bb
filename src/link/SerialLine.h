#pragma once
// The port operations the command channel relies on. QtSerialLine is the real
// one; tests use a scripted in-process instrument.

#include <QByteArray>
#include <QObject>
#include <QString>

namespace qvt {

class SerialLine : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~SerialLine() override = default;

  virtual bool IsOpen() const = 0;
  // Opens the device at the rate last set; on failure ErrorText() says why.
  virtual bool Open(const QString& deviceName) = 0;
  virtual void Close() = 0;
  virtual void SetBaudRate(int baud) = 0;
  virtual void RaiseDtrRts() = 0;
  // Everything received and not yet read; never waits.
  virtual QByteArray ReadAvailable() = 0;
  virtual bool Write(const QByteArray& bytes) = 0;
  // Blocks until the input not yet read holds a line end or timeoutMs have
  // passed, without reading it: the next ReadAvailable gets it all. Nothing
  // else runs meanwhile, as during a fixed sleep. False at the deadline and
  // on a lost line. A line that cannot wait says so, and is paced by the
  // fixed sleeps only.
  virtual bool CanWaitForLineEnd() const { return false; }
  virtual bool WaitForLineEnd(int timeoutMs) {
    Q_UNUSED(timeoutMs);
    return false;
  }
  virtual QString ErrorText() const = 0;
  virtual QString DeviceName() const = 0;
  // A line that only records what would be written (a dry run) confirms every
  // setting as it is sent: no instrument answers, and the chain of commands
  // goes on as for one that took each value.
  virtual bool ConfirmsEverySetting() const { return false; }

 signals:
  // Raised on the GUI thread when characters wait outside a synchronous read.
  void CharactersReceived(int count);
  // The line went away (other end closed, adapter unplugged); the port is closed.
  void LineLost();
};

}  // namespace qvt
