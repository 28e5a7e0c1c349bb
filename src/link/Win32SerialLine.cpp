#include "link/Win32SerialLine.h"

#include <QWinEventNotifier>

#include <utility>

#include <windows.h>

namespace qvt {

namespace {

constexpr DWORD kReadChunk = 4096;
// A pending read returns at the first character; without one it ends after
// this long and is started again, which costs nothing.
constexpr DWORD kIdleReadMs = 60000;
constexpr DWORD kWriteTimeoutMs = 2000;

QString LastErrorText() { return qt_error_string(int(GetLastError())); }

}  // namespace

struct Win32SerialLine::Port {
  HANDLE handle = INVALID_HANDLE_VALUE;
  HANDLE readEvent = nullptr;
  HANDLE writeEvent = nullptr;
  OVERLAPPED readOverlapped{};
  char readBuffer[kReadChunk]{};
  bool readPending = false;
  std::unique_ptr<QWinEventNotifier> readNotifier;

  ~Port() {
    readNotifier.reset();
    if (handle != INVALID_HANDLE_VALUE) {
      if (readPending) {
        CancelIoEx(handle, &readOverlapped);
        DWORD ignored = 0;
        // The buffer must not be written after it is gone.
        GetOverlappedResult(handle, &readOverlapped, &ignored, TRUE);
      }
      CloseHandle(handle);
    }
    if (readEvent) CloseHandle(readEvent);
    if (writeEvent) CloseHandle(writeEvent);
  }
};

Win32SerialLine::Win32SerialLine(QObject* parent) : SerialLine(parent) {}

Win32SerialLine::~Win32SerialLine() = default;

QString Win32SerialLine::SystemPath(const QString& deviceName) {
  if (deviceName.startsWith(QLatin1String("\\\\"))) return deviceName;
  return QStringLiteral("\\\\.\\") + deviceName;
}

bool Win32SerialLine::IsOpen() const { return port_ != nullptr; }

bool Win32SerialLine::Open(const QString& deviceName) {
  Close();
  errorText_.clear();
  received_.clear();
  deviceName_ = deviceName;
  auto port = std::make_unique<Port>();
  const std::wstring path = SystemPath(deviceName).toStdWString();
  port->handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
  if (port->handle == INVALID_HANDLE_VALUE) {
    errorText_ = tr("Cannot open %1: %2").arg(deviceName, LastErrorText());
    return false;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(port->handle, &dcb)) {
    errorText_ = tr("%1 is no serial port: %2").arg(deviceName, LastErrorText());
    return false;
  }
  dcb.BaudRate = DWORD(baud_);
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  if (!SetCommState(port->handle, &dcb)) {
    errorText_ = tr("Cannot set up %1: %2").arg(deviceName, LastErrorText());
    return false;
  }
  // MAXDWORD, MAXDWORD and a constant: a read returns at once with what has
  // arrived, or at the first character, or after the constant.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = kIdleReadMs;
  timeouts.WriteTotalTimeoutConstant = kWriteTimeoutMs;
  if (!SetCommTimeouts(port->handle, &timeouts)) {
    errorText_ = tr("Cannot set up %1: %2").arg(deviceName, LastErrorText());
    return false;
  }
  port->readEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  port->writeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!port->readEvent || !port->writeEvent) {
    errorText_ = tr("Cannot open %1: %2").arg(deviceName, LastErrorText());
    return false;
  }
  port->readNotifier = std::make_unique<QWinEventNotifier>(port->readEvent);
  connect(port->readNotifier.get(), &QWinEventNotifier::activated, this, &Win32SerialLine::OnReadDone);
  port_ = std::move(port);
  if (!CollectReads()) {
    errorText_ = tr("Cannot read from %1: %2").arg(deviceName, LastErrorText());
    port_.reset();
    return false;
  }
  return true;
}

void Win32SerialLine::Close() { port_.reset(); }

void Win32SerialLine::SetBaudRate(int baud) {
  baud_ = baud;
  if (!port_) return;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (GetCommState(port_->handle, &dcb)) {
    dcb.BaudRate = DWORD(baud);
    SetCommState(port_->handle, &dcb);
  }
}

