#pragma once
// The program's own mark for reports of stations without a logo of their own:
// drawn as vector paths, so it stays sharp in a PDF and on any printer.

#include <QPainter>
#include <QRectF>

namespace qvt {

void DrawProgramMark(QPainter& painter, const QRectF& box);

}  // namespace qvt
