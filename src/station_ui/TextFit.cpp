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

// Halving the range: a screen-high verdict has a thousand sizes to try.
int FittingPixelSize(const QFont& font, const QString& text, const QSize& room, int largest, int smallest) {
  auto fits = [&](int pixels) {
    const QFont sized = AtPixels(font, pixels);
    return CoveredWidth(sized, text) <= room.width() && QFontMetrics(sized).height() <= room.height();
  };
  int low = smallest;  // taken when nothing larger fits
  int high = largest;
  while (low < high) {
    const int middle = low + (high - low + 1) / 2;
    if (fits(middle)) low = middle;
    else high = middle - 1;
  }
  return low;
}

int PixelSizeForCapHeight(const QFont& font, int capPixels) {
  int pixels = std::max(1, capPixels);
  // Capitals are about 0.7 of the pixel size; a font that draws them smaller
  // is given more pixels until they are tall enough.
  while (QFontMetricsF(AtPixels(font, pixels)).capHeight() < capPixels && pixels < capPixels * 4) ++pixels;
  return pixels;
}

}  // namespace qvt
