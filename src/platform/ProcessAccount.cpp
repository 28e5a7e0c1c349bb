/*
 * Asks the system for the account's name and falls back to a fixed text or the numeric id.
 */
#include "platform/ProcessAccount.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace qvt {

QString ProcessAccountName() {
#ifdef Q_OS_WIN
  wchar_t name[257] = {};
  DWORD size = sizeof name / sizeof name[0];
  // On success size counts the closing null: "abc" gives 4, and 3 characters are taken.
  if (GetUserNameW(name, &size) && size > 1) return QString::fromWCharArray(name, int(size) - 1);
  return QStringLiteral("unknown account");
#else
  const uid_t uid = ::getuid();
  if (const passwd* entry = ::getpwuid(uid); entry && entry->pw_name && entry->pw_name[0])
    return QString::fromLocal8Bit(entry->pw_name);
  return QStringLiteral("uid %1").arg(uid);
#endif
}

}  // namespace qvt
