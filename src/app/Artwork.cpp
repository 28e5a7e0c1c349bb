/*
 * Paints each picture in memory when called and returns it by value, keeping nothing between
 * calls. QPixmap needs a running QGuiApplication, so none of these functions can serve a static
 * initialiser. The banner and the product picture follow the size passed in, though some offsets
 * are fixed pixels, while the icon is always drawn at 64 by 64.
 */
#include "app/Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace qvt {

QPixmap DrawAboutBanner(QSize size) {
  QPixmap pixmap(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, size.width(), size.height());
  sky.setColorAt(0, QColor(10, 20, 60));
  sky.setColorAt(1, QColor(0, 110, 170));
  // A new pixmap has undefined pixels; the gradient covers them all, so no fill comes first.
  p.fillRect(pixmap.rect(), sky);
  // A stylised high-voltage bolt.
  QPainterPath bolt;
  // Only the heights scale, the x values are fixed: at height 96 the bolt's left notch lies at
  // 52.8 and its tip at 88.
  const double h = size.height();
  bolt.moveTo(40, 10);
  bolt.lineTo(20, h * 0.55);
  bolt.lineTo(38, h * 0.55);
  bolt.lineTo(26, h - 8);
  bolt.lineTo(60, h * 0.4);
  bolt.lineTo(42, h * 0.4);
  bolt.lineTo(56, 10);
  bolt.closeSubpath();
  p.fillPath(bolt, QColor(255, 215, 0));
  QFont font(QStringLiteral("Sans Serif"));
  font.setPixelSize(int(h * 0.36));
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(80, 0, size.width() - 90, int(h * 0.62)), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("QVT-4000 Series"));
  font.setPixelSize(int(h * 0.16));
  font.setBold(false);
  // The painter holds its own copy of the font, so the smaller size counts only once it is set
  // again.
  p.setFont(font);
  p.drawText(QRect(82, int(h * 0.58), size.width() - 90, int(h * 0.3)), Qt::AlignLeft | Qt::AlignTop,
             QStringLiteral("Electrical Safety Tester"));
  return pixmap;
}

QPixmap DrawProductPicture(QSize size) {
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // For 110 by 110 the body spans x 4 to 106 and y 22 to 88, which puts the red circle's centre at
  // (88, 72).
  const QRectF body(4, size.height() * 0.2, size.width() - 8, size.height() * 0.6);
  p.setBrush(QColor(60, 60, 70));
  p.setPen(QPen(QColor(30, 30, 30), 2));
  p.drawRoundedRect(body, 6, 6);
  p.setBrush(QColor(120, 220, 120));
  p.drawRect(QRectF(body.left() + 8, body.top() + 8, body.width() * 0.5, body.height() * 0.45));
  p.setBrush(Qt::red);
  p.drawEllipse(QPointF(body.right() - 18, body.bottom() - 16), 8, 8);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(body.right() - 40, body.bottom() - 16), 6, 6);
  return pixmap;
}

QIcon ProgramIcon() {
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(10, 20, 60));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
  QPainterPath bolt;
  bolt.moveTo(36, 6);
  bolt.lineTo(16, 36);
  bolt.lineTo(30, 36);
  bolt.lineTo(24, 58);
  bolt.lineTo(48, 26);
  bolt.lineTo(34, 26);
  bolt.lineTo(42, 6);
  bolt.closeSubpath();
  p.fillPath(bolt, QColor(255, 215, 0));
  return QIcon(pixmap);
}

}  // namespace qvt
