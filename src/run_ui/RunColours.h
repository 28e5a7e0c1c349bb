/*
 * Provides the test page's colours as ready QColor objects, shared by the grid, its model and the
 * page. The verdict colours are built from the common verdict numbers, so a change there reaches
 * the grid too; the others are set here.
 */
#pragma once
// The colours of the test page, as operators know them.

#include "run/VerdictColours.h"

#include <QColor>

namespace qvt::runcolour {

inline const QColor kPanel = QColor(0, 0, 0);
inline const QColor kGridText = QColor(0, 255, 0);  // lime
inline const QColor kGridLines = QColor(255, 255, 255);
inline const QColor kSelectionIdle = QColor(255, 255, 0);  // yellow
inline const QColor kSelectionRunning = QColor(255, 0, 0);
// fromRgb ignores the alpha bits, so 0x00ff00 becomes an opaque (0, 255, 0).
inline const QColor kVerdictPass = QColor::fromRgb(verdictrgb::kPass);
inline const QColor kVerdictNotPass = QColor::fromRgb(verdictrgb::kNotPass);
inline const QColor kVerdictStop = QColor::fromRgb(verdictrgb::kStop);
inline const QColor kVerdictError = QColor::fromRgb(verdictrgb::kError);
inline const QColor kVerdictEmpty = QColor(0, 0, 0);
// Also the text colour of the highlighted row in the grid.
inline const QColor kVerdictText = QColor::fromRgb(verdictrgb::kText);
inline const QColor kLabelText = QColor(255, 255, 255);

// The page writes the button colours into style sheets by name, lime as "#00ff00".
inline const QColor kStartButton = QColor(0, 255, 0);     // lime
inline const QColor kStopButton = QColor(255, 0, 0);
inline const QColor kSaveButton = QColor(255, 255, 0);    // yellow
inline const QColor kClearButton = QColor(255, 0, 255);   // fuchsia

}  // namespace qvt::runcolour