void Win32SerialLine::RaiseDtrRts() {
  if (!port_) return;
  // Some drivers (and emulated ports) refuse modem control; that is no
  // failure to open.
  EscapeCommFunction(port_->handle, SETDTR);
  EscapeCommFunction(port_->handle, SETRTS);
}

bool Win32SerialLine::CollectReads() {
  Port& port = *port_;
  for (;;) {
    DWORD got = 0;
    if (port.readPending) {
      if (!GetOverlappedResult(port.handle, &port.readOverlapped, &got, FALSE)) {
        if (GetLastError() == ERROR_IO_INCOMPLETE) return true;
        port.readPending = false;
        return false;
      }
      port.readPending = false;
      received_.append(port.readBuffer, qsizetype(got));
    }
    port.readOverlapped = OVERLAPPED{};
    port.readOverlapped.hEvent = port.readEvent;
    got = 0;
    if (ReadFile(port.handle, port.readBuffer, kReadChunk, &got, &port.readOverlapped)) {
      // Finished at once: keep reading while characters come, but an empty
      // answer means nothing waits, and the next read may be left pending.
      received_.append(port.readBuffer, qsizetype(got));
      if (got == 0) {
        port.readOverlapped = OVERLAPPED{};
        port.readOverlapped.hEvent = port.readEvent;
        if (ReadFile(port.handle, port.readBuffer, kReadChunk, &got, &port.readOverlapped)) {
          received_.append(port.readBuffer, qsizetype(got));
          // This driver answers every read at once: the notifier would
          // fire for ever, so leave the collecting to ReadAvailable().
          ResetEvent(port.readEvent);
          return true;
        }
      } else {
        continue;
      }
    }
    if (GetLastError() != ERROR_IO_PENDING) return false;
    port.readPending = true;
    return true;
  }
}

void Win32SerialLine::OnReadDone() {
  if (!port_) return;
  if (!CollectReads()) {
    DropLine(LastErrorText());
    return;
  }
  if (!inSynchronousRead_ && !received_.isEmpty()) emit CharactersReceived(int(received_.size()));
}

QByteArray Win32SerialLine::ReadAvailable() {
  if (port_) {
    inSynchronousRead_ = true;
    const bool alive = CollectReads();
    inSynchronousRead_ = false;
    // What arrived before the line went is still the instrument's last word.
    if (!alive) {
      QByteArray last = std::exchange(received_, {});
      DropLine(LastErrorText());
      return last;
    }
  }
  return std::exchange(received_, {});
}

bool Win32SerialLine::Write(const QByteArray& bytes) {
  if (!port_) return false;
  OVERLAPPED overlapped{};
  overlapped.hEvent = port_->writeEvent;
  DWORD written = 0;
  BOOL done = WriteFile(port_->handle, bytes.constData(), DWORD(bytes.size()), &written, &overlapped);
  if (!done && GetLastError() == ERROR_IO_PENDING)
    done = GetOverlappedResult(port_->handle, &overlapped, &written, TRUE);
  if (!done) {
    const DWORD error = GetLastError();
    if (error == ERROR_TIMEOUT || error == ERROR_SEM_TIMEOUT) {
      errorText_ = tr("Writing to %1 timed out").arg(deviceName_);
      return false;
    }
    DropLine(LastErrorText());
    return false;
  }
  // Emulated ports may report no count for bytes that did leave; a count
  // short of the whole is a write that stopped.
  if (written != 0 && written != DWORD(bytes.size())) {
    errorText_ = tr("Writing to %1 stopped after %2 of %3 bytes").arg(deviceName_).arg(written).arg(bytes.size());
    return false;
  }
  return true;
}

QString Win32SerialLine::ErrorText() const { return errorText_; }

QString Win32SerialLine::DeviceName() const { return deviceName_; }

void Win32SerialLine::DropLine(const QString& why) {
  if (!port_) return;
  errorText_ = why;
  port_.reset();
  emit LineLost();
}

}  // namespace qvt
