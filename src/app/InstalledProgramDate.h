#pragma once
// The last-write time of the installed program, written into both file kinds.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace qvt {

// Only the fixed installation paths count, never the running binary's own path.
QStringList InstalledProgramPaths();

// "yyyy/MM/dd-HH:mm:ss" of the first path that exists, or empty.
QString InstalledProgramDateText(const QStringList& candidates = InstalledProgramPaths());

QString FormatProgramDate(const QDateTime& lastWrite);

}  // namespace qvt
