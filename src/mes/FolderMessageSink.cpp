#include "mes/FolderMessageSink.h"

#include "common/WholeFileWriting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <filesystem>
#include <system_error>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace qvt {

namespace {

// A run uid is 32 hex digits; anything else would name a path.
bool IsFileNameSafe(const QString& uid) {
  if (uid.isEmpty() || uid.size() > 64) return false;
  for (QChar c : uid)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-') return false;
  return true;
}

}  // namespace

QString FolderMessageSink::Key() const {
  return MessageSinkKey(QStringLiteral("folder"), QDir::toNativeSeparators(QFileInfo(folder_).absoluteFilePath()));
}

QString FolderMessageSink::Shown() const { return QDir::toNativeSeparators(folder_); }

Delivery FolderMessageSink::Deliver(const QString& runUid, const QByteArray& body, const std::atomic<bool>&) {
  if (!IsFileNameSafe(runUid))
    return Delivery::Never(QStringLiteral("MES folder %1: the run uid '%2' is no file name; it is not written")
                               .arg(Shown(), runUid));
  if (!QFileInfo(folder_).isDir())
    return Delivery::Later(
        QStringLiteral("MES folder %1 is not there; the results wait until it is").arg(Shown()));
  const QDir drop(folder_);
  const QString name = runUid + QStringLiteral(".json");
  if (!drop.mkpath(PartialFolderName()))
    return Delivery::Later(QStringLiteral("MES folder %1 cannot be written; the results wait").arg(Shown()));
  const QString partial = drop.filePath(PartialFolderName() + u'/' + name);
  // Unbuffered, so that a full disk fails the write itself; the size is read
  // back before the rename, so an empty or cut file never takes the place of
  // the message.
  QSaveFile file(partial);
  const auto notWritten = [&](const QString& why) {
    file.cancelWriting();
    QFile::remove(partial);
    return Delivery::Later(
        QStringLiteral("MES folder %1: %2 cannot be written (%3); the results wait").arg(Shown(), name, why));
  };
  if (!OpenForWholeWrite(file, 1)) return notWritten(FailureReason(file));
  if (!WriteFully(file, body)) return notWritten(FailureReason(file));
#ifndef Q_OS_WIN
  // A message said delivered must still be there after a power cut.
  if (::fsync(file.handle()) != 0) return notWritten(QString::fromStdString(std::generic_category().message(errno)));
#endif
  if (!file.commit()) {
    const QString why = FailureReason(file);
    QFile::remove(partial);
    return notWritten(why);
  }
  if (QFileInfo(partial).size() != body.size()) {
    QFile::remove(partial);
    return Delivery::Later(QStringLiteral("MES folder %1: %2 was not written whole; the results wait")
                               .arg(Shown(), name));
  }
  std::error_code error;
  // Replaces a file of the same run in one step, where QFile::rename refuses.
  std::filesystem::rename(QFile(partial).filesystemFileName(), QFile(drop.filePath(name)).filesystemFileName(),
                          error);
  if (error) {
    QFile::remove(partial);
    return Delivery::Later(QStringLiteral("MES folder %1: %2 cannot be put in place (%3); the results wait")
                               .arg(Shown(), name, QString::fromStdString(error.message())));
  }
  return Delivery::Done();
}

}  // namespace qvt
