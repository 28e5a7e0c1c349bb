#include "report/DrawableText.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QTextLayout>

namespace qvt {

namespace {

// Lays the one character out as drawing would, fallback fonts included; a
// glyph index 0 is the box a font draws for what it has not.
bool LaidOutWithGlyph(const QString& character, const QFont& font) {
  QTextLayout layout(character, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  if (runs.isEmpty()) return false;
  for (const QGlyphRun& run : runs)
    for (const quint32 glyph : run.glyphIndexes())
      if (glyph == 0) return false;
  return true;
}

}  // namespace

QString UndrawableCharacters(const QString& text, const QFont& font) {
  const QFontMetricsF metrics(font);
  // Fonts do not change while the program runs: each character is laid out once.
  thread_local QHash<QString, QHash<char32_t, bool>> known;
  QHash<char32_t, bool>& drawable = known[font.key()];
  QString missing;
  for (const char32_t c : text.toUcs4()) {
    if (c <= 0x20 || (c >= 0x7f && c <= 0xa0) || metrics.inFontUcs4(c)) continue;
    auto found = drawable.constFind(c);
    if (found == drawable.constEnd()) {
      const QString character = QString::fromUcs4(&c, 1);
      found = drawable.insert(c, LaidOutWithGlyph(character, font));
    }
    if (!found.value()) {
      const QString character = QString::fromUcs4(&c, 1);
      if (!missing.contains(character)) missing += character;
    }
  }
  return missing;
}

}  // namespace qvt
