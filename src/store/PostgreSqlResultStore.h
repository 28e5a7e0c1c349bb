#pragma once
// The shared result store of many stations: a PostgreSQL server through Qt
// SQL's QPSQL driver. Rows are known by their run's uid and record number,
// look-ups insert-if-missing, so stations writing at once never clash.

#include "store/SqlResultStore.h"
#include "store/StoreUrl.h"

#include <memory>

namespace qvt {

class PostgreSqlResultStore : public SqlResultStore {
 public:
  // Connects to the server of `url` and brings its schema to
  // `schemaVersion`. An empty `password` leaves it to libpq's password file
  // (PGPASSFILE or ~/.pgpass). Null, with `status` saying why, on failure.
  static std::unique_ptr<PostgreSqlResultStore> Open(const StoreUrl& url, const QString& password,
                                                     StoreStatus* status,
                                                     int schemaVersion = LatestSchemaVersion());
  ~PostgreSqlResultStore() override;

 protected:
  StoreStatus Failure(const QSqlError& error) const override;

 private:
  PostgreSqlResultStore(QString location, QString connectionName, int schemaVersion);
};

// The fault a PostgreSQL error (its SQLSTATE, or libpq's text when the
// connection itself failed) stands for.
StoreFault FaultOfPostgreSqlError(const QSqlError& error);

// The operator's message for `error` on the server shown as `server`.
StoreStatus PostgreSqlFailure(const QString& server, const QSqlError& error);

}  // namespace qvt
