/*
 * Works out, per platform, the names under which one user's running copy is found. On Windows the
 * names are plain strings built from the key and session number; on POSIX a folder has to be
 * secured first, because the lock and socket paths lie inside it. If neither the temporary nor the
 * home folder can be had, the result carries only the problem text and both paths stay empty.
 */
#include "app/InstancePlace.h"

#include <QDir>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#endif

namespace qvt {

#ifdef Q_OS_WIN

InstancePlace PrepareInstancePlace(const QString& key) {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  InstancePlace place;
  // "Local\" objects exist once per session; the pipe namespace is global,
  // so the pipe carries the session in its name.
  place.mutexName = QStringLiteral("Local\\") + key;
  place.serverName = key + QStringLiteral("-session-") + QString::number(session);
  return place;
}

#else

namespace {

QString SystemText(int code) { return QString::fromStdString(std::generic_category().message(code)); }

// A folder that only `uid` can enter: created 0700, or already there as a
// real folder of this user (a link or someone else's folder is refused).
bool MakePrivateFolder(const QByteArray& path, uid_t uid, QString* problem) {
  // EEXIST is no failure: a folder from an earlier start is reused, and the checks below decide
  // whether it will do.
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
    *problem = QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(path), SystemText(errno));
    return false;
  }
  struct stat info {};
  // lstat describes a link itself rather than its target, so a link to a directory fails S_ISDIR.
  if (::lstat(path.constData(), &info) != 0) {
    *problem = QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(path), SystemText(errno));
    return false;
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != uid) {
    *problem = QStringLiteral("%1 belongs to someone else").arg(QString::fromLocal8Bit(path));
    return false;
  }
  // Masks the group and other bits: 0755 leaves 055 and gets the chmod, 0700 leaves 0 and skips
  // it.
  if ((info.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) {
    *problem = QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(path), SystemText(errno));
    return false;
  }
  return true;
}

QByteArray HomeOf(uid_t uid) {
  const passwd* entry = ::getpwuid(uid);
  // No entry, or a home that is not an absolute path, gives an empty array. The path is copied
  // because a later getpwuid call may overwrite the entry.
  return entry && entry->pw_dir && entry->pw_dir[0] == '/' ? QByteArray(entry->pw_dir) : QByteArray();
}

}  // namespace

InstancePlace PrepareInstancePlace(const QString& key) {
  const uid_t uid = ::getuid();
  const QByteArray name = key.toLocal8Bit() + '-' + QByteArray::number(uid);
  InstancePlace place;
  QByteArray folder = "/tmp/" + name;
  QString problem;
  if (!MakePrivateFolder(folder, uid, &problem)) {
    const QByteArray home = HomeOf(uid);
    // This text stands when the home is empty; otherwise a failing MakePrivateFolder replaces it.
    QString homeProblem = QStringLiteral("no home directory for uid %1").arg(uid);
    folder = home.isEmpty() ? QByteArray() : home + "/." + name;
    if (folder.isEmpty() || !MakePrivateFolder(folder, uid, &homeProblem)) {
      place.problem = problem + QStringLiteral("; ") + homeProblem;
      return place;
    }
  }
  const QString base = QString::fromLocal8Bit(folder);
  place.lockPath = base + QStringLiteral("/lock");
  place.serverName = base + QStringLiteral("/socket");
  return place;
}

#endif

}  // namespace qvt
