#pragma once
// The embedded result store: one SQLite file through Qt SQL, in WAL mode with
// synchronous=FULL, so that a committed row survives a kill or a power cut.
// One connection per object; every statement is prepared and bound.

#include "store/ResultStore.h"
#include "store/RowColumns.h"
#include "store/SqlDialect.h"
#include "store/StoreSchema.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>

#include <memory>

class QSqlQuery;

namespace qvt {

class SqliteResultStore : public ResultStore {
 public:
  // Opens `path` (created when missing) and brings its schema to
  // `schemaVersion`. Null, with `status` saying why, when that fails; a
  // store that is newer than this program, or not a result store, is never
  // written to.
  static std::unique_ptr<SqliteResultStore> Open(const QString& path, StoreStatus* status,
                                                 int schemaVersion = LatestSchemaVersion());
  ~SqliteResultStore() override;
  SqliteResultStore(const SqliteResultStore&) = delete;
  SqliteResultStore& operator=(const SqliteResultStore&) = delete;

  // Renames a damaged store file and its journal files to a name with the
  // time stamp `now` beside them; nothing is deleted. False (with the reason
  // in `errorText`) when the main file could not be renamed.
  static bool MoveAside(const QString& path, const QDateTime& now, QString* movedTo,
                        QString* errorText);

  QString Location() const override { return path_; }

  StoreStatus BeginRun(const RunOpening& opening, qint64* runId) override;
  StoreStatus AppendRow(qint64 runId, const RunRow& row) override;
  StoreStatus EndRun(qint64 runId, const RunClosing& closing) override;

  int CountRuns(const RunFilter& filter, StoreStatus* status) override;
  std::vector<RunSummary> FindRuns(const RunFilter& filter, int offset, int limit,
                                   StoreStatus* status) override;
  std::optional<StoredRun> LoadRun(qint64 runId, StoreStatus* status) override;
  VerdictCounts CountVerdicts(const QDateTime& fromUtc, const QDateTime& toUtc,
                              const QString& hostName, StoreStatus* status) override;
  std::vector<MeasuredPoint> MeasuredValues(const QByteArray& procedureSha256Hex, int step,
                                            const QDateTime& fromUtc, const QDateTime& toUtc,
                                            StoreStatus* status) override;

 private:
  SqliteResultStore(QString path, QString connectionName, int schemaVersion);

  QSqlDatabase Db() const;
  StoreStatus Failure(const QSqlError& error) const;
  StoreStatus Rollback(const QSqlError& error);
  bool Exec(QSqlQuery& query, QSqlError* error);
  bool IdOf(const QString& insertSql, const QString& selectSql, const QVariantList& values,
            qint64* id, QSqlError* error);
  bool StepSettingId(const std::vector<StoreColumnValue>& values, qint64* id, bool* known,
                     QSqlError* error);
  void PrepareRowStatements();

  QString path_;
  QString connectionName_;
  int schemaVersion_;
  SqlDialect dialect_{SqlBackEnd::Sqlite};
  // Settings already in the store: a run of a 100-step procedure looks each
  // one up once, not once per row.
  QHash<QString, qint64> stepSettingIds_;
  std::unique_ptr<QSqlQuery> insertRow_;
  std::unique_ptr<QSqlQuery> insertSetting_;
  std::unique_ptr<QSqlQuery> selectSetting_;
};

// The fault a SQLite error code (as Qt SQL reports it) stands for.
StoreFault FaultOfSqliteError(const QSqlError& error);

}  // namespace qvt
