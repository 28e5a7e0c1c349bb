/*
 * Gives the writers and readers of audit entries one shared spelling of each event. The texts are
 * stored in the entries and compared again when these are read, so a changed text no longer
 * matches the entries already written.
 */
#pragma once
// The words of the audit trail's "event" column.

#include <QString>

namespace qvt::audit {

// LockStateOf works out a user's lock from this event, the failed log-in and the lock-out.
inline const QString kLogIn = QStringLiteral("log-in");
inline const QString kLogOut = QStringLiteral("log-out");
inline const QString kLogInFailed = QStringLiteral("log-in failed");
inline const QString kLockedOut = QStringLiteral("locked out");
inline const QString kUserAdded = QStringLiteral("user added");
inline const QString kUserChanged = QStringLiteral("user changed");
inline const QString kUserDisabled = QStringLiteral("user disabled");
inline const QString kPolicyChanged = QStringLiteral("policy changed");
inline const QString kProcedureSaved = QStringLiteral("procedure saved");
inline const QString kProcedureReleased = QStringLiteral("procedure released");
inline const QString kReleaseWithdrawn = QStringLiteral("release withdrawn");
inline const QString kSettingChanged = QStringLiteral("setting changed");
inline const QString kCountersReset = QStringLiteral("counters reset");
inline const QString kStoreRenamed = QStringLiteral("store renamed");
inline const QString kServerChanged = QStringLiteral("server address changed");

}  // namespace qvt::audit
