#pragma once
// Whether the installed fonts can draw a text: a character that no font
// has would print as an empty box, so the station warns and names the field.

#include <QFont>
#include <QString>

namespace qvt {

// The characters of `text` (each once, in order) that neither `font` nor any
// font Qt falls back to can draw. Blanks and control characters count as
// drawn.
QString UndrawableCharacters(const QString& text, const QFont& font);

}  // namespace qvt
