#pragma once
// The roles of a shared PostgreSQL server, set up by its administrator
// (`qvt-run station server-roles`) after the schema: stations log in as
// roles of the group qvt_station and may read every result, insert their
// own runs, rows and audit entries, and update only their own open runs
// and rows (a run ended, a held row replaced); a run whose end is recorded
// is kept as it was (its rows are not held yet). Nobody but the owner deletes. A mark per station of
// the highest audit entry taken is kept by the owner's trigger alone. Which
// station a login role is comes from the table station_role, which only
// the administrator writes.

#include <QString>
#include <QStringList>

namespace qvt {

inline const QString kStationGroupRole = QStringLiteral("qvt_station");
// The chain of the server's own administration (roles set up, a login
// mapped): never a host name, so it conflicts with no station's chain.
inline const QString kServerAdministrationChain = QStringLiteral("(server administration)");

// In order, in one transaction; running them again changes nothing.
QStringList ServerRoleStatements();

// Makes `loginRole` the role of the station `hostName` (its runs' host name).
// Values are bound: {role} and {host} are the two parameters, in order.
QString StationRoleMappingStatement();

}  // namespace qvt
