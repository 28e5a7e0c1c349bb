#pragma once
// The colours of the test page, as operators know them.

#include <QColor>

namespace qvt::runcolour {

inline const QColor kPanel = QColor(0, 0, 0);
inline const QColor kGridText = QColor(0, 255, 0);  // lime
inline const QColor kGridLines = QColor(255, 255, 255);
inline const QColor kSelectionIdle = QColor(255, 255, 0);  // yellow
inline const QColor kSelectionRunning = QColor(255, 0, 0);
inline const QColor kVerdictPass = QColor(0, 255, 0);
inline const QColor kVerdictNotPass = QColor(255, 0, 0);
inline const QColor kVerdictStop = QColor(255, 255, 0);  // yellow, like the idle highlight
// A run the instrument or the line ended: neither a failure nor a stop.
inline const QColor kVerdictError = QColor(255, 140, 0);  // orange
inline const QColor kVerdictEmpty = QColor(0, 0, 0);
inline const QColor kVerdictText = QColor(0, 0, 0);
inline const QColor kLabelText = QColor(255, 255, 255);

inline const QColor kStartButton = QColor(0, 255, 0);     // lime
inline const QColor kStopButton = QColor(255, 0, 0);
inline const QColor kSaveButton = QColor(255, 255, 0);    // yellow
inline const QColor kClearButton = QColor(255, 0, 255);   // fuchsia

}  // namespace qvt::runcolour
