#pragma once
// The log-in of qvt-run at a station with named users: --user ID, the PIN
// from a file descriptor or the terminal, never from the command line. Every
// try goes into the audit trail.

#include "access/AuditTrail.h"
#include "access/StationPolicy.h"
#include "cli/AdminCommands.h"

#include <optional>

namespace qvt::cli {

// The logged-in user; nullopt (the reason printed) when the log-in failed.
std::optional<StationUser> LogInUser(const StationPolicy& policy, AuditTrail& trail, const QString& userId,
                                     int pinFd, const AdminContext& context);

}  // namespace qvt::cli
