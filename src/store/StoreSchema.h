#pragma once
// The store's schema as numbered migrations. A store records the version it
// was last brought to in schema_version; opening brings an older store up to
// date in one transaction, and refuses a store newer than this program knows
// without writing to it.

#include "store/SqlDialect.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace qvt {

// The version this program writes.
int LatestSchemaVersion();

// The statements that bring a store from version - 1 to `version`.
QStringList MigrationStatements(int version, const SqlDialect& dialect);

// The statements that make the audit trail append-only (from version 6),
// as the store holds them.
QStringList AuditGuardStatements(const SqlDialect& dialect);

// The index that finds runs by a part of the DUT serial (from version 4): the
// statements that build it over the runs already there and keep it in step,
// and a query that counts 1 when the store has it.
QStringList SerialIndexStatements(const SqlDialect& dialect);
QString SerialIndexPresent(const SqlDialect& dialect);
// Builds the index inside the caller's transaction; false, with everything
// of it undone and the transaction still usable, when the back end cannot.
bool AddSerialIndex(QSqlDatabase& db, const SqlDialect& dialect);

enum class SchemaCheck {
  UpToDate,      // or older, when only inspected
  Newer,         // written by a newer program: not touched
  NotOurs,       // tables of another program and no schema_version: not touched
  Failed,        // a statement failed; the store is as it was
};

struct SchemaOutcome {
  SchemaCheck check = SchemaCheck::Failed;
  int foundVersion = 0;
  bool hasVersionTable = false;
  QString driverText;     // the driver's reason, for Failed
  QString nativeCode;     // the driver's error code, for Failed
};

// Reads the store's version without writing anything. UpToDate here means
// "this program may open it" (the same version or an older one).
SchemaOutcome InspectStoreSchema(QSqlDatabase& db, const SqlDialect& dialect);

// Brings the store open on `db` to `targetVersion` (normally the latest; the
// tests build older stores with a lower one).
SchemaOutcome MigrateStore(QSqlDatabase& db, const SqlDialect& dialect, int targetVersion);

}  // namespace qvt
