/*
 * Turns the last-write time of an installed file into text; where several candidates exist, the
 * order of the list decides.
 */
#include "app/InstalledProgramDate.h"

#include <QFileInfo>

namespace qvt {

QStringList InstalledProgramPaths() {
#ifdef Q_OS_WIN
  return {QStringLiteral("C:\\Program Files\\QVT-4000\\QVT-4000.exe"),
          QStringLiteral("C:\\Program Files (x86)\\QVT-4000\\QVT-4000.exe")};
#else
  return {QStringLiteral(QVT_INSTALLED_PROGRAM)};
#endif
}

QString FormatProgramDate(const QDateTime& lastWrite) {
  // The quoted separators are copied literally, and an invalid time gives an empty text.
  return lastWrite.toString(QStringLiteral("yyyy'/'MM'/'dd'-'HH':'mm':'ss"));
}

QString InstalledProgramDateText(const QStringList& candidates) {
  for (const QString& path : candidates) {
    const QFileInfo info(path);
    if (info.exists()) return FormatProgramDate(info.lastModified());
  }
  return {};
}

}  // namespace qvt
