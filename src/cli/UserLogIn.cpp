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
  LogInCheck check(policy, TrailLogInHistory([&trail] { return &trail.Store(); }, context.station), context.clock);
  if (const int left = check.LockoutSecondsLeft(userId); left > 0) {
    context.printError(QStringLiteral("user %1 is locked for %2 s after wrong PINs").arg(userId).arg(left));
    return std::nullopt;
  }
  const std::optional<QString> pin = context.readPin(pinFd, QStringLiteral("PIN for %1: ").arg(userId));
  if (!pin) {
    context.printError(QStringLiteral("no PIN could be read (--pin-fd N, or type it at the terminal)"));
    return std::nullopt;
  }
  const LogInResult result = check.Try(userId, *pin);
  StoreStatus status;
  switch (result.outcome) {
    case LogInOutcome::LoggedIn:
      status = trail.Record(result.user.id, audit::kLogIn, kProgramObject);
      if (!status.ok) {
        context.printError(QStringLiteral("the log-in could not be written to the audit trail: %1")
                               .arg(status.message.section(u'\n', 0, 0)));
        return std::nullopt;
      }
      return result.user;
    case LogInOutcome::Wrong:
      trail.Record(result.userId, audit::kLogInFailed, kProgramObject);
      context.printError(QStringLiteral("log-in refused: unknown user or wrong PIN"));
      return std::nullopt;
    case LogInOutcome::LockedOut:
      if (result.lockStarted) {
        trail.Record(result.userId, audit::kLogInFailed, kProgramObject);
        trail.Record(result.userId, audit::kLockedOut, kProgramObject, {}, QString::number(result.secondsLeft));
      }
      context.printError(
          QStringLiteral("user %1 is locked for %2 s after wrong PINs").arg(userId).arg(result.secondsLeft));
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace qvt::cli
