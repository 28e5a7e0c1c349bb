/*
 * Paints the extension arrow of tool bars and menu bars at run time and leaves every other
 * standard icon to the base style.
 */
#include "app/ProgramStyle.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace qvt {

namespace {
// A double chevron pointing the way the hidden items lie.
QIcon OverflowArrow(bool pointsLeft, const QColor& colour) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, 1.5));
  for (int x : {4, 9}) {
    // For x = 4 the tip is at 4 and the back at 7 when pointing left, swapped when pointing right;
    // the second chevron spans 9 to 12.
    const int tip = pointsLeft ? x : x + 3;
    const int back = pointsLeft ? x + 3 : x;
    p.drawLine(QPointF(back, 4), QPointF(tip, 8));
    p.drawLine(QPointF(tip, 8), QPointF(back, 12));
  }
  return QIcon(pixmap);
}
}  // namespace

QIcon ProgramStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                 const QWidget* widget) const {
  if (icon == SP_ToolBarHorizontalExtensionButton) {
    // Without a widget, left-to-right and black are assumed.
    const bool rightToLeft = widget ? widget->isRightToLeft() : false;
    const QColor colour = widget ? widget->palette().color(QPalette::ButtonText) : QColor(Qt::black);
    return OverflowArrow(rightToLeft, colour);
  }
  return QProxyStyle::standardIcon(icon, option, widget);
}

}  // namespace qvt
