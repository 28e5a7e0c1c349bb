#pragma once
// The platform's own style with one change: the menu bar's overflow arrow is
// drawn here instead of read from Qt's image files. Reading it was the
// program's first image read, and Qt looked through every image format
// plug-in before the main window could be shown, for an arrow that appears
// only when the menu does not fit (ours always fits).

#include <QProxyStyle>

namespace qvt {

class ProgramStyle : public QProxyStyle {
 public:
  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;
};

}  // namespace qvt
