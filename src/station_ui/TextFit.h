#pragma once
// The largest size at which a text shows whole in a box: its ink and its
// advance both inside the width, its line inside the height. For the
// verdict, whose few big letters must never be cut whatever font the system
// gives for the station's.

#include <QFont>
#include <QSize>
#include <QString>

namespace qvt {

// From `largest` down to `smallest` pixels; `smallest` when even that does
// not fit (the text is then as small as it is allowed to be).
int FittingPixelSize(const QFont& font, const QString& text, const QSize& room, int largest, int smallest);

// The width the text covers at `font`: its advance or its ink, whichever
// reaches further (a bold glyph's ink can stand out of its advance).
int CoveredWidth(const QFont& font, const QString& text);

// The smallest pixel size of `font` whose capitals are at least `capPixels`
// high, as the font itself measures them.
int PixelSizeForCapHeight(const QFont& font, int capPixels);

}  // namespace qvt
