#pragma once
// Checking a log-in against the station policy. A user is named by id or by
// badge (a scanner types the badge and Enter); the PIN is asked either way,
// so a found or copied badge alone opens nothing. Five wrong PINs in a row
// lock that user for 30 seconds. The count is read from the station's audit
// trail (its log-ins, failed log-ins and lock-outs), which is append-only
// and hash-chained: a restart does not reset it, and neither does anything
// in the user's own folder; taking entries out of the trail shows when the
// chain is walked. What this check itself decided counts as well, so a
// trail that cannot be read or written never lifts the lock.

#include "access/StationPolicy.h"

#include <QDateTime>
#include <QString>

#include "store/AuditEntry.h"
#include "store/SqlResultStore.h"

#include <functional>
#include <optional>
#include <vector>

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

// Where a user's lock stands, from their log-in entries newest first: the
// wrong PINs since the last log-in or lock-out, and when a lock began.
struct LockState {
  int wrongPins = 0;
  QDateTime lockedUtc;  // invalid: no lock since the last log-in
};
LockState LockStateOf(const std::vector<AuditEntry>& newestFirst);
// The seconds a lock has left at `now`; never more than its length, so a
// clock set back does not lengthen it.
int LockSecondsLeft(const LockState& state, const QDateTime& now);

// A user's latest log-in entries at a station, newest first (at most
// kMaxWrongPins + 1 of them, all a lock needs); nullopt when the trail
// cannot be read.
using LogInHistory = std::function<std::optional<std::vector<AuditEntry>>(const QString& userId)>;

// The history from the trail of `store` (asked at each check: the store may
// be set aside and made anew) at `station`.
LogInHistory TrailLogInHistory(std::function<SqlResultStore*()> store, QString station);

class LogInCheck {
 public:
  LogInCheck(const StationPolicy& policy, LogInHistory history, std::function<QDateTime()> clock);

  // `who` is a user id or a badge id; blanks around it do not count. The
  // caller writes the outcome to the trail.
  LogInResult Try(const QString& who, const QString& pin);
  // The same with the user's latest log-in entries given (newest first), as
  // read in the transaction that writes the outcome.
  LogInResult TryAgainst(const QString& who, const QString& pin, const std::vector<AuditEntry>& trail);
  int LockoutSecondsLeft(const QString& userId) const;
  // The id of the user `who` names (id or badge); empty when none.
  QString UserIdOf(const QString& who) const;

 private:
  LockState StateOf(const QString& userId, const std::optional<std::vector<AuditEntry>>& trail) const;
  LogInResult TryWith(const QString& who, const QString& pin,
                      const std::function<std::optional<std::vector<AuditEntry>>(const QString&)>& trailOf);
  void Remember(const QString& userId, const QString& event);

  const StationPolicy& policy_;
  LogInHistory history_;
  std::function<QDateTime()> clock_;
  std::vector<AuditEntry> decided_;  // this check's own outcomes, oldest first
};

// One try, checked and written as one step: the user's count is read, the
// PIN checked and the outcome's entries (log-in; failed log-in; failed
// log-in and lock-out) appended in one exclusive write transaction of
// `store`, so programs trying at the same moment take turns and each counts
// the others' wrong PINs: at most kMaxWrongPins are checked per lock,
// whatever the number of programs. Without a store, or when it cannot be
// written, the check's own memory still counts; `written` says why.
struct TrailedLogIn {
  LogInResult result;
  StoreStatus written = StoreStatus::Ok();
  bool checked = true;  // false: the store's trail could not be read; nothing was checked
};
TrailedLogIn TryLogInInTrail(LogInCheck& check, SqlResultStore* store, const QString& station,
                             const QString& object, const QString& who, const QString& pin,
                             const std::function<QDateTime()>& clock);

}  // namespace qvt
