#include "link/PortLock.h"

#include "link/PortNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <string>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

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
#ifdef Q_OS_WIN
  // A COM port is no file: every spelling of it is one key.
  if (const QString port = WindowsComPortKey(deviceName); !port.isEmpty()) return port;
#endif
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

QStringList PortLock::OutputMarkPathsFor(const QString& deviceName) {
#ifdef Q_OS_WIN
  // Not made absolute: "COM5" would become a file of the working folder.
  const QString port = WindowsComPortKey(deviceName);
  const QString given = port.isEmpty() ? QFileInfo(deviceName).absoluteFilePath() : port;
#else
  const QString given = QFileInfo(deviceName).absoluteFilePath();
#endif
  QStringList paths;
  for (const QString& name : {given, CanonicalDevice(deviceName)}) {
    const QString path = QDir(LockFolder()).filePath(QStringLiteral("QVT-4000-port-") + SafeFileName(name) +
                                                     QStringLiteral(".output-on"));
    if (!paths.contains(path)) paths << path;
  }
  return paths;
}

namespace {

bool WriteSyncedMark(const QString& path) {
  QFile mark(path);
  if (!mark.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const QByteArray text = "The output of the instrument on this port may be on.\n";
  if (mark.write(text) != text.size() || !mark.flush()) return false;
#ifdef Q_OS_UNIX
  // The file and its name in the folder, both on disk before the test starts.
  if (::fsync(mark.handle()) != 0) return false;
  mark.close();
  const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
#elif defined(Q_OS_WIN)
  // The file's data and its entry, both on disk before the test starts: the
  // cache of a handle that may write is flushed (the folder's entry is part
  // of what NTFS journals with it).
  mark.close();
  const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
  const HANDLE handle = CreateFileW(native.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool flushed = FlushFileBuffers(handle) != 0;
  CloseHandle(handle);
  if (!flushed) return false;
#endif
  return true;
}

}  // namespace

bool PortLock::WriteOutputMark() {
  if (!lock_) return false;
  bool written = true;
  for (const QString& path : markPaths_) written = WriteSyncedMark(path) && written;
  return written;
}

void PortLock::RemoveOutputMark() {
  if (!lock_) return;
  for (const QString& path : markPaths_) QFile::remove(path);
}

bool PortLock::OutputMarkFound() const {
  if (!lock_) return false;
  for (const QString& path : markPaths_)
    if (QFileInfo::exists(path)) return true;
  return false;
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
  markPaths_ = OutputMarkPathsFor(deviceName);
  return true;
}

void PortLock::Release() {
  if (lock_) lock_->unlock();
  lock_.reset();
  heldPath_.clear();
  markPaths_.clear();
}

}  // namespace qvt
