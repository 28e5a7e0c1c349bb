#include "link/QtSerialLine.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <utility>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace qvt {

QtSerialLine::QtSerialLine(QObject* parent) : SerialLine(parent) {
  connect(&port_, &QSerialPort::readyRead, this, &QtSerialLine::OnReadyRead);
  connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialLine::OnError);
}

QtSerialLine::~QtSerialLine() { port_.close(); }

bool QtSerialLine::IsOpen() const { return port_.isOpen(); }

bool QtSerialLine::Open(const QString& deviceName) {
  errorText_.clear();
  readBeforeLoss_.clear();
  port_.setPortName(deviceName);
  port_.setBaudRate(baud_);
  port_.setDataBits(QSerialPort::Data8);
  port_.setParity(QSerialPort::NoParity);
  port_.setStopBits(QSerialPort::OneStop);
  port_.setFlowControl(QSerialPort::NoFlowControl);
  if (!port_.open(QIODevice::ReadWrite)) {
    errorText_ = port_.errorString();
    if (errorText_.isEmpty()) errorText_ = tr("Cannot open %1").arg(deviceName);
    return false;
  }
  return true;
}

void QtSerialLine::Close() {
  if (port_.isOpen()) port_.close();
}

void QtSerialLine::SetBaudRate(int baud) {
  baud_ = baud;
  if (port_.isOpen()) port_.setBaudRate(baud);
}

void QtSerialLine::RaiseDtrRts() {
  if (!port_.isOpen()) return;
  // Pseudo-terminals refuse the modem-control ioctls; that is no failure to open.
  port_.setDataTerminalReady(true);
  port_.setRequestToSend(true);
  port_.clearError();
}

// readAll() never reads the device by itself after a blocking sleep;
// waitForReadyRead(0) pulls what the kernel holds. Its readyRead must not
// reach the asynchronous receive handler in the middle of an exchange.
void QtSerialLine::PullFromDevice() {
  inSynchronousRead_ = true;
  while (port_.isOpen() && port_.waitForReadyRead(0)) {
  }
  inSynchronousRead_ = false;
}

QByteArray QtSerialLine::ReadAvailable() {
  if (!port_.isOpen()) return {};
  PullFromDevice();
  QByteArray received = std::exchange(readBeforeLoss_, {});
  if (port_.isOpen()) received += port_.readAll();
  return received;
}

bool QtSerialLine::Write(const QByteArray& bytes) {
  if (!port_.isOpen()) return false;
  if (port_.write(bytes) != bytes.size()) {
    DropLine();
    return false;
  }
  // write() only queues; the bytes must leave before the pacing sleep.
  while (port_.isOpen() && port_.bytesToWrite() > 0) {
    if (!port_.waitForBytesWritten(1000)) {
      if (HandleShowsHangUp() || port_.error() == QSerialPort::ResourceError) DropLine();
      return false;
    }
  }
  if (port_.isOpen() && HandleShowsHangUp()) {
    DropLine();
    return false;
  }
  return port_.isOpen();
}

bool QtSerialLine::HoldsLineEnd() {
  return readBeforeLoss_.contains('\n') || (port_.isOpen() && port_.canReadLine());
}

bool QtSerialLine::WaitForLineEnd(int timeoutMs) {
  const QDeadlineTimer deadline(std::max(timeoutMs, 0));
  for (;;) {
    if (port_.isOpen()) PullFromDevice();
    if (HoldsLineEnd()) return true;
    if (!port_.isOpen() || deadline.hasExpired()) return false;
    WaitForHandle(static_cast<int>(deadline.remainingTime()));
  }
}

void QtSerialLine::WaitForHandle(int timeoutMs) {
#ifdef Q_OS_UNIX
  // The kernel wakes us: no polling loop, and a hang-up ends the wait at once.
  pollfd probe{static_cast<int>(port_.handle()), POLLIN, 0};
  if (probe.fd < 0) return;
  if (::poll(&probe, 1, timeoutMs) > 0 && (probe.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    PullFromDevice();  // what came before the hang-up is still the instrument's
    DropLine();
  }
#else
  inSynchronousRead_ = true;
  port_.waitForReadyRead(timeoutMs);
  inSynchronousRead_ = false;
#endif
}

QString QtSerialLine::ErrorText() const { return errorText_; }

QString QtSerialLine::DeviceName() const { return port_.portName(); }

void QtSerialLine::OnReadyRead() {
  if (inSynchronousRead_) return;
  const qint64 waiting = port_.bytesAvailable();
  if (waiting > 0) emit CharactersReceived(static_cast<int>(waiting));
}

void QtSerialLine::OnError(QSerialPort::SerialPortError error) {
  switch (error) {
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:               // every empty poll
    case QSerialPort::UnsupportedOperationError:  // DTR/RTS on a pseudo-terminal
      return;
    case QSerialPort::ResourceError:
      DropLine();
      return;
    default:
      // Qt reports stale errno texts on reads that return nothing; only a
      // handle that really shows a hang-up counts as a lost line.
      if (port_.isOpen() && HandleShowsHangUp()) DropLine();
      return;
  }
}

bool QtSerialLine::HandleShowsHangUp() const {
#ifdef Q_OS_UNIX
  const auto fd = port_.handle();
  if (fd < 0) return false;
  pollfd probe{static_cast<int>(fd), POLLIN, 0};
  if (::poll(&probe, 1, 0) <= 0) return false;
  return (probe.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
  return false;
#endif
}

void QtSerialLine::DropLine() {
  if (!port_.isOpen()) return;
  errorText_ = port_.errorString();
  // What arrived before the hang-up is still the instrument's last word.
  readBeforeLoss_ += port_.readAll();
  port_.close();
  emit LineLost();
}

}  // namespace qvt
