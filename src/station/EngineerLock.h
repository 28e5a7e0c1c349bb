#pragma once
// The engineer lock. Off by default, so the program works as always until an
// engineer sets a password and switches it on. While it is on the program
// starts in operator mode: changing the procedure, the instrument's utility
// settings and the station settings need the engineer password; the
// engineer's mode lasts until the engineer returns to operator mode or the
// program ends. Five wrong passwords in a row close the prompt for 30
// seconds, across a restart too.

#include <QDateTime>
#include <QSettings>
#include <QString>

#include <functional>

namespace qvt {

inline constexpr int kMaxWrongPasswords = 5;
inline constexpr int kPasswordLockoutSeconds = 30;

enum class UnlockResult { Unlocked, Wrong, LockedOut };

class EngineerLock {
 public:
  // `settings` keeps the switch, the hash and the count of wrong tries;
  // `clock` gives the current time (tests move it).
  EngineerLock(QSettings& settings, std::function<QDateTime()> clock);

  bool Enabled() const;
  bool HasPassword() const;
  // Locked actions need the password now.
  bool OperatorMode() const { return Enabled() && !engineer_; }

  UnlockResult TryUnlock(const QString& password);
  // Seconds until the prompt opens again; 0 when it is open.
  int LockoutSecondsLeft() const;
  // Back to operator mode.
  void Relock() { engineer_ = false; }

  // Only outside operator mode. An empty password is refused.
  bool SetPassword(const QString& password);
  // Switching on needs a password; switching on leaves the engineer in
  // engineer mode until Relock, so the change of mode is the engineer's own.
  bool SetEnabled(bool enabled);

 private:
  QSettings& settings_;
  std::function<QDateTime()> clock_;
  bool engineer_ = false;
};

}  // namespace qvt
