/*
 * Logs a named user in from the command line: the id, the policy and the lock-out are checked
 * first, and only then is the PIN read. The try itself runs through TryLogInInTrail, and its
 * outcome decides between the user and a printed refusal.
 */
#include "cli/UserLogIn.h"

#include "access/AuditEvents.h"
#include "access/LogIn.h"


namespace qvt::cli {

namespace {
const QString kProgramObject = QStringLiteral("qvt-run");
}  // namespace

std::optional<StationUser> LogInUser(const StationPolicy& policy, AuditTrail& trail, const QString& givenId,
                                     int pinFd, const AdminContext& context) {
  // The same id for the lock-out, the check and the trail.
  const QString userId = givenId.trimmed();
  if (userId.isEmpty()) {
    context.printError(QStringLiteral("--user needs a user id"));
    return std::nullopt;
  }
  if (!policy.HasEnabledUser()) {
    context.printError(kNoUserSetUp);
    return std::nullopt;
  }
  LogInCheck check(policy, TrailLogInHistory([&trail] { return &trail.Store(); }, context.station), context.clock);
  // A locked user is turned away before the PIN is asked for. The try can still come back
  // LockedOut, which the switch handles.
  if (const int left = check.LockoutSecondsLeft(userId); left > 0) {
    context.printError(QStringLiteral("user %1 is locked for %2 s after wrong PINs").arg(userId).arg(left));
    return std::nullopt;
  }
  const std::optional<QString> pin = context.readPin(pinFd, QStringLiteral("PIN for %1: ").arg(userId));
  if (!pin) {
    context.printError(QStringLiteral("no PIN could be read (--pin-fd N, or type it at the terminal)"));
    return std::nullopt;
  }
  const TrailedLogIn tried =
      TryLogInInTrail(check, &trail.Store(), context.station, kProgramObject, userId, *pin, context.clock);
  const LogInResult& result = tried.result;
  // A correct PIN counts only once its entry is written, so nobody is logged in without a trace. A
  // wrong PIN whose entry failed still gets the plain refusal below, as it lets nobody in.
  if (!tried.checked || (result.outcome == LogInOutcome::LoggedIn && !tried.written.ok)) {
    context.printError(QStringLiteral("log-in refused: the audit trail could not be written: %1")
                           .arg(tried.written.message.section(u'\n', 0, 0)));
    return std::nullopt;
  }
  switch (result.outcome) {
    case LogInOutcome::LoggedIn:
      return result.user;
    case LogInOutcome::Wrong:
      context.printError(QStringLiteral("log-in refused: unknown user or wrong PIN"));
      return std::nullopt;
    case LogInOutcome::LockedOut:
      context.printError(
          QStringLiteral("user %1 is locked for %2 s after wrong PINs").arg(userId).arg(result.secondsLeft));
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace qvt::cli
