#include "store/StoreSchema.h"

#include <QSqlError>
#include <QSqlQuery>

namespace qvt {

namespace {

// Version 1: runs and their rows. The settings of a step are shared by every
// row of that step (a million rows use a few hundred of them), so a row holds
// only what was measured. Each grid text that is cut into number and unit is
// kept as well, so a row reads back exactly as the grid showed it.
const char* const kVersion1[] = {
    "CREATE TABLE station (id {id}, host_name TEXT NOT NULL, program_version TEXT NOT NULL, "
    "UNIQUE (host_name, program_version))",
    "CREATE TABLE instrument (id {id}, model TEXT NOT NULL, serial_no TEXT NOT NULL, "
    "firmware TEXT NOT NULL, UNIQUE (model, serial_no, firmware))",
    "CREATE TABLE procedure (id {id}, sha256 TEXT NOT NULL UNIQUE, step_lines {blob} NOT NULL)",
    "CREATE TABLE step_setting (id {id}, content_key TEXT NOT NULL UNIQUE, "
    "step_text TEXT NOT NULL, step INTEGER, step_name TEXT NOT NULL, function TEXT NOT NULL, "
    "freq_text TEXT NOT NULL, freq {real}, "
    "test_value_text TEXT NOT NULL, test_value {real}, test_value_unit TEXT NOT NULL, "
    "hi_set_text TEXT NOT NULL, hi_set {real}, hi_set_unit TEXT NOT NULL, "
    "lo_set_text TEXT NOT NULL, lo_set {real}, lo_set_unit TEXT NOT NULL, "
    "ref_text TEXT NOT NULL, ref {real}, ref_unit TEXT NOT NULL, "
    "ramp_text TEXT NOT NULL, ramp {real}, timer_text TEXT NOT NULL, timer {real}, "
    "arc TEXT NOT NULL, pass_hold TEXT NOT NULL, fail_mode TEXT NOT NULL, "
    "max_hold TEXT NOT NULL, ground TEXT NOT NULL)",
    "CREATE TABLE run (id {id}, "
    "station_id BIGINT NOT NULL REFERENCES station (id), "
    "instrument_id BIGINT NOT NULL REFERENCES instrument (id), "
    "procedure_id BIGINT NOT NULL REFERENCES procedure (id), "
    "procedure_name TEXT NOT NULL, procedure_file TEXT NOT NULL, "
    "operator_name TEXT NOT NULL, dut_serial TEXT NOT NULL, "
    "mode TEXT NOT NULL, loops_set INTEGER NOT NULL, "
    "started_utc {time} NOT NULL, ended_utc {time}, verdict TEXT NOT NULL)",
    "CREATE INDEX run_started ON run (started_utc)",
    "CREATE INDEX run_ended ON run (ended_utc)",
    "CREATE INDEX run_dut_serial ON run (dut_serial)",
    "CREATE INDEX run_procedure ON run (procedure_id)",
    "CREATE TABLE run_row (run_id BIGINT NOT NULL REFERENCES run (id), "
    "record_no INTEGER NOT NULL, loop INTEGER, "
    "step_setting_id BIGINT NOT NULL REFERENCES step_setting (id), "
    "meas1_text TEXT NOT NULL, meas1 {real}, meas1_unit TEXT NOT NULL, "
    "meas2_text TEXT NOT NULL, meas2 {real}, meas2_unit TEXT NOT NULL, "
    "meas_time_text TEXT NOT NULL, meas_time {real}, verdict TEXT NOT NULL, "
    "PRIMARY KEY (run_id, record_no)){without_rowid}",
};

// Version 2: every run gets an identity of its own that stays the same when
// it is forwarded to a shared store, where several stations' run numbers
// meet; and one view gives every row with all fields of the result file.
const char* const kVersion2[] = {
    "ALTER TABLE run ADD COLUMN uid TEXT",
    "UPDATE run SET uid = {new_uid} WHERE uid IS NULL",
    "CREATE UNIQUE INDEX run_uid ON run (uid)",
    "CREATE VIEW result_row AS SELECT "
    "r.run_id, r.record_no, r.loop, s.step, s.step_name, s.function, s.freq, "
    "s.test_value, s.test_value_unit, s.hi_set, s.hi_set_unit, s.lo_set, s.lo_set_unit, "
    "s.ref, s.ref_unit, s.ramp, s.timer, s.arc, s.pass_hold, s.fail_mode, s.max_hold, "
    "s.ground, r.meas1, r.meas1_unit, r.meas2, r.meas2_unit, r.meas_time, r.verdict "
    "FROM run_row r JOIN step_setting s ON s.id = r.step_setting_id",
};

// Version 3: what a station still owes the shared server, one mark per
// write, in the order written; and the station filter of a shared store.
const char* const kVersion3[] = {
    "CREATE TABLE forward_queue (seq {serial_id}, run_id BIGINT NOT NULL REFERENCES run (id), record_no INTEGER)",
    "CREATE INDEX run_station ON run (station_id)",
};

// Version 4: runs are found by any part of the DUT serial without reading
// every run. The index is a help, not a part of the record: a back end that
// cannot build it (no trigram support, no right to add the extension) keeps a
// store that works, only slower, so these run apart and may fail.
const char* const kSqliteSerialIndex[] = {
    "CREATE VIRTUAL TABLE run_serial USING fts5(dut_serial, content='run', content_rowid='id', "
    "tokenize='trigram')",
    "INSERT INTO run_serial (run_serial) VALUES ('rebuild')",
    "CREATE TRIGGER run_serial_added AFTER INSERT ON run BEGIN "
    "INSERT INTO run_serial (rowid, dut_serial) VALUES (new.id, new.dut_serial); END",
    "CREATE TRIGGER run_serial_removed AFTER DELETE ON run BEGIN "
    "INSERT INTO run_serial (run_serial, rowid, dut_serial) VALUES ('delete', old.id, old.dut_serial); END",
    "CREATE TRIGGER run_serial_changed AFTER UPDATE OF dut_serial ON run BEGIN "
    "INSERT INTO run_serial (run_serial, rowid, dut_serial) VALUES ('delete', old.id, old.dut_serial); "
    "INSERT INTO run_serial (rowid, dut_serial) VALUES (new.id, new.dut_serial); END",
};
const char* const kPostgreSqlSerialIndex[] = {
    "CREATE EXTENSION IF NOT EXISTS pg_trgm",
    "CREATE INDEX run_dut_serial_trigram ON run USING gin (lower(dut_serial) gin_trgm_ops)",
};

constexpr int kSerialIndexVersion = 4;

// Version 5: a row's readings and verdict as values. meas1, meas2 and
// meas_time already hold the numbers; the number as shown keeps the
// instrument's resolution (and an over-range ">50.0", which has no number),
// the time gets its unit, the verdict its value and failure code. Rows of an
// older store keep NULL here and are read from their texts.
const char* const kVersion5[] = {
    "ALTER TABLE run_row ADD COLUMN meas1_number TEXT",
    "ALTER TABLE run_row ADD COLUMN meas2_number TEXT",
    "ALTER TABLE run_row ADD COLUMN meas_time_number TEXT",
    "ALTER TABLE run_row ADD COLUMN meas_time_unit TEXT",
    "ALTER TABLE run_row ADD COLUMN row_verdict TEXT",
    "ALTER TABLE run_row ADD COLUMN failure_code TEXT",
};

// Version 6: the audit trail, a hash chain per station (AuditEntry.h).
// Entries are only appended; the triggers refuse a change or a deletion
// through the program's own connection (the chain shows one made around
// them).
const char* const kVersion6[] = {
    "CREATE TABLE audit_entry (id {serial_id}, station TEXT NOT NULL, seq BIGINT NOT NULL, "
    "utc_ms BIGINT NOT NULL, user_id TEXT NOT NULL, event TEXT NOT NULL, object TEXT NOT NULL, "
    "old_value TEXT NOT NULL, new_value TEXT NOT NULL, reason TEXT NOT NULL, "
    "previous_hash TEXT NOT NULL, entry_hash TEXT NOT NULL, UNIQUE (station, seq))",
    "CREATE INDEX audit_entry_time ON audit_entry (utc_ms)",
};
const char* const kVersion6Sqlite[] = {
    "CREATE TRIGGER audit_entry_no_update BEFORE UPDATE ON audit_entry "
    "BEGIN SELECT RAISE(ABORT, 'audit entries are append-only'); END",
    "CREATE TRIGGER audit_entry_no_delete BEFORE DELETE ON audit_entry "
    "BEGIN SELECT RAISE(ABORT, 'audit entries are append-only'); END",
};
const char* const kVersion6PostgreSql[] = {
    "CREATE FUNCTION audit_entry_append_only() RETURNS trigger LANGUAGE plpgsql AS "
    "'BEGIN RAISE EXCEPTION ''audit entries are append-only''; END'",
    "CREATE TRIGGER audit_entry_append_only BEFORE UPDATE OR DELETE ON audit_entry "
    "FOR EACH ROW EXECUTE FUNCTION audit_entry_append_only()",
};

// Version 7: what a certificate of the run must say and a later print
// could not know: the SHA-256 of the procedure file as saved, and the
// calibration the instrument was under at the time.
const char* const kVersion7[] = {
    "ALTER TABLE run ADD COLUMN procedure_file_sha256 TEXT",
    "ALTER TABLE run ADD COLUMN calibration_certificate TEXT",
    "ALTER TABLE run ADD COLUMN calibration_due TEXT",
};

// Version 8: what the line knows of a run: the part number, the logged-in
// user's id, which attempt at the DUT serial it was, and whether it was an
// engineer's run (kept out of the yield).
const char* const kVersion8[] = {
    "ALTER TABLE run ADD COLUMN part_number TEXT",
    "ALTER TABLE run ADD COLUMN operator_id TEXT",
    "ALTER TABLE run ADD COLUMN attempt INTEGER",
    "ALTER TABLE run ADD COLUMN engineering INTEGER",
};

// Version 9: the release (who, when) of the procedure a run was loaded
// under, as the station's audit trail held it then; empty when none.
const char* const kVersion9[] = {
    "ALTER TABLE run ADD COLUMN released_by TEXT",
    "ALTER TABLE run ADD COLUMN released_utc TEXT",
};

// Version 10: what the plant's systems are still owed: one mark per ended
// run and sink (the message itself is made from the run when it is sent),
// in the order the runs ended; a sink's permanent refusal stays beside its
// mark, on record and never sent again.
const char* const kVersion10[] = {
    "CREATE TABLE message_queue (seq {serial_id}, run_id BIGINT NOT NULL REFERENCES run (id), "
    "sink TEXT NOT NULL, refusal TEXT)",
    "CREATE INDEX message_queue_sink ON message_queue (sink, seq)",
};

template <std::size_t N>
QStringList Expanded(const char* const (&statements)[N], const SqlDialect& dialect) {
  QStringList out;
  for (const char* statement : statements) out << dialect.Expand(QString::fromLatin1(statement));
  return out;
}

bool Exec(QSqlQuery& query, const QString& sql, SchemaOutcome* outcome) {
  if (query.exec(sql)) return true;
  outcome->check = SchemaCheck::Failed;
  outcome->driverText = query.lastError().text();
  outcome->nativeCode = query.lastError().nativeErrorCode();
  return false;
}

bool ReadInt(QSqlQuery& query, const QString& sql, int* value, SchemaOutcome* outcome) {
  if (!Exec(query, sql, outcome)) return false;
  *value = query.next() ? query.value(0).toInt() : 0;
  query.finish();
  return true;
}

}  // namespace

int LatestSchemaVersion() { return 10; }

QStringList SerialIndexStatements(const SqlDialect& dialect) {
  return dialect.BackEnd() == SqlBackEnd::Sqlite ? Expanded(kSqliteSerialIndex, dialect)
                                                 : Expanded(kPostgreSqlSerialIndex, dialect);
}

QString SerialIndexPresent(const SqlDialect& dialect) {
  return dialect.BackEnd() == SqlBackEnd::Sqlite
             ? QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'run_serial'")
             : QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema() AND "
                              "indexname = 'run_dut_serial_trigram'");
}

