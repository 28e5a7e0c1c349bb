#pragma once
// The pictures of the header strip and the About box, drawn rather than shipped.

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace qvt {

QPixmap DrawAboutBanner(QSize size);
QPixmap DrawProductPicture(QSize size);
QIcon ProgramIcon();

}  // namespace qvt
