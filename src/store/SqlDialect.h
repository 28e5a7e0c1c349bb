#pragma once
// Everything that differs between the SQL back ends, in one place: column
// types, identity columns, table options, time values and the few functions
// whose names differ. The schema and the statements are written once with
// {placeholders} that the dialect fills in.

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace qvt {

enum class SqlBackEnd { Sqlite, PostgreSql };

class SqlDialect {
 public:
  explicit SqlDialect(SqlBackEnd backEnd) : backEnd_(backEnd) {}

  SqlBackEnd BackEnd() const { return backEnd_; }

  // Replaces {id} (identity primary key), {serial_id} (one whose numbers
  // are never reused), {real}, {time}, {blob},
  // {without_rowid} (a table option), {new_uid} (a random 32-digit hex text)
  // and {contains:A,B} (true when text B occurs in text A).
  QString Expand(const QString& sql) const;

  // Statements that start and end a write transaction; SQLite takes the write
  // lock at the start so a busy store fails before any work is done.
  QString BeginWrite() const;

  // Taken inside the migration's transaction so that two stations opening
  // one fresh server do not both create the tables (empty: BeginWrite locks).
  QString LockForMigration() const;
  // Taken inside a write transaction that reads a station's trail before
  // it appends (one ? for the station): two programs deciding on the same
  // entries take turns (empty: BeginWrite locks).
  QString LockForAuditDecision() const;

  // Whether the schema_version table exists (one row, one column: 0 or 1).
  QString SchemaVersionTableExists() const;
  // Tables other than schema_version (0 on a fresh, empty store).
  QString UserTableCount() const;

  QVariant TimeValue(const QDateTime& utc) const;
  QDateTime TimeFromValue(const QVariant& value) const;

 private:
  SqlBackEnd backEnd_;
};

}  // namespace qvt
