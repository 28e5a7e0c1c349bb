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

  // Whether the link to the server is encrypted, and whether the server's
  // certificate was checked against a trusted root (sslmode verify-ca or
  // verify-full) as the connection was made.
  struct LinkSecurity {
    bool encrypted = false;
    bool certificateVerified = false;
  };
  LinkSecurity Security() const { return security_; }
  // The connection's socket, so that another thread can cut a call short
  // that waits on a server that does not answer; -1 when unknown.
  int Socket() const { return socket_; }
  // Ends every call waiting on the connection at once (any thread).
  static void Interrupt(int socket);

 protected:
  StoreStatus Failure(const QSqlError& error) const override;

 private:
  PostgreSqlResultStore(QString location, QString connectionName, int schemaVersion);

  LinkSecurity security_;
  int socket_ = -1;
};

// "encrypted, certificate verified", "encrypted, certificate not verified"
// or "not encrypted", for the status tip and the station settings.
QString LinkSecurityText(const PostgreSqlResultStore::LinkSecurity& security);

// The fault a PostgreSQL error (its SQLSTATE, or libpq's text when the
// connection itself failed) stands for.
StoreFault FaultOfPostgreSqlError(const QSqlError& error);

// The operator's message for `error` on the server shown as `server`.
StoreStatus PostgreSqlFailure(const QString& server, const QSqlError& error);

}  // namespace qvt
