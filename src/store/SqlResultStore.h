#pragma once
// The result store over one Qt SQL connection, written once for every back
// end: the statements differ only through SqlDialect. The back ends add how
// they open, and what their drivers' errors mean. Every statement is prepared
// and bound. One object per connection and thread.

#include "store/AuditEntry.h"
#include "store/ForwardItem.h"
#include "store/ResultStore.h"
#include "store/RowColumns.h"
#include "store/SqlDialect.h"
#include "store/StoreSchema.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QSqlDatabase>
#include <QSqlError>

#include <functional>
#include <memory>
#include <vector>

class QSqlQuery;

namespace qvt {

class SqlResultStore : public ResultStore {
 public:
  ~SqlResultStore() override;
  SqlResultStore(const SqlResultStore&) = delete;
  SqlResultStore& operator=(const SqlResultStore&) = delete;

  QString Location() const override { return location_; }
  QString Notice() const override { return notice_; }
  // Whether runs are found by serial through the trigram index.
  bool HasSerialIndex() const { return serialIndex_; }

  StoreStatus BeginRun(const RunOpening& opening, qint64* runId) override;
  StoreStatus AppendRow(qint64 runId, const RunRow& row) override;
  StoreStatus EndRun(qint64 runId, const RunClosing& closing) override;

  int CountRuns(const RunFilter& filter, StoreStatus* status) override;
  std::vector<RunSummary> FindRuns(const RunFilter& filter, int offset, int limit,
                                   StoreStatus* status) override;
  std::optional<StoredRun> LoadRun(qint64 runId, StoreStatus* status) override;
  std::optional<qint64> RunIdOfUid(const QString& uid, StoreStatus* status) override;
  VerdictCounts CountVerdicts(const QDateTime& fromUtc, const QDateTime& toUtc,
                              const QString& hostName, StoreStatus* status) override;
  std::vector<MeasuredPoint> MeasuredValues(const QByteArray& procedureSha256Hex, int step,
                                            const QDateTime& fromUtc, const QDateTime& toUtc,
                                            const RunSelection& selection, StoreStatus* status) override;
  QStringList AttemptRunUids(const QString& partNumber, const QString& dutSerial, StoreStatus* status) override;
  std::vector<DeviceAttempt> DeviceAttempts(const QDateTime& fromUtc, const QDateTime& toUtc,
                                            const QString& hostName, StoreStatus* status) override;

  // Every station that has a run here, by name.
  QStringList HostNames(StoreStatus* status);

  // A local store that a forwarder empties: from now on every write also
  // puts a mark in forward_queue, in the same transaction.
  void SetForwardQueue(bool on) { forwardQueue_ = on; }
  // The oldest `limit` marks with what they stand for; the rows' values are
  // read as they are now (a replaced row goes with its latest verdict).
  std::vector<ForwardItem> NextForwardItems(int limit, StoreStatus* status);
  // The server has stored every item up to `lastSeq`.
  StoreStatus AcknowledgeForwarded(qint64 lastSeq);
  // Result rows (not run openings or ends) still waiting for the server.
  int WaitingRows(StoreStatus* status);
  // On the server: stores `items` in one transaction. Runs are known by
  // their uid, rows by run and record number, so a batch sent twice is
  // stored once.
  StoreStatus StoreForwarded(const std::vector<ForwardItem>& items);

  // The messages for the plant's systems (SqlMessageQueue.cpp): from now on
  // every run that ends leaves one mark per sink in `sinks` (their keys), in
  // the transaction of its end; an engineering run leaves none.
  void SetMessageSinks(QStringList sinks) { messageSinks_ = std::move(sinks); }
  struct MessageMark {
    qint64 seq = 0;
    qint64 runId = 0;
  };
  // The oldest mark of `sink` not refused (or an old one of its kind that
  // names no destination); none when nothing waits.
  std::optional<MessageMark> NextMessage(const QString& sink, StoreStatus* status);
  StoreStatus MessageDelivered(qint64 seq);
  // Kept with the refusal, never offered again.
  StoreStatus MessageRefused(qint64 seq, const QString& refusal);
  // Marks of `sinks` that still wait.
  int WaitingMessages(const QStringList& sinks, StoreStatus* status);
  // Every mark that still waits, by the sink it waits for (set here or not),
  // in the order they were queued.
  struct WaitingSink {
    QString sink;
    int messages = 0;
  };
  std::vector<WaitingSink> WaitingMessagesBySink(StoreStatus* status);

  // The audit trail (SqlAuditTrail.cpp). Appending fills in the entry's
  // place in its station's chain, the previous hash and its own hash, in
  // one transaction with reading the chain's end.
  StoreStatus AppendAuditEntry(AuditEntry* entry);
  // Appends what `decide` returns, given `userId`'s latest entries of
  // `events` at `station` (newest first, at most `limit`), in one write
  // transaction with reading them; on the server a lock on the station's
  // trail is held as well. Programs deciding at the same moment take turns,
  // each reading what the one before appended. `decide` runs at most once.
  using AuditDecision = std::function<std::vector<AuditEntry>(const std::vector<AuditEntry>& newestFirst)>;
  StoreStatus AppendAuditDecided(const QString& station, const QString& userId, const QStringList& events,
                                 int limit, const AuditDecision& decide);
  // By station, then place in the chain.
  std::vector<AuditEntry> AuditEntries(const AuditQuery& query, StoreStatus* status);
  // A user's latest entries of `events` at `station`, newest first.
  std::vector<AuditEntry> LatestAuditEntries(const QString& station, const QString& userId,
                                             const QStringList& events, int limit, StoreStatus* status);
  // Every station with an entry here.
  QStringList AuditStations(StoreStatus* status);
  // The end of a station's chain; nullopt when it has none (or on a fault).
  std::optional<AuditEntry> LastAuditEntry(const QString& station, StoreStatus* status);
  // What the trail's own rows cannot show of a rewrite: the append-only
  // triggers gone, disabled or changed (`guardFaults`, one line each), and
  // on SQLite the highest entry number the file ever gave out, against the
  // highest it still holds (entries taken off the end).
  struct AuditIntegrity {
    QStringList guardFaults;
    qint64 highestWritten = -1;  // -1: not known (a server)
    qint64 highestHeld = 0;
    // On a server with the stations' roles set up: each station whose
    // chain ends before the highest entry the server ever took of it.
    QStringList cutChains;
    QHash<QString, qint64> highestTaken;  // by station, from the same mark
  };
  AuditIntegrity CheckAuditIntegrity(StoreStatus* status);
  // On the server: the station's entries as forwarded, in one transaction.
  // An entry already there is stored once; another entry in its place
  // fails the batch.
  StoreStatus StoreForwardedAudit(const std::vector<AuditEntry>& entries);

