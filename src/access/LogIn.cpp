/*
 * Decides whether a log-in succeeds and keeps count of wrong PINs. TryLogInInTrail has the store
 * read the user's latest entries and call back; the callback decides through TryAgainst and
 * returns the entries to append. TryWith does the deciding for both ways in: it finds the user,
 * asks StateOf for the lock, and only then checks the PIN. StateOf joins the trail with decided_,
 * the outcomes this object remembers itself.
 */
#include "access/LogIn.h"

#include "access/AuditEvents.h"
#include "station/PasswordHash.h"

#include <algorithm>

namespace qvt {

// Walks back in time and stops at the first log-in or lock-out, so the order matters. Failed,
// failed, log-in, failed (newest first) gives 2 wrong PINs; the older failure no longer counts.
LockState LockStateOf(const std::vector<AuditEntry>& newestFirst) {
  LockState state;
  for (const AuditEntry& entry : newestFirst) {
    if (entry.event == audit::kLogIn) break;
    if (entry.event == audit::kLockedOut) {
      state.lockedUtc = entry.utc;
      break;
    }
    if (entry.event == audit::kLogInFailed) ++state.wrongPins;
  }
  return state;
}

int LockSecondsLeft(const LockState& state, const QDateTime& now) {
  if (!state.lockedUtc.isValid()) return 0;
  // With 400 ms left the result is 1 second. If the clock was set back an hour, some 3630 seconds
  // would be left, and the cap makes that 30.
  const qint64 leftMs = now.msecsTo(state.lockedUtc.addSecs(kPinLockoutSeconds));
  if (leftMs <= 0) return 0;
  // Whole seconds, rounded up: a lock with 0.4 s left is still a lock.
  return static_cast<int>(std::min<qint64>((leftMs + 999) / 1000, kPinLockoutSeconds));
}

LogInCheck::LogInCheck(const StationPolicy& policy, LogInHistory history, std::function<QDateTime()> clock)
    : policy_(policy), history_(std::move(history)), clock_(std::move(clock)) {}

LockState LogInCheck::StateOf(const QString& userId, const std::optional<std::vector<AuditEntry>>& trail) const {
  std::vector<AuditEntry> own;
  // decided_ is oldest first, and LockStateOf needs the newest first, hence the reverse walk.
  for (auto it = decided_.rbegin(); it != decided_.rend(); ++it)
    if (it->userId == userId) own.push_back(*it);
  LockState state = LockStateOf(own);
  if (!trail) return state;
  // The stricter of the two: the trail holds the earlier runs of the
  // program, this check what it decided even where the trail was not written.
  const LockState fromTrail = LockStateOf(*trail);
  // The larger count, not the sum: a wrong PIN that reached the trail is also in decided_, so
  // three tries would count as six and lock the user too early.
  state.wrongPins = std::max(state.wrongPins, fromTrail.wrongPins);
  if (fromTrail.lockedUtc.isValid() && (!state.lockedUtc.isValid() || fromTrail.lockedUtc > state.lockedUtc))
    state.lockedUtc = fromTrail.lockedUtc;
  return state;
}

// Sets only what StateOf reads back: the user, the event and the time, from which a lock is
// measured.
void LogInCheck::Remember(const QString& userId, const QString& event) {
  AuditEntry entry;
  entry.userId = userId;
  entry.event = event;
  entry.utc = clock_().toUTC();
  decided_.push_back(std::move(entry));
}

int LogInCheck::LockoutSecondsLeft(const QString& userId) const {
  return LockSecondsLeft(StateOf(userId, history_ ? history_(userId) : std::nullopt), clock_());
}

QString LogInCheck::UserIdOf(const QString& who) const {
  // The id is tried before the badge, so a text that is both names the user with that id.
  const StationUser* user = policy_.FindUser(who.trimmed());
  if (!user) user = policy_.FindByBadge(who.trimmed());
  return user ? user->id : QString();
}

LogInResult LogInCheck::Try(const QString& who, const QString& pin) {
  return TryWith(who, pin, [this](const QString& userId) {
    return history_ ? history_(userId) : std::optional<std::vector<AuditEntry>>();
  });
}

LogInResult LogInCheck::TryAgainst(const QString& who, const QString& pin, const std::vector<AuditEntry>& trail) {
  return TryWith(who, pin, [&trail](const QString&) { return std::optional<std::vector<AuditEntry>>(trail); });
}

// The trail is asked for through a function, because the user's id is known only after the lookup
// here. An unknown user leaves with the default outcome, Wrong, and an empty userId.
LogInResult LogInCheck::TryWith(const QString& typed, const QString& pin,
                                const std::function<std::optional<std::vector<AuditEntry>>(const QString&)>& trailOf) {
  LogInResult result;
  // Blanks around the id are no part of it, wherever it was typed.
  const QString who = typed.trimmed();
  const StationUser* user = policy_.FindUser(who);
  if (!user) user = policy_.FindByBadge(who);
  if (!user) {
    // What was typed is not kept: it may be a PIN typed into the wrong field.
    return result;
  }
  result.userId = user->id;
  const LockState state = StateOf(user->id, trailOf(user->id));
  // A try during a lock ends before the PIN is looked at and is not remembered, so it neither
  // counts nor lengthens the lock.
  if ((result.secondsLeft = LockSecondsLeft(state, clock_())) > 0) {
    result.outcome = LogInOutcome::LockedOut;
    return result;
  }
  // A disabled user fails even with the right PIN, and the try counts as a wrong one.
  if (user->enabled && PasswordMatches(pin, user->pinHash)) {
    Remember(user->id, audit::kLogIn);
    result.outcome = LogInOutcome::LoggedIn;
    result.user = *user;
    return result;
  }
  // `state` was read before this try was remembered, hence the + 1 below: with 4 earlier wrong
  // PINs this is the fifth and starts the lock.
  Remember(user->id, audit::kLogInFailed);
  // A lock that ran out starts the count again.
  if (state.wrongPins + 1 >= kMaxWrongPins) {
    // Must come after the failed log-in. Read newest first, the lock-out is then met first and the
    // count starts again at 0; the other way round it would start at 1.
    Remember(user->id, audit::kLockedOut);
    result.outcome = LogInOutcome::LockedOut;
    result.secondsLeft = kPinLockoutSeconds;
    result.lockStarted = true;
  }
  return result;
}

TrailedLogIn TryLogInInTrail(LogInCheck& check, SqlResultStore* store, const QString& station,
                             const QString& object, const QString& who, const QString& pin,
                             const std::function<QDateTime()>& clock) {
  TrailedLogIn tried;
  const QString userId = check.UserIdOf(who);
  const auto stamp = [&](const QString& event, const QString& newValue = {}) {
    AuditEntry entry;
    entry.utc = (clock ? clock() : QDateTime::currentDateTimeUtc()).toUTC();
    entry.userId = userId;
    entry.event = event;
    entry.object = object;
    entry.newValue = newValue;
    return entry;
  };
  if (!store || userId.isEmpty()) {
    // An unknown id has no count and checks no PIN; without a store only
    // the check's memory counts.
    tried.result = check.Try(who, pin);
    if (!store) {
      tried.written = StoreStatus::Failed(QStringLiteral("no result store"));
    } else {
      // The entry carries an empty user id, and what was typed is not put into it.
      AuditEntry failed = stamp(audit::kLogInFailed);
      failed.station = station;
      tried.written = store->AppendAuditEntry(&failed);
    }
    return tried;
  }
  // Set once the callback has run. If the entries then cannot be written, the decision still
  // stands and `written` carries the failure.
  bool decided = false;
  tried.written = store->AppendAuditDecided(
      station, userId, {audit::kLogIn, audit::kLogInFailed, audit::kLockedOut}, kMaxWrongPins + 1,
      [&](const std::vector<AuditEntry>& newestFirst) {
        decided = true;
        tried.result = check.TryAgainst(who, pin, newestFirst);
        std::vector<AuditEntry> entries;
        switch (tried.result.outcome) {
          case LogInOutcome::LoggedIn:
            entries.push_back(stamp(audit::kLogIn));
            break;
          case LogInOutcome::Wrong:
            entries.push_back(stamp(audit::kLogInFailed));
            break;
          case LogInOutcome::LockedOut:
            // A try refused during a running lock adds no entry. One that starts the lock adds
            // two, in the order LockStateOf relies on.
            if (tried.result.lockStarted) {
              entries.push_back(stamp(audit::kLogInFailed));
              entries.push_back(stamp(audit::kLockedOut, QString::number(tried.result.secondsLeft)));
            }
            break;
        }
        return entries;
      });
  // The trail could not be locked and read: no PIN is checked past the count.
  if (!decided) {
    tried.checked = false;
    tried.result = LogInResult{};
    tried.result.userId = userId;
  }
  return tried;
}

LogInHistory TrailLogInHistory(std::function<SqlResultStore*()> store, QString station) {
  return [store = std::move(store), station = std::move(station)](
             const QString& userId) -> std::optional<std::vector<AuditEntry>> {
    SqlResultStore* trail = store ? store() : nullptr;
    // No store and a failed read both give nullopt, on which StateOf goes by this check's own
    // memory alone.
    if (!trail) return std::nullopt;
    StoreStatus status;
    std::vector<AuditEntry> entries = trail->LatestAuditEntries(
        station, userId, {audit::kLogIn, audit::kLogInFailed, audit::kLockedOut}, kMaxWrongPins + 1, &status);
    if (!status.ok) return std::nullopt;
    return entries;
  };
}

}  // namespace qvt
