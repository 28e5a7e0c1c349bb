#pragma once
// The fixed look of the designer grid: column widths, row heights, colours
// and font.

#include <QColor>
#include <QFont>

#include <array>

namespace qvt::grid_look {

inline constexpr std::array<int, 20> kColumnWidths = {36, 86, 64, 61, 66, 50, 66, 54, 66, 54,
                                                      66, 54, 60, 60, 70, 70, 68, 66, 64, 54};
inline constexpr int kHeaderHeight = 30;
inline constexpr int kRowHeight = 22;

inline const QColor kBackground = QColor(Qt::black);
inline const QColor kLime = QColor(0x00, 0xff, 0x00);
inline const QColor kRed = QColor(0xff, 0x00, 0x00);
inline const QColor kMoneyGreen = QColor(0xc0, 0xdc, 0xc0);
inline const QColor kGridLines = QColor(Qt::white);
inline const QColor kSelection = QColor(0xff, 0xff, 0x00);

// Columns 0..2 in lime, the settings 3..19 in red.
inline QColor TextColour(int column) { return column <= 2 ? kLime : kRed; }

// Bold, 11 pixels high; the nearest sans-serif where "MS Sans Serif" is missing.
inline QFont GridFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  font.setBold(true);
  return font;
}

// The two lines drawn over the empty headers of columns 4 and 5.
inline const QString kTestValueCaptionTop = QStringLiteral(" Test_Volt/Current");
inline const QString kTestValueCaptionBottom = QStringLiteral("   Value       Unit");

}  // namespace qvt::grid_look
