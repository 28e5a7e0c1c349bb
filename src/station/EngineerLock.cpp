/*
 * Decides whether locked actions need the engineer password, and counts wrong tries. The switch,
 * hash, try count and end of lockout live in QSettings and so outlast a restart, while engineer_
 * lives only in memory, so an enabled lock starts in operator mode. TryUnlock asks
 * LockoutSecondsLeft before it looks at the password.
 */
#include "station/EngineerLock.h"

#include "station/PasswordHash.h"

namespace qvt {

namespace {
const QString kEnabledKey = QStringLiteral("EngineerLock/Enabled");
const QString kHashKey = QStringLiteral("EngineerLock/PasswordHash");
const QString kWrongTriesKey = QStringLiteral("EngineerLock/WrongTries");
const QString kLockedUntilKey = QStringLiteral("EngineerLock/LockedUntilUtc");
}  // namespace

EngineerLock::EngineerLock(QSettings& settings, std::function<QDateTime()> clock)
    : settings_(settings), clock_(std::move(clock)) {}

bool EngineerLock::Enabled() const {
  // A switch without a hash could never be opened again: it counts as off.
  return settings_.value(kEnabledKey, false).toBool() && HasPassword();
}

bool EngineerLock::HasPassword() const { return !settings_.value(kHashKey).toString().isEmpty(); }

int EngineerLock::LockoutSecondsLeft() const {
  const QDateTime until =
      QDateTime::fromString(settings_.value(kLockedUntilKey).toString(), Qt::ISODateWithMs);
  // No stored end of lockout, or one that does not parse, means the prompt is open.
  if (!until.isValid()) return 0;
  const qint64 left = clock_().secsTo(until);
  if (left <= 0) return 0;
  // A clock set back must not stretch the wait beyond its length.
  return static_cast<int>(std::min<qint64>(left, kPasswordLockoutSeconds));
}

UnlockResult EngineerLock::TryUnlock(const QString& password) {
  // During a lockout even the right password is turned away, and the try is not counted.
  if (LockoutSecondsLeft() > 0) return UnlockResult::LockedOut;
  if (PasswordMatches(password, settings_.value(kHashKey).toString())) {
    settings_.remove(kWrongTriesKey);
    settings_.remove(kLockedUntilKey);
    engineer_ = true;
    return UnlockResult::Unlocked;
  }
  const int wrong = settings_.value(kWrongTriesKey, 0).toInt() + 1;
  if (wrong >= kMaxWrongPasswords) {
    // The count gives way to the lockout time, so after the wait there are again five tries: wrong
    // tries 1 to 4 are stored, the fifth locks.
    settings_.remove(kWrongTriesKey);
    settings_.setValue(kLockedUntilKey,
                       clock_().toUTC().addSecs(kPasswordLockoutSeconds).toString(Qt::ISODateWithMs));
  } else {
    settings_.setValue(kWrongTriesKey, wrong);
  }
  settings_.sync();
  return UnlockResult::Wrong;
}

bool EngineerLock::SetPassword(const QString& password) {
  // With the lock off OperatorMode is false, which is what lets the first password be set.
  if (OperatorMode() || password.isEmpty()) return false;
  settings_.setValue(kHashKey, HashPassword(password));
  settings_.sync();
  return true;
}

bool EngineerLock::SetEnabled(bool enabled) {
  if (OperatorMode()) return false;
  if (enabled && !HasPassword()) return false;
  settings_.setValue(kEnabledKey, enabled);
  settings_.sync();
  // Without this, switching on would drop the engineer into operator mode at once.
  engineer_ = enabled;
  return true;
}

}  // namespace qvt
