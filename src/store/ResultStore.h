#pragma once
// The station's record of every run: written row by row while a run goes on,
// read by the history, the reports, the statistics and the yield counters.
// One interface, several back ends (an embedded SQLite file; a shared
// PostgreSQL server). QtCore and QtSql only.

#include "run/RunRecord.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qvt {

// Why a store operation failed, so a caller can tell one fault from another
// (and warn once per fault) and knows when a file must be set aside.
enum class StoreFault {
  None,
  CannotOpen,    // missing folder, no permission, server not reachable
  ReadOnly,      // the file or its folder cannot be written
  Locked,        // another program holds the store
  Corrupt,       // not a database, or a damaged one
  Full,          // the disk (or the server's quota) is full
  NewerSchema,   // written by a newer program; left untouched
  NotAStore,     // a database of something else; left untouched
  Unsupported,   // a back end this program does not have yet
  Unreachable,     // the server does not answer, or went away
  Authentication,  // the server refused the user name or password
  NeedsPassword,   // the server asks for a password and none was given
  Replaced,        // the file at the store's path is no longer the one open
  Other,
};

// The outcome of a store operation. `message` is for the operator: it names
// the store (file or server) and the reason.
struct StoreStatus {
  bool ok = true;
  QString message;
  StoreFault fault = StoreFault::None;

  static StoreStatus Ok() { return {}; }
  static StoreStatus Failed(QString text) { return {false, std::move(text), StoreFault::Other}; }
  static StoreStatus Failed(StoreFault fault, QString text) {
    return {false, std::move(text), fault};
  }
};

enum class RunSortKey { Started, DutSerial, Operator, Procedure, Model, Verdict };

// Which runs the history shows, in which order (newest first unless told).
// Empty or unset fields do not filter.
struct RunFilter {
  QString dutSerialPart;           // a part of the DUT serial number, case-insensitive
  QDateTime fromUtc;               // started at or after
  QDateTime toUtc;                 // started before
  std::optional<RunVerdict> verdict;
  QString procedureName;           // exact
  QString hostName;                // exact; the station (shared stores)
  bool firstAttemptsOnly = false;  // only runs that were a device's first attempt
  bool withEngineeringRuns = true;  // false: leaves out engineers' runs
  RunSortKey sortBy = RunSortKey::Started;
  bool ascending = false;          // ties: newest first
};

// One line of the history list.
struct RunSummary {
  qint64 id = 0;
  QDateTime startedUtc;
  QDateTime endedUtc;
  QString dutSerial;
  QString operatorName;
  QString procedureName;
  QString model;
  QString hostName;
  RunVerdict verdict = RunVerdict::Incomplete;
};

struct VerdictCounts {
  int tested = 0;  // runs that ended (PASS, FAIL, STOP or ERROR)
  int passed = 0;
  int failed = 0;
  int stopped = 0;
  int errors = 0;
};

// Which runs the statistics read; their default leaves out engineers' runs.
struct RunSelection {
  bool firstAttemptsOnly = false;
  bool withEngineeringRuns = false;
};

// A run that gave a verdict on a device, for the yield per device.
struct DeviceAttempt {
  QString dutSerial;
  int attempt = 0;  // 0: not counted
  bool passed = false;
};

// One measured value of one step of one run, for the statistics.
struct MeasuredPoint {
  qint64 runId = 0;
  int loop = 0;
  QDateTime startedUtc;  // of the run
  double value = 0;      // the first measured value that the step's limits judge
  QString unit;
};

class ResultStore {
 public:
  virtual ~ResultStore() = default;

  // Where the store is, for messages ("/home/op/QVT-4000/TestMeasureResult/qvt-results.sqlite").
  virtual QString Location() const = 0;
  // Whether the store is still where it was opened: a file deleted, replaced
  // or overwritten under an open connection takes what is written into
  // nothing. Asked before each write; stores without a file are always there.
  virtual StoreStatus CheckInPlace() { return StoreStatus::Ok(); }
  // What the operator should know of this store that is no fault, said
  // once when it opens; empty when there is nothing (a search by serial
  // that reads every run because the store has no index for it).
  virtual QString Notice() const { return {}; }

  // Writing. Each call is one durable transaction: when it returns Ok the
  // data survives a kill or a power cut.
  virtual StoreStatus BeginRun(const RunOpening& opening, qint64* runId) = 0;
  // A row with a record number the run already has replaces it (a stop
  // during a hold turns the held row's verdict into STOP).
  virtual StoreStatus AppendRow(qint64 runId, const RunRow& row) = 0;
  virtual StoreStatus EndRun(qint64 runId, const RunClosing& closing) = 0;

  // Reading. Never loads more than asked for.
  virtual int CountRuns(const RunFilter& filter, StoreStatus* status) = 0;
  // Newest first.
  virtual std::vector<RunSummary> FindRuns(const RunFilter& filter, int offset, int limit,
                                           StoreStatus* status) = 0;
  virtual std::optional<StoredRun> LoadRun(qint64 runId, StoreStatus* status) = 0;
  // The run of a uid (a certificate names its run by it); nullopt when it
  // is not here. A store without uids has none.
  virtual std::optional<qint64> RunIdOfUid(const QString& uid, StoreStatus* status) {
    (void)uid;
    if (status) *status = StoreStatus::Ok();
    return std::nullopt;
  }
  // Runs that ended in [fromUtc, toUtc) at this station (empty host: all),
  // engineers' runs left out.
  virtual VerdictCounts CountVerdicts(const QDateTime& fromUtc, const QDateTime& toUtc,
                                      const QString& hostName, StoreStatus* status) = 0;
  // Every measured value of step `step` of procedure `procedureSha256Hex`,
  // oldest first.
  virtual std::vector<MeasuredPoint> MeasuredValues(const QByteArray& procedureSha256Hex, int step,
                                                    const QDateTime& fromUtc,
                                                    const QDateTime& toUtc,
                                                    const RunSelection& selection,
                                                    StoreStatus* status) = 0;

  // The uids of the runs of `dutSerial` that gave a verdict on it (PASS or
  // FAIL), engineers' runs left out: the attempts it has had, at every
  // station that writes here. With a `partNumber` only the runs of that part
  // and those that recorded none (which may have been of it); without one,
  // the runs of every part.
  virtual QStringList AttemptRunUids(const QString& partNumber, const QString& dutSerial, StoreStatus* status) {
    (void)partNumber, (void)dutSerial;
    if (status) *status = StoreStatus::Ok();
    return {};
  }
  // The PASS and FAIL runs that ended in [fromUtc, toUtc) at the station,
  // engineers' runs left out, oldest first.
  virtual std::vector<DeviceAttempt> DeviceAttempts(const QDateTime& fromUtc, const QDateTime& toUtc,
                                                    const QString& hostName, StoreStatus* status) {
    (void)fromUtc, (void)toUtc, (void)hostName;
    if (status) *status = StoreStatus::Ok();
    return {};
  }
};

}  // namespace qvt
