#include "link/PortLock.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace qvt {

namespace {

QString LockFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return folder;
}

// The device the name reaches, so "/tmp/sim/COM1" and the terminal it links
// to share one lock.
QString CanonicalDevice(const QString& deviceName) {
  const QString canonical = QFileInfo(deviceName).canonicalFilePath();
  return canonical.isEmpty() ? deviceName : canonical;
}

QString SafeFileName(QString text) {
  for (QChar& c : text)
    if (!c.isLetterOrNumber() && c != u'-' && c != u'_' && c != u'.') c = u'_';
  return text;
}

}  // namespace

PortLock::PortLock() = default;

PortLock::~PortLock() { Release(); }

QString PortLock::LockPathFor(const QString& deviceName) {
  return QDir(LockFolder())
      .filePath(QStringLiteral("QVT-4000-port-") + SafeFileName(CanonicalDevice(deviceName)) +
                QStringLiteral(".lock"));
}

bool PortLock::Acquire(const QString& deviceName) {
  busyText_.clear();
  const QString path = LockPathFor(deviceName);
  if (lock_ && heldPath_ == path) return true;
  Release();
  auto lock = std::make_unique<QLockFile>(path);
  // Age never makes the lock stale; a dead holder is recognised by its process id.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) {
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock->error() == QLockFile::LockFailedError && lock->getLockInfo(&pid, &host, &application)) {
      busyText_ = QStringLiteral("The port %1 is in use by another program (%2, process %3).")
                      .arg(deviceName, application.isEmpty() ? QStringLiteral("unknown") : application)
                      .arg(pid);
    } else {
      busyText_ = QStringLiteral("The port %1 cannot be locked (%2).").arg(deviceName, path);
    }
    return false;
  }
  lock_ = std::move(lock);
  heldPath_ = path;
  return true;
}

void PortLock::Release() {
  if (lock_) lock_->unlock();
  lock_.reset();
  heldPath_.clear();
}

}  // namespace qvt
