#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utime.h>
#endif

namespace qvt {

namespace {
// Age-based cleaners of /tmp remove what has not been touched for days; a
// copy that runs for weeks must keep its lock and socket.
constexpr int kFreshnessIntervalMs = 60 * 60 * 1000;
}  // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent)
    : QObject(parent), place_(PrepareInstancePlace(key)) {
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      peer->disconnectFromServer();
      emit ActivationRequested();
    }
  });
  freshness_.setInterval(kFreshnessIntervalMs);
  connect(&freshness_, &QTimer::timeout, this, &SingleInstance::KeepPlaceFresh);
}

SingleInstance::~SingleInstance() {
  server_.close();
#ifdef Q_OS_WIN
  if (mutex_) CloseHandle(static_cast<HANDLE>(mutex_));
#else
  // Closing drops the lock. The file stays: removing it could let a start
  // that has just opened it lock a file nobody else can find.
  if (lockFd_ >= 0) ::close(lockFd_);
#endif
}

bool SingleInstance::TakeLock() {
#ifdef Q_OS_WIN
  HANDLE mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(place_.mutexName.utf16()));
  if (!mutex) return true;  // no guard possible; run rather than refuse
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return false;
  }
  mutex_ = mutex;
  return true;
#else
  const int fd = ::open(QFile::encodeName(place_.lockPath).constData(),
                        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;  // no guard possible; run rather than refuse
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  // The process id, for a person looking; the lock itself is the flock.
  const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::write(fd, pid.constData(), static_cast<size_t>(pid.size()));
  }
  lockFd_ = fd;
  return true;
#endif
}

bool SingleInstance::Acquire() {
  if (!place_.problem.isEmpty()) {
    std::fprintf(stderr, "qvt-4000: cannot make sure only one copy runs: %s\n",
                 qPrintable(place_.problem));
    return true;
  }
  if (!TakeLock()) {
    AskRunningCopyToComeForward();
    return false;
  }
  // A socket left by a crashed copy would make listen() fail.
  QLocalServer::removeServer(place_.serverName);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  server_.listen(place_.serverName);
  freshness_.start();
  return true;
}

void SingleInstance::AskRunningCopyToComeForward() {
  QLocalSocket socket;
  socket.connectToServer(place_.serverName);
  if (socket.waitForConnected(1000)) {
    socket.write("activate\n");
    socket.waitForBytesWritten(500);
    socket.waitForDisconnected(500);
  }
}

void SingleInstance::KeepPlaceFresh() {
#ifndef Q_OS_WIN
  for (const QString& path :
       {QFileInfo(place_.lockPath).path(), place_.lockPath, place_.serverName})
    ::utime(QFile::encodeName(path).constData(), nullptr);
#endif
}

}  // namespace qvt
