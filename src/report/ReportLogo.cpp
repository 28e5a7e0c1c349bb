/*
 * Paints a gold bolt on a dark rounded square, centred in the box it is given, and restores the
 * painter's state afterwards.
 */
#include "report/ReportLogo.h"

#include <QPainterPath>

namespace qvt {

void DrawProgramMark(QPainter& painter, const QRectF& box) {
  // The program icon's 64-unit design, scaled into the largest square of `box`.
  const double side = std::min(box.width(), box.height());
  // A box of 32 x 20 gives side 20, unit 0.3125 and an origin 6 to the right of the box's left
  // edge.
  const double unit = side / 64.0;
  const QPointF origin(box.center().x() - side / 2, box.center().y() - side / 2);
  auto at = [&](double x, double y) { return origin + QPointF(x * unit, y * unit); };

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(10, 20, 60));
  painter.drawRoundedRect(QRectF(at(2, 2), at(62, 62)), 10 * unit, 10 * unit);
  QPainterPath bolt;
  bolt.moveTo(at(36, 6));
  bolt.lineTo(at(16, 36));
  bolt.lineTo(at(30, 36));
  bolt.lineTo(at(24, 58));
  bolt.lineTo(at(48, 26));
  bolt.lineTo(at(34, 26));
  bolt.lineTo(at(42, 6));
  bolt.closeSubpath();
  painter.fillPath(bolt, QColor(255, 215, 0));
  painter.restore();
}

}  // namespace qvt
