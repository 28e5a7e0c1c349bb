#include "app/SingleInstance.h"

#include <QFileInfo>
#include <QLocalSocket>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#else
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
  if (!place_.lockPath.isEmpty()) {
    lock_ = std::make_unique<QLockFile>(place_.lockPath);
    // Age never makes the lock stale; a crashed copy is detected by its dead process.
    lock_->setStaleLockTime(0);
  }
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
  if (lock_) lock_->unlock();
#ifdef Q_OS_WIN
  if (mutex_) CloseHandle(static_cast<HANDLE>(mutex_));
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
  return lock_->tryLock(0);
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
