/*
 * Sorts an instrument's due date into a calibration state and words the station's messages from
 * it. CalibrationNotice and CalibrationStartRefusal both take their state from CalibrationStateOn,
 * so the warning and the refusal agree on the day a calibration runs out. The caller passes in
 * today's date; nothing here reads a clock.
 */
#include "station/CalibrationDue.h"

namespace qvt {

CalibrationState CalibrationStateOn(const QDate& dueDate, const QDate& today) {
  if (!dueDate.isValid() || !today.isValid()) return CalibrationState::NotKept;
  // Negative once the due date has passed. The due day itself gives 0 and is still DueSoon, as is
  // 30 days ahead; 31 days ahead is Valid.
  const qint64 daysLeft = today.daysTo(dueDate);
  if (daysLeft < 0) return CalibrationState::Overdue;
  if (daysLeft <= kCalibrationWarningDays) return CalibrationState::DueSoon;
  return CalibrationState::Valid;
}

QString CalibrationNotice(const QString& instrumentSerial, const QDate& dueDate, const QDate& today) {
  const QString due = dueDate.toString(Qt::ISODate);
  switch (CalibrationStateOn(dueDate, today)) {
    case CalibrationState::Overdue:
      return QStringLiteral("Calibration of instrument %1 was due on %2: it is overdue.").arg(instrumentSerial, due);
    case CalibrationState::DueSoon: {
      const qint64 days = today.daysTo(dueDate);
      const QString when = days == 0   ? QStringLiteral("today")
                           : days == 1 ? QStringLiteral("tomorrow")
                                       : QStringLiteral("in %1 days").arg(days);
      // The three-argument arg() fills all places in one pass, so a serial that happens to contain
      // "%2" is not filled in again.
      return QStringLiteral("Calibration of instrument %1 is due on %2, %3.").arg(instrumentSerial, due, when);
    }
    case CalibrationState::NotKept:
    case CalibrationState::Valid:
      break;
  }
  return {};
}

QString CalibrationStartRefusal(const QString& instrumentSerial, const QDate& dueDate, const QDate& today,
                                bool bySetting, bool byPolicy) {
  const CalibrationState state = CalibrationStateOn(dueDate, today);
  // Under the block an instrument nobody entered a calibration for is no
  // better than an overdue one: the block would be void by leaving it out.
  if (byPolicy && state == CalibrationState::NotKept)
    return QStringLiteral("No calibration of instrument %1 is on record.\nThe station policy does not start a test "
                          "without one (calibration block): an engineer enters its certificate and due date in "
                          "Station Settings.")
        .arg(instrumentSerial.isEmpty() ? QStringLiteral("(serial unknown)") : instrumentSerial);
  // The station setting alone refuses only an overdue instrument; one with no due date gets past
  // it, and is stopped above only under the policy.
  if ((!bySetting && !byPolicy) || state != CalibrationState::Overdue) return {};
  // The state is Overdue here, so the notice is never empty. When both ask for the refusal, the
  // policy's wording wins.
  return CalibrationNotice(instrumentSerial, dueDate, today) +
         (byPolicy ? QStringLiteral("\nThe station policy does not start a test with it (calibration block).")
                   : QStringLiteral("\nThis station does not start a test with it (Station Settings)."));
}

}  // namespace qvt
