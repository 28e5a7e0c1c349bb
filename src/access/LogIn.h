#pragma once
// Checking a log-in against the station policy. A user is named by id or by
// badge (a scanner types the badge and Enter); the PIN is asked either way,
// so a found or copied badge alone opens nothing. Five wrong PINs in a row
// lock that user for 30 seconds; the count lives in `attempts`, a file of the
// station's own, so a restart does not reset it.

#include "access/StationPolicy.h"

#include <QDateTime>
#include <QSettings>
#include <QString>

#include <functional>

namespace qvt {

inline constexpr int kMaxWrongPins = 5;
inline constexpr int kPinLockoutSeconds = 30;

enum class LogInOutcome {
  LoggedIn,
  Wrong,       // unknown user, disabled user or wrong PIN: the prompt says the same for all
  LockedOut,   // this try was refused unchecked, or it was the fifth wrong one
};

struct LogInResult {
  LogInOutcome outcome = LogInOutcome::Wrong;
  StationUser user;          // for LoggedIn
  QString userId;            // whom the try named, as far as known (for the audit trail)
  int secondsLeft = 0;       // for LockedOut
  bool lockStarted = false;  // this try started the lock-out
};

class LogInCheck {
 public:
  LogInCheck(const StationPolicy& policy, QSettings& attempts, std::function<QDateTime()> clock);

  // `who` is a user id or a badge id.
  LogInResult Try(const QString& who, const QString& pin);
  int LockoutSecondsLeft(const QString& userId) const;

 private:
  const StationPolicy& policy_;
  QSettings& attempts_;
  std::function<QDateTime()> clock_;
};

}  // namespace qvt
