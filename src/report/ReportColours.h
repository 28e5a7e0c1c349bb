#pragma once
// The colours of a report: the verdicts as the test page shows them, so an
// operator reads a certificate the way they read the grid.

#include "run/VerdictColours.h"

#include <QColor>

namespace qvt::reportcolour {

inline const QColor kPass = QColor::fromRgb(verdictrgb::kPass);
inline const QColor kFail = QColor::fromRgb(verdictrgb::kNotPass);
inline const QColor kStop = QColor::fromRgb(verdictrgb::kStop);
inline const QColor kError = QColor::fromRgb(verdictrgb::kError);
inline const QColor kIncomplete = QColor(200, 200, 200);
inline const QColor kVerdictText = QColor::fromRgb(verdictrgb::kText);
// A FAIL verdict must read on a monochrome printer too.
inline const QColor kFailStrong = QColor::fromRgb(verdictrgb::kFailStrong);
inline const QColor kFailStrongText = QColor::fromRgb(verdictrgb::kFailStrongText);
inline const QColor kFailOutline = QColor::fromRgb(verdictrgb::kFailOutline);
// A failed row's measured values: a tint that still reads in grey print.
inline const QColor kFailedValue = QColor(255, 205, 205);
inline const QColor kPassCell = QColor(205, 255, 205);
inline const QColor kHeadFill = QColor(228, 228, 228);
inline const QColor kRule = QColor(90, 90, 90);
inline const QColor kLabel = QColor(80, 80, 80);

}  // namespace qvt::reportcolour
