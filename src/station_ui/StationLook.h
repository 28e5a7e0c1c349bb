#pragma once
// Fonts of the station widgets, in pixels like the rest of the test page.

#include <QFont>

namespace qvt {

inline QFont StationFont(int pixels, bool bold) {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

}  // namespace qvt