bool AddSerialIndex(QSqlDatabase& db, const SqlDialect& dialect) {
  QSqlQuery query(db);
  if (!query.exec(QStringLiteral("SAVEPOINT serial_index"))) return false;
  for (const QString& statement : SerialIndexStatements(dialect)) {
    if (!query.exec(statement)) {
      QSqlQuery(db).exec(QStringLiteral("ROLLBACK TO SAVEPOINT serial_index"));
      QSqlQuery(db).exec(QStringLiteral("RELEASE SAVEPOINT serial_index"));
      return false;
    }
  }
  return query.exec(QStringLiteral("RELEASE SAVEPOINT serial_index"));
}

QStringList AuditGuardStatements(const SqlDialect& dialect) {
  return dialect.BackEnd() == SqlBackEnd::Sqlite ? Expanded(kVersion6Sqlite, dialect)
                                                 : Expanded(kVersion6PostgreSql, dialect);
}

QStringList MigrationStatements(int version, const SqlDialect& dialect) {
  switch (version) {
    case 1:
      return Expanded(kVersion1, dialect);
    case 2:
      return Expanded(kVersion2, dialect);
    case 3:
      return Expanded(kVersion3, dialect);
    case 4:
      return {};  // the serial index alone, which a store may go without
    case 5:
      return Expanded(kVersion5, dialect);
    case 6:
      return Expanded(kVersion6, dialect) +
             (dialect.BackEnd() == SqlBackEnd::Sqlite ? Expanded(kVersion6Sqlite, dialect)
                                                      : Expanded(kVersion6PostgreSql, dialect));
    case 7:
      return Expanded(kVersion7, dialect);
    case 8:
      return Expanded(kVersion8, dialect);
    case 9:
      return Expanded(kVersion9, dialect);
    case 10:
      return Expanded(kVersion10, dialect);
    default:
      return {};
  }
}