  // An administrator's statements (ServerRoles.h), in one transaction;
  // `values` are bound to the statements that have placeholders.
  StoreStatus Administer(const QStringList& statements, const QVariantList& values = {});

 protected:
  SqlResultStore(SqlBackEnd backEnd, QString location, QString connectionName, int schemaVersion);

  // What a driver error means, for this back end, with the store named.
  virtual StoreStatus Failure(const QSqlError& error) const = 0;

  QSqlDatabase Db() const;
  const SqlDialect& Dialect() const { return dialect_; }
  const QString& ConnectionName() const { return connectionName_; }
  void PrepareRowStatements();
  // After the schema is up to date: finds the serial index, builds it when
  // an upgrade could not, and says so when the store must do without.
  void FindSerialIndex();

 private:
  StoreStatus Rollback(const QSqlError& error);
  bool Exec(QSqlQuery& query, QSqlError* error);
  bool IdOf(const QString& insertSql, const QString& selectSql, const QVariantList& values,
            qint64* id, QSqlError* error);
  bool StepSettingId(const std::vector<StoreColumnValue>& values, qint64* id, QSqlError* error);
  // The parts of the writes that run inside a caller's transaction.
  bool WriteRun(const RunOpening& opening, const QString& uid, const RunClosing* closing,
                qint64* runId, QSqlError* error);
  bool WriteRow(qint64 runId, const RunRow& row, QSqlError* error);
  // The line's fields of a run (part number, user id, attempt, engineering).
  bool WriteLineFields(qint64 runId, const RunOpening& opening, QSqlError* error);
  bool ReadLineFields(qint64 runId, RunOpening* opening, QSqlError* error);
  // The release the run's procedure was loaded under (schema 9), beside the run.
  bool WriteRelease(qint64 runId, const ReleaseInfo& release, QSqlError* error);
  bool ReadRelease(qint64 runId, ReleaseInfo* release, QSqlError* error);
  bool Enqueue(qint64 runId, const int* recordNo, QSqlError* error);
  bool EnqueueMessages(qint64 runId, QSqlError* error);
  bool Commit(QSqlError* error);
  bool AppendAuditInOpenTransaction(AuditEntry* entry, QSqlError* error);
  bool ReadLatestAudit(const QString& station, const QString& userId, const QStringList& events,
                                    int limit, std::vector<AuditEntry>* entries, QSqlError* error);
  std::optional<StoredRun> LoadRunHeader(qint64 runId, QString* uid, QSqlError* error, bool* found);
  struct SerialTerm {
    QString clause;
    QVariantList values;
  };
  // The filter's condition on the DUT serial, through the index when it helps.
  SerialTerm SerialCondition(const QString& part);
  // The trigrams of `part` the index narrows the runs down by; empty when
  // reading every run is quicker.
  QStringList NarrowingTrigrams(const QString& part);
  struct TrigramCounts {
    std::vector<std::pair<QString, int>> counts;  // in how many runs of the window
    int window = 0;
  };
  std::optional<TrigramCounts> CountTrigramsInIndex(const QStringList& trigrams);
  std::optional<TrigramCounts> CountTrigramsInNewestRuns(const QStringList& trigrams);

  QString location_;
  QString connectionName_;
  int schemaVersion_;
  // Rows keep their readings and verdict as values from schema 5 on.
  bool Typed() const { return schemaVersion_ >= 5; }
  // Runs keep the line's fields from schema 8 on.
  bool WithLineFields() const { return schemaVersion_ >= 8; }
  SqlDialect dialect_;
  bool forwardQueue_ = false;
  QStringList messageSinks_;
  // Runs begun here as engineering runs: their end is no message.
  QSet<qint64> engineeringRuns_;
  bool serialIndex_ = false;
  QString notice_;
  // The last search's narrowing: a count and its pages ask for the same.
  QString narrowingFor_;
  QStringList narrowing_;
  // Settings already in the store: a run of a 100-step procedure looks each
  // one up once, not once per row. Ones written in the open transaction
  // become known only when it commits: a rolled-back one is gone.
  QHash<QString, qint64> stepSettingIds_;
  QHash<QString, qint64> uncommittedSettingIds_;
  // Server run ids of forwarded runs, by uid; the same rule.
  QHash<QString, qint64> runIdsByUid_;
  QHash<QString, qint64> uncommittedRunIds_;
  std::unique_ptr<QSqlQuery> insertRow_;
  std::unique_ptr<QSqlQuery> insertSetting_;
  std::unique_ptr<QSqlQuery> selectSetting_;
};

}  // namespace qvt
