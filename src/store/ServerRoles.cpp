#include "store/ServerRoles.h"

namespace qvt {

namespace {

// The station ids (and host names) of the role that is logged in.
const char* const kOwnStations =
    "(SELECT s.id FROM station s JOIN station_role r ON r.host_name = s.host_name "
    "WHERE r.role_name = current_user)";
const char* const kOwnHosts = "(SELECT host_name FROM station_role WHERE role_name = current_user)";

QStringList Policies(const QString& table, const QString& own) {
  QStringList statements{QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(table)};
  for (const char* name : {"qvt_read", "qvt_insert", "qvt_update"})
    statements << QStringLiteral("DROP POLICY IF EXISTS %1 ON %2").arg(QLatin1String(name), table);
  statements << QStringLiteral("CREATE POLICY qvt_read ON %1 FOR SELECT USING (true)").arg(table)
             << QStringLiteral("CREATE POLICY qvt_insert ON %1 FOR INSERT WITH CHECK (%2)").arg(table, own);
  return statements;
}

}  // namespace

QStringList ServerRoleStatements() {
  const QString ownStations = QString::fromLatin1(kOwnStations);
  const QString ownRuns = QStringLiteral("run_id IN (SELECT id FROM run WHERE station_id IN %1)").arg(ownStations);
  QStringList statements{
      QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '%1') THEN "
                     "CREATE ROLE %1 NOLOGIN; END IF; END $$")
          .arg(kStationGroupRole),
      QStringLiteral("CREATE TABLE IF NOT EXISTS station_role (role_name TEXT PRIMARY KEY, host_name TEXT NOT NULL)"),
      QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM %1").arg(kStationGroupRole),
      QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(kStationGroupRole),
      QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(kStationGroupRole),
      // The shared look-ups: inserted when missing, never changed.
      QStringLiteral("GRANT INSERT ON station, instrument, procedure, step_setting, run, run_row, audit_entry TO %1")
          .arg(kStationGroupRole),
      QStringLiteral("GRANT UPDATE ON run, run_row TO %1").arg(kStationGroupRole),
  };
  statements << Policies(QStringLiteral("run"), QStringLiteral("station_id IN %1").arg(ownStations))
             << QStringLiteral("CREATE POLICY qvt_update ON run FOR UPDATE USING (station_id IN %1) "
                               "WITH CHECK (station_id IN %1)")
                    .arg(ownStations);
  statements << Policies(QStringLiteral("run_row"), ownRuns)
             << QStringLiteral("CREATE POLICY qvt_update ON run_row FOR UPDATE USING (%1) WITH CHECK (%1)").arg(ownRuns);
  statements << Policies(QStringLiteral("audit_entry"), QStringLiteral("station IN %1").arg(QLatin1String(kOwnHosts)));
  return statements;
}

QString StationRoleMappingStatement() {
  return QStringLiteral(
      "INSERT INTO station_role (role_name, host_name) VALUES (?, ?) "
      "ON CONFLICT (role_name) DO UPDATE SET host_name = excluded.host_name");
}

}  // namespace qvt
