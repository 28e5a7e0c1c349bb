#pragma once
// For tests that measure or look at drawn text. Qt's offscreen platform on
// Windows finds no fonts of its own and sets every letter as a box as wide as
// it is high; a PC's window draws with the system's fonts, so such a test
// does too. Called before the application object is made.

#include <QString>
#include <QtGlobal>

namespace qvt::test {

inline void UseSystemFontsOnWindows() {
#ifdef Q_OS_WIN
  if (qEnvironmentVariableIsSet("QT_QPA_FONTDIR")) return;
  const QString windows = qEnvironmentVariable("WINDIR", QStringLiteral("C:\\Windows"));
  qputenv("QT_QPA_FONTDIR", QString(windows + QStringLiteral("\\Fonts")).toLocal8Bit());
#endif
}

}  // namespace qvt::test
