#include "access/LogIn.h"

#include "station/PasswordHash.h"

namespace qvt {

namespace {
QString WrongKey(const QString& id) { return QStringLiteral("wrong/") + id; }
QString UntilKey(const QString& id) { return QStringLiteral("locked_until/") + id; }
}  // namespace

LogInCheck::LogInCheck(const StationPolicy& policy, QSettings& attempts, std::function<QDateTime()> clock)
    : policy_(policy), attempts_(attempts), clock_(std::move(clock)) {}

int LogInCheck::LockoutSecondsLeft(const QString& userId) const {
  const QDateTime until = QDateTime::fromString(attempts_.value(UntilKey(userId)).toString(), Qt::ISODateWithMs);
  if (!until.isValid()) return 0;
  const qint64 left = clock_().secsTo(until);
  if (left <= 0) return 0;
  // A clock set back must not stretch the wait beyond its length.
  return static_cast<int>(std::min<qint64>(left, kPinLockoutSeconds));
}

LogInResult LogInCheck::Try(const QString& who, const QString& pin) {
  LogInResult result;
  const StationUser* user = policy_.FindUser(who);
  if (!user) user = policy_.FindByBadge(who);
  if (!user) {
    // What was typed is not kept: it may be a PIN typed into the wrong field.
    return result;
  }
  result.userId = user->id;
  if ((result.secondsLeft = LockoutSecondsLeft(user->id)) > 0) {
    result.outcome = LogInOutcome::LockedOut;
    return result;
  }
  if (user->enabled && PasswordMatches(pin, user->pinHash)) {
    attempts_.remove(WrongKey(user->id));
    attempts_.remove(UntilKey(user->id));
    attempts_.sync();
    result.outcome = LogInOutcome::LoggedIn;
    result.user = *user;
    return result;
  }
  const int wrong = attempts_.value(WrongKey(user->id), 0).toInt() + 1;
  if (wrong >= kMaxWrongPins) {
    attempts_.remove(WrongKey(user->id));
    attempts_.setValue(UntilKey(user->id),
                       clock_().toUTC().addSecs(kPinLockoutSeconds).toString(Qt::ISODateWithMs));
    result.outcome = LogInOutcome::LockedOut;
    result.secondsLeft = kPinLockoutSeconds;
    result.lockStarted = true;
  } else {
    attempts_.setValue(WrongKey(user->id), wrong);
  }
  attempts_.sync();
  return result;
}

}  // namespace qvt
