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

// A run whose end is recorded is kept as it was ended: a station may send
// it again unchanged (the forwarder does when it did not hear the server)
// and fill in what was not set yet (its line fields, its release, sent in
// the same batch), never change what it holds. The tables' owner and the
// superusers are not held. Its rows are not held here: a batch may bring
// rows of a run the server already holds as ended.
QStringList ClosedRunStatements() {
  return {
      QStringLiteral(
          "CREATE OR REPLACE FUNCTION qvt_closed_run_kept() RETURNS trigger LANGUAGE plpgsql AS $$ "
          "BEGIN "
          "IF pg_has_role(current_user, (SELECT relowner FROM pg_class WHERE oid = TG_RELID), 'MEMBER') THEN "
          "RETURN NEW; END IF; "
          "IF OLD.ended_utc IS NOT NULL AND EXISTS (SELECT 1 FROM jsonb_each(to_jsonb(OLD)) o "
          "JOIN jsonb_each(to_jsonb(NEW)) n USING (key) "
          "WHERE o.value <> 'null'::jsonb AND o.value IS DISTINCT FROM n.value) THEN "
          "RAISE EXCEPTION 'run % has ended: its record is kept as it was', OLD.id USING ERRCODE = '42501'; "
          "END IF; RETURN NEW; END $$"),
      QStringLiteral("DROP TRIGGER IF EXISTS run_closed_kept ON run"),
      QStringLiteral("CREATE TRIGGER run_closed_kept BEFORE UPDATE ON run FOR EACH ROW "
                     "EXECUTE FUNCTION qvt_closed_run_kept()"),
  };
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
      // The highest entry each station's chain reached, kept by the owner's
      // function alone: entries cut off the end later show at verify.
      QStringLiteral("CREATE TABLE IF NOT EXISTS audit_mark (station TEXT PRIMARY KEY, highest_seq BIGINT NOT NULL)"),
      QStringLiteral("CREATE OR REPLACE FUNCTION qvt_audit_mark() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
                     "SET search_path = public AS $$ BEGIN "
                     "INSERT INTO audit_mark (station, highest_seq) VALUES (NEW.station, NEW.seq) "
                     "ON CONFLICT (station) DO UPDATE SET highest_seq = greatest(audit_mark.highest_seq, excluded.highest_seq); "
                     "RETURN NEW; END $$"),
      QStringLiteral("DROP TRIGGER IF EXISTS audit_entry_mark ON audit_entry"),
      QStringLiteral("CREATE TRIGGER audit_entry_mark AFTER INSERT ON audit_entry FOR EACH ROW "
                     "EXECUTE FUNCTION qvt_audit_mark()"),
      QStringLiteral("INSERT INTO audit_mark (station, highest_seq) SELECT station, max(seq) FROM audit_entry "
                     "GROUP BY station ON CONFLICT (station) DO UPDATE SET "
                     "highest_seq = greatest(audit_mark.highest_seq, excluded.highest_seq)"),
      QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM %1").arg(kStationGroupRole),
      QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(kStationGroupRole),
      QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(kStationGroupRole),
      // The shared look-ups: inserted when missing, never changed.
      QStringLiteral("GRANT INSERT ON station, instrument, procedure, step_setting, run, run_row, audit_entry TO %1")
          .arg(kStationGroupRole),
      // Only what sending a run again, its end and its release need.
      QStringLiteral("GRANT UPDATE (ended_utc, verdict, released_by, released_utc, part_number, operator_id, "
                     "attempt, engineering) ON run TO %1")
          .arg(kStationGroupRole),
      QStringLiteral("GRANT UPDATE ON run_row TO %1").arg(kStationGroupRole),
  };
  statements << ClosedRunStatements();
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
