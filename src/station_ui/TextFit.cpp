#include "station_ui/TextFit.h"

#include <QFontMetrics>

#include <algorithm>

namespace qvt {

namespace {
QFont AtPixels(QFont font, int pixels) {
  font.setPixelSize(pixels);
  return font;
}
}  // namespace

int CoveredWidth(const QFont& font, const QString& text) {
  const QFontMetrics metrics(font);
  const QRect ink = metrics.tightBoundingRect(text);
  const int left = std::min(0, ink.left());
  const int right = std::max(metrics.horizontalAdvance(text), ink.isEmpty() ? 0 : ink.right() + 1);
  return right - left;
}

int FittingPixelSize(const QFont& font, const QString& text, const QSize& room, int largest, int smallest) {
  for (int pixels = largest; pixels > smallest; --pixels) {
    const QFont sized = AtPixels(font, pixels);
    if (CoveredWidth(sized, text) <= room.width() && QFontMetrics(sized).height() <= room.height()) return pixels;
  }
  return smallest;
}

int PixelSizeForCapHeight(const QFont& font, int capPixels) {
  int pixels = std::max(1, capPixels);
  // Capitals are about 0.7 of the pixel size; a font that draws them smaller
  // is given more pixels until they are tall enough.
  while (QFontMetricsF(AtPixels(font, pixels)).capHeight() < capPixels && pixels < capPixels * 4) ++pixels;
  return pixels;
}

}  // namespace qvt
