#include "mes/FolderMessageSink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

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
  QSaveFile file(partial);
  if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit())
    return Delivery::Later(QStringLiteral("MES folder %1: %2 cannot be written (%3); the results wait")
                               .arg(Shown(), name, file.errorString()));
  std::error_code error;
  // Replaces a file of the same run in one step, where QFile::rename refuses.
  std::filesystem::rename(QFile(partial).filesystemFileName(), QFile(drop.filePath(name)).filesystemFileName(),
                          error);
  if (error)
    return Delivery::Later(QStringLiteral("MES folder %1: %2 cannot be put in place (%3); the results wait")
                               .arg(Shown(), name, QString::fromStdString(error.message())));
  return Delivery::Done();
}

}  // namespace qvt
