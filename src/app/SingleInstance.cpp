#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace qvt {

namespace {
QString UserName() {
  QString user = qEnvironmentVariable("USER");
  if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
  return user.isEmpty() ? QStringLiteral("user") : user;
}

QString LockFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return folder;
}
}  // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent) : QObject(parent) {
  serverName_ = key + u'-' + UserName();
  lock_ = std::make_unique<QLockFile>(QDir(LockFolder()).filePath(serverName_ + QStringLiteral(".lock")));
  // Age never makes the lock stale; a crashed copy is detected by its dead process.
  lock_->setStaleLockTime(0);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      peer->disconnectFromServer();
      emit ActivationRequested();
    }
  });
}

SingleInstance::~SingleInstance() {
  server_.close();
  if (lock_) lock_->unlock();
}

bool SingleInstance::Acquire() {
  if (!lock_->tryLock(0)) {
    AskRunningCopyToComeForward();
    return false;
  }
  // A socket left by a crashed copy would make listen() fail.
  QLocalServer::removeServer(serverName_);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  server_.listen(serverName_);
  return true;
}

void SingleInstance::AskRunningCopyToComeForward() {
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  if (socket.waitForConnected(1000)) {
    socket.write("activate\n");
    socket.waitForBytesWritten(500);
    socket.waitForDisconnected(500);
  }
}

}  // namespace qvt
