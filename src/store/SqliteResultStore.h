#pragma once
// The embedded result store: one SQLite file through Qt SQL, in WAL mode with
// synchronous=FULL, so that a committed row survives a kill or a power cut.

#include "store/SqlResultStore.h"

#include <memory>

namespace qvt {

class SqliteResultStore : public SqlResultStore {
 public:
  // Opens `path` (created when missing) and brings its schema to
  // `schemaVersion`. Null, with `status` saying why, when that fails; a
  // store that is newer than this program, or not a result store, is never
  // written to.
  static std::unique_ptr<SqliteResultStore> Open(const QString& path, StoreStatus* status,
                                                 int schemaVersion = LatestSchemaVersion());
  ~SqliteResultStore() override;

  // Renames a damaged store file and its journal files to a name with the
  // time stamp `now` beside them; nothing is deleted. False (with the reason
  // in `errorText`) when the main file could not be renamed.
  static bool MoveAside(const QString& path, const QDateTime& now, QString* movedTo,
                        QString* errorText);

  // Replaced when the path no longer names the file opened (deleted, or
  // another file put in its place), Corrupt when the file no longer starts
  // as a database does (overwritten in place).
  StoreStatus CheckInPlace() override;

 protected:
  StoreStatus Failure(const QSqlError& error) const override;

 private:
  SqliteResultStore(QString path, QString connectionName, int schemaVersion);

  QString path_;
  // The opened file's identity (device and inode on POSIX systems).
  quint64 device_ = 0;
  quint64 inode_ = 0;
};

// The fault a SQLite error code (as Qt SQL reports it) stands for.
StoreFault FaultOfSqliteError(const QSqlError& error);

}  // namespace qvt
