#include "platform/TerminationRequests.h"

#include <atomic>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include <QMetaObject>

#include <windows.h>
#endif

namespace qvt {

#ifdef Q_OS_UNIX

namespace {

std::atomic<bool> handlersTaken{false};

constexpr std::array<int, 3> kEndSignals{SIGTERM, SIGHUP, SIGINT};
std::array<struct sigaction, kEndSignals.size()> previousActions{};
int signalPipe[2] = {-1, -1};

// Async-signal-safe: one write(), errno kept for the interrupted code.
extern "C" void WriteSignalByte(int signalNumber) {
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(signalNumber);
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
  errno = savedErrno;
}

QString SignalName(int signalNumber) {
  switch (signalNumber) {
    case SIGTERM:
      return QStringLiteral("SIGTERM");
    case SIGHUP:
      return QStringLiteral("SIGHUP");
    case SIGINT:
      return QStringLiteral("SIGINT");
    default:
      return QStringLiteral("signal %1").arg(signalNumber);
  }
}

bool PrepareDescriptor(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
         ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

void CloseSignalPipe() {
  for (int& fd : signalPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace

TerminationRequests::TerminationRequests(QObject* parent) : QObject(parent) {
  if (handlersTaken.exchange(true)) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0 || !PrepareDescriptor(signalPipe[0]) ||
      !PrepareDescriptor(signalPipe[1])) {
    CloseSignalPipe();
    handlersTaken = false;
    return;
  }
  notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationRequests::ReadSignalPipe);

  struct sigaction action {};
  action.sa_handler = WriteSignalByte;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
    ::sigaction(kEndSignals[i], &action, &previousActions[i]);
    // A signal the starter chose to ignore (nohup, a background job) stays ignored.
    if (previousActions[i].sa_handler == SIG_IGN) ::sigaction(kEndSignals[i], &previousActions[i], nullptr);
  }
  listening_ = true;
}

TerminationRequests::~TerminationRequests() {
  if (!listening_) return;
  for (std::size_t i = 0; i < kEndSignals.size(); ++i)
    ::sigaction(kEndSignals[i], &previousActions[i], nullptr);
  delete notifier_;
  notifier_ = nullptr;
  CloseSignalPipe();
  handlersTaken = false;
}

void TerminationRequests::ReadSignalPipe() {
  unsigned char bytes[16];
  int first = 0;
  for (;;) {
    const ssize_t got = ::read(signalPipe[0], bytes, sizeof bytes);
    if (got <= 0) break;
    if (first == 0) first = bytes[0];
  }
  if (first != 0) Deliver(SignalName(first));
}

// A signal's sender does not wait for the process to end.
void TerminationRequests::ConfirmEnded() {}

#elif defined(Q_OS_WIN)

namespace {

std::atomic<bool> handlersTaken{false};
std::atomic<TerminationRequests*> listeningInstance{nullptr};
HANDLE requestHandled = nullptr;  // manual reset: set once the receivers have returned
HANDLE endConfirmed = nullptr;    // manual reset: set by ConfirmEnded
constexpr DWORD kHandledWaitMs = 10000;

}  // namespace

BOOL WINAPI TerminationRequests::HandleConsoleEvent(DWORD type) {
  QString how;
  bool sessionEnd = false;
  switch (type) {
    case CTRL_C_EVENT:
      how = QStringLiteral("console Ctrl+C");
      break;
    case CTRL_BREAK_EVENT:
      how = QStringLiteral("console Ctrl+Break");
      break;
    case CTRL_CLOSE_EVENT:
      how = QStringLiteral("console closed");
      sessionEnd = true;
      break;
    case CTRL_LOGOFF_EVENT:
      how = QStringLiteral("log-off");
      sessionEnd = true;
      break;
    case CTRL_SHUTDOWN_EVENT:
      how = QStringLiteral("shut-down");
      sessionEnd = true;
      break;
    default:
      return FALSE;
  }
  TerminationRequests* target = listeningInstance.load();
  if (!target) return FALSE;
  // This runs on a thread of the system's; the request is handled on the
  // object's own thread.
  QMetaObject::invokeMethod(
      target,
      [target, how] {
        target->Deliver(how);
        ::SetEvent(requestHandled);
      },
      Qt::QueuedConnection);
  // After Ctrl+C the process goes on; after the other three the system ends
  // it once this returns, so it returns only when the stop was confirmed
  // (in qvt-run the request merely schedules it), or at the bound.
  if (sessionEnd)
    ::WaitForSingleObject(endConfirmed, static_cast<DWORD>(kSessionEndWaitMs));
  else
    ::WaitForSingleObject(requestHandled, kHandledWaitMs);
  return TRUE;
}

namespace {

BOOL WINAPI OnConsoleEvent(DWORD type) { return TerminationRequests::HandleConsoleEvent(type); }

}  // namespace

TerminationRequests::TerminationRequests(QObject* parent) : QObject(parent) {
  if (handlersTaken.exchange(true)) return;
  if (!requestHandled) requestHandled = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!endConfirmed) endConfirmed = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!requestHandled || !endConfirmed) {
    handlersTaken = false;
    return;
  }
  // An instance before this one may have left them set.
  ::ResetEvent(requestHandled);
  ::ResetEvent(endConfirmed);
  listeningInstance = this;
  if (!::SetConsoleCtrlHandler(OnConsoleEvent, TRUE)) {
    listeningInstance = nullptr;
    handlersTaken = false;
    return;
  }
  listening_ = true;
}

TerminationRequests::~TerminationRequests() {
  if (!listening_) return;
  ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  listeningInstance = nullptr;
  // A console thread may still wait; the event stays (the process is ending).
  ::SetEvent(requestHandled);
  ::SetEvent(endConfirmed);
  handlersTaken = false;
}

void TerminationRequests::ConfirmEnded() {
  if (listening_) ::SetEvent(endConfirmed);
}

#else

TerminationRequests::TerminationRequests(QObject* parent) : QObject(parent) {}
TerminationRequests::~TerminationRequests() = default;
void TerminationRequests::ConfirmEnded() {}

#endif

void TerminationRequests::Deliver(const QString& how) {
  if (delivered_) return;
  delivered_ = true;
  emit EndRequested(how);
}

}  // namespace qvt
