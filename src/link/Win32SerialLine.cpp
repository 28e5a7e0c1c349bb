#include "link/Win32SerialLine.h"

#include <QDeadlineTimer>
#include <QWinEventNotifier>

#include <algorithm>
#include <utility>

#include <windows.h>

namespace qvt {

namespace {

constexpr DWORD kReadChunk = 4096;
constexpr DWORD kWriteTimeoutMs = 2000;

QString LastErrorText() { return qt_error_string(int(GetLastError())); }

}  // namespace

struct Win32SerialLine::Port {
  HANDLE handle = INVALID_HANDLE_VALUE;
  HANDLE heldEvent = nullptr;
  HANDLE readEvent = nullptr;
  HANDLE writeEvent = nullptr;
  OVERLAPPED heldOverlapped{};
  char heldByte = 0;
  bool heldPending = false;
  std::unique_ptr<QWinEventNotifier> heldNotifier;

  ~Port() {
    heldNotifier.reset();
    if (handle != INVALID_HANDLE_VALUE) {
      if (heldPending) {
        CancelIoEx(handle, &heldOverlapped);
        DWORD ignored = 0;
        // The byte must not be written after it is gone.
        GetOverlappedResult(handle, &heldOverlapped, &ignored, TRUE);
      }
      CloseHandle(handle);
    }
    for (HANDLE event : {heldEvent, readEvent, writeEvent})
      if (event) CloseHandle(event);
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
  // No read timeouts: the held one-byte read ends at the first character,
  // and the rest is read only as far as it has arrived. (WaitCommEvent
  // would do, but emulated ports without modem status end it at once.)
  COMMTIMEOUTS timeouts{};
  timeouts.WriteTotalTimeoutConstant = kWriteTimeoutMs;
  if (!SetCommTimeouts(port->handle, &timeouts)) {
    errorText_ = tr("Cannot set up %1: %2").arg(deviceName, LastErrorText());
    return false;
  }
  port->heldEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  port->readEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  port->writeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!port->heldEvent || !port->readEvent || !port->writeEvent) {
    errorText_ = tr("Cannot open %1: %2").arg(deviceName, LastErrorText());
    return false;
  }
  port->heldNotifier = std::make_unique<QWinEventNotifier>(port->heldEvent);
  connect(port->heldNotifier.get(), &QWinEventNotifier::activated, this, &Win32SerialLine::OnCharactersArrived);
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
  char buffer[kReadChunk];
  for (;;) {
    if (port.heldPending) {
      DWORD got = 0;
      if (!GetOverlappedResult(port.handle, &port.heldOverlapped, &got, FALSE))
        return GetLastError() == ERROR_IO_INCOMPLETE;  // nothing has come
      port.heldPending = false;
      if (got == 1) received_.append(port.heldByte);
    }
    // The rest, as far as it has arrived: such a read never waits.
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(port.handle, &errors, &status)) return false;
    while (status.cbInQue > 0) {
      OVERLAPPED overlapped{};
      overlapped.hEvent = port.readEvent;
      DWORD got = 0;
      const DWORD wanted = std::min<DWORD>(status.cbInQue, kReadChunk);
      if (!ReadFile(port.handle, buffer, wanted, &got, &overlapped) &&
          (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(port.handle, &overlapped, &got, TRUE)))
        return false;
      received_.append(buffer, qsizetype(got));
      status.cbInQue -= std::min(got, status.cbInQue);
      if (got == 0) break;
    }
    // The held read: it ends when the next character comes.
    port.heldOverlapped = OVERLAPPED{};
    port.heldOverlapped.hEvent = port.heldEvent;
    DWORD got = 0;
    if (ReadFile(port.handle, &port.heldByte, 1, &got, &port.heldOverlapped)) {
      if (got == 1) received_.append(port.heldByte);
      continue;  // more may have come meanwhile
    }
    if (GetLastError() != ERROR_IO_PENDING) return false;
    port.heldPending = true;
  }
}

void Win32SerialLine::OnCharactersArrived() {
  if (!port_) return;
  if (!CollectReads()) {
    DropLine(LastErrorText());
    return;
  }
  if (!inSynchronousRead_ && !received_.isEmpty()) emit CharactersReceived(int(received_.size()));
}

bool Win32SerialLine::CollectReadsNow() {
  if (!port_) return false;
  inSynchronousRead_ = true;
  const bool alive = CollectReads();
  inSynchronousRead_ = false;
  // What arrived before the line went stays for the next ReadAvailable: it
  // is still the instrument's last word.
  if (!alive) DropLine(LastErrorText());
  return alive;
}

QByteArray Win32SerialLine::ReadAvailable() {
  if (port_) {
    inSynchronousRead_ = true;
    const bool alive = CollectReads();
    inSynchronousRead_ = false;
    // What arrived before the line went is the caller's, not a handler's of
    // the loss.
    if (!alive) {
      QByteArray last = std::exchange(received_, {});
      DropLine(LastErrorText());
      return last;
    }
  }
  return std::exchange(received_, {});
}

bool Win32SerialLine::WaitForLineEnd(int timeoutMs) {
  const QDeadlineTimer deadline(std::max(timeoutMs, 0));
  for (;;) {
    const bool alive = CollectReadsNow();
    if (received_.contains('\n')) return true;
    if (!alive || deadline.hasExpired()) return false;
    // The held one-byte read is pending (CollectReads leaves it so): its
    // event is signalled by the next character or by the line's end.
    WaitForSingleObject(port_->heldEvent, DWORD(deadline.remainingTime()));
  }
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
