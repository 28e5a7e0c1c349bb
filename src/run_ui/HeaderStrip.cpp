/*
 * Paints the black strip across the test page and the logo on it with plain QPainter calls,
 * keeping no state: each repaint works from the widget's current size.
 */
#include "run_ui/HeaderStrip.h"

#include <QPainter>
#include <QPainterPath>

namespace qvt {

void HeaderStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(90, 90, 90), 2));
  painter.setBrush(Qt::black);
  // Inset by one pixel so that the 2 pixel outline, centred on the path, stays inside the widget.
  painter.drawRoundedRect(rect().adjusted(1, 1, -1, -1), 14, 14);
}

void HeaderLogo::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // At 180 by 60 this gives min(60, 60) - 4 = 56: the disc starts at y 2 and the text beside it is
  // 56 * 2 / 3 = 37 pixels high.
  const int side = qMin(width() / 3, height()) - 4;
  const QRectF disc(2, (height() - side) / 2.0, side, side);
  painter.setPen(QPen(Qt::white, 2));
  painter.setBrush(QColor(255, 210, 0));
  painter.drawEllipse(disc);

  QPainterPath bolt;
  // Maps fractions of the disc to widget coordinates, so the bolt scales with it.
  const auto at = [&](double x, double y) {
    return QPointF(disc.left() + x * disc.width(), disc.top() + y * disc.height());
  };
  bolt.moveTo(at(0.58, 0.10));
  bolt.lineTo(at(0.28, 0.55));
  bolt.lineTo(at(0.48, 0.55));
  bolt.lineTo(at(0.38, 0.92));
  bolt.lineTo(at(0.74, 0.42));
  bolt.lineTo(at(0.53, 0.42));
  bolt.closeSubpath();
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawPath(bolt);

  QFont font = painter.font();
  font.setPixelSize(qMax(12, side * 2 / 3));
  font.setBold(true);
  font.setItalic(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRectF(disc.right() + 8, 0, width() - disc.right() - 8, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QVT"));
}

}  // namespace qvt
