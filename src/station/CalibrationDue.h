#pragma once
// When an instrument's calibration runs out, and what the station says
// about it: a warning from 30 days before the due date, and past it a Start
// the station may refuse.

#include <QDate>
#include <QString>

namespace qvt {

inline constexpr int kCalibrationWarningDays = 30;

enum class CalibrationState {
  NotKept,  // no due date kept for the instrument
  Valid,
  DueSoon,  // within kCalibrationWarningDays of the due date (the due day included)
  Overdue,  // past the due date
};

CalibrationState CalibrationStateOn(const QDate& dueDate, const QDate& today);

// "Calibration of instrument GE1234567 is due on 2026-03-31, in 12 days." or
// "... was due on 2026-03-31: it is overdue."; empty when not due soon.
QString CalibrationNotice(const QString& instrumentSerial, const QDate& dueDate, const QDate& today);

// Why a Start is refused for the instrument's calibration; empty when it is
// not (not past its due date, or nothing asks for the refusal). The policy's
// block also refuses an instrument with no due date kept. `bySetting`:
// the station setting asks for it; `byPolicy`: the station policy's
// calibration block, which the operator cannot turn off. The window and
// qvt-run both ask here.
QString CalibrationStartRefusal(const QString& instrumentSerial, const QDate& dueDate, const QDate& today,
                                bool bySetting, bool byPolicy);

}  // namespace qvt