SchemaOutcome InspectStoreSchema(QSqlDatabase& db, const SqlDialect& dialect) {
  SchemaOutcome outcome;
  QSqlQuery query(db);
  int hasVersionTable = 0;
  if (!ReadInt(query, dialect.SchemaVersionTableExists(), &hasVersionTable, &outcome))
    return outcome;
  int version = 0;
  if (hasVersionTable) {
    if (!ReadInt(query, QStringLiteral("SELECT max(version) FROM schema_version"), &version,
                 &outcome))
      return outcome;
  } else {
    int otherTables = 0;
    if (!ReadInt(query, dialect.UserTableCount(), &otherTables, &outcome)) return outcome;
    if (otherTables > 0) {
      outcome.check = SchemaCheck::NotOurs;
      return outcome;
    }
  }
  outcome.foundVersion = version;
  outcome.hasVersionTable = hasVersionTable != 0;
  outcome.check = version > LatestSchemaVersion() ? SchemaCheck::Newer : SchemaCheck::UpToDate;
  return outcome;
}

SchemaOutcome MigrateStore(QSqlDatabase& db, const SqlDialect& dialect, int targetVersion) {
  SchemaOutcome outcome = InspectStoreSchema(db, dialect);
  if (outcome.check != SchemaCheck::UpToDate) return outcome;
  const int version = outcome.foundVersion;
  const bool hasVersionTable = outcome.hasVersionTable;
  if (version >= targetVersion) return outcome;

  QSqlQuery query(db);
  outcome.check = SchemaCheck::Failed;
  if (!Exec(query, dialect.BeginWrite(), &outcome)) return outcome;
  auto fail = [&] {
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return outcome;
  };
  // Another program (another station, on a shared server) may have upgraded
  // the store between the check and the lock.
  if (const QString lock = dialect.LockForMigration(); !lock.isEmpty() && !Exec(query, lock, &outcome))
    return fail();
  const SchemaOutcome locked = InspectStoreSchema(db, dialect);
  if (locked.check == SchemaCheck::Failed) {
    outcome = locked;
    return fail();
  }
  if (locked.check != SchemaCheck::UpToDate || locked.foundVersion != version ||
      locked.hasVersionTable != hasVersionTable) {
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return MigrateStore(db, dialect, targetVersion);
  }
  if (!hasVersionTable &&
      !Exec(query, QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
            &outcome))
    return fail();
  for (int next = version + 1; next <= targetVersion; ++next) {
    for (const QString& statement : MigrationStatements(next, dialect))
      if (!Exec(query, statement, &outcome)) return fail();
    if (next == kSerialIndexVersion) AddSerialIndex(db, dialect);
  }
  if (!Exec(query, QStringLiteral("DELETE FROM schema_version"), &outcome)) return fail();
  query.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
  query.addBindValue(targetVersion);
  if (!query.exec()) {
    outcome.driverText = query.lastError().text();
    outcome.nativeCode = query.lastError().nativeErrorCode();
    return fail();
  }
  if (!Exec(query, QStringLiteral("COMMIT"), &outcome)) return fail();
  outcome.check = SchemaCheck::UpToDate;
  outcome.foundVersion = version;
  return outcome;
}

}  // namespace qvt
