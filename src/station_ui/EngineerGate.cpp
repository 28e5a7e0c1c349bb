/*
 * Puts password dialogs in front of the engineer lock: the lock keeps the mode and the lockout,
 * while this class asks, shows the outcome and emits ModeChanged. Switching the lock and changing
 * its password both pass through Allow first, so in operator mode they ask for the current
 * password.
 */
#include "station_ui/EngineerGate.h"

namespace qvt {

EngineerGate::EngineerGate(EngineerLock& lock, Dialogs& dialogs, QObject* parent)
    : QObject(parent), lock_(lock), dialogs_(dialogs) {}

std::optional<QString> EngineerGate::AskPassword(const QString& prompt) {
  return dialogs_.AskSecret(locktext::kCaption, prompt);
}

bool EngineerGate::Allow() {
  if (!lock_.OperatorMode()) return true;
  // During a lockout no password is asked for, so no attempt reaches the lock.
  if (const int wait = lock_.LockoutSecondsLeft(); wait > 0) {
    dialogs_.ShowWarning(locktext::kLockedOut.arg(wait), locktext::kCaption);
    return false;
  }
  const std::optional<QString> password = AskPassword(locktext::kEnterPassword);
  if (!password) return false;
  switch (lock_.TryUnlock(*password)) {
    case UnlockResult::Unlocked:
      emit ModeChanged(false);
      return true;
    case UnlockResult::Wrong:
      // Asked again because this wrong attempt may itself have started a lockout.
      if (const int wait = lock_.LockoutSecondsLeft(); wait > 0)
        dialogs_.ShowWarning(locktext::kLockedOut.arg(wait), locktext::kCaption);
      else
        dialogs_.ShowWarning(locktext::kWrongPassword, locktext::kCaption);
      return false;
    case UnlockResult::LockedOut:
      dialogs_.ShowWarning(locktext::kLockedOut.arg(lock_.LockoutSecondsLeft()), locktext::kCaption);
      return false;
  }
  return false;
}

std::optional<QString> EngineerGate::AskNewPassword() {
  const std::optional<QString> first = AskPassword(locktext::kNewPassword);
  // Cancelling and an empty entry both end the change without a message.
  if (!first || first->isEmpty()) return std::nullopt;
  const std::optional<QString> second = AskPassword(locktext::kRepeatPassword);
  if (!second) return std::nullopt;
  if (*first != *second) {
    dialogs_.ShowWarning(locktext::kPasswordsDiffer, locktext::kCaption);
    return std::nullopt;
  }
  return first;
}

void EngineerGate::SwitchLockOnOrOff() {
  if (!Allow()) return;
  if (lock_.Enabled()) {
    if (!dialogs_.AskOkCancel(locktext::kSwitchOff, locktext::kCaption)) return;
    lock_.SetEnabled(false);
    emit ModeChanged(false);
    return;
  }
  // A password left from an earlier lock may be forgotten: a new lock gets
  // a new password.
  const std::optional<QString> password = AskNewPassword();
  // The password is stored before the lock is switched on, so a failure here ends the command with
  // the lock still off.
  if (!password || !lock_.SetPassword(*password)) return;
  if (lock_.SetEnabled(true)) dialogs_.ShowNotice(locktext::kLockOn);
  // Reports the mode the lock is in now, rather than assuming that switching it on means operator
  // mode.
  emit ModeChanged(lock_.OperatorMode());
}

void EngineerGate::ChangePassword() {
  if (!Allow()) return;
  const std::optional<QString> password = AskNewPassword();
  if (password && lock_.SetPassword(*password)) dialogs_.ShowNotice(locktext::kPasswordChanged);
}

void EngineerGate::EnterOperatorMode(bool designerEditing) {
  // With the lock off there is no operator mode to enter, and being in it already needs no second
  // signal.
  if (!lock_.Enabled() || lock_.OperatorMode()) return;
  if (designerEditing) {
    dialogs_.ShowWarning(locktext::kFinishEditing, locktext::kCaption);
    return;
  }
  lock_.Relock();
  emit ModeChanged(true);
}

}  // namespace qvt
