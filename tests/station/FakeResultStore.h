/*
 * Stands in for a database with plain public fields: a test fills the results before a call and
 * afterwards inspects the arguments that were kept. Runs and rows are accepted but not stored;
 * only the run number advances.
 */
#pragma once
// An in-memory result store: answers the reads the station makes from what a
// test put in, and records the writes.

#include "store/ResultStore.h"

namespace qvt::test {

class FakeResultStore final : public ResultStore {
 public:
  QString Location() const override { return QStringLiteral("memory"); }
  // Numbers start at 1 and rise by one per call. The pointer is written unconditionally, so it
  // must not be null.
  StoreStatus BeginRun(const RunOpening&, qint64* runId) override {
    *runId = ++lastRunId;
    return StoreStatus::Ok();
  }
  StoreStatus AppendRow(qint64, const RunRow&) override { return StoreStatus::Ok(); }
  StoreStatus EndRun(qint64, const RunClosing&) override { return StoreStatus::Ok(); }
  // This and the next two answer like an empty store and leave the status untouched, whatever
  // `failure` holds.
  int CountRuns(const RunFilter&, StoreStatus*) override { return 0; }
  std::vector<RunSummary> FindRuns(const RunFilter&, int, int, StoreStatus*) override { return {}; }
  std::optional<StoredRun> LoadRun(qint64, StoreStatus*) override { return std::nullopt; }

  VerdictCounts CountVerdicts(const QDateTime& fromUtc, const QDateTime& toUtc, const QString& host,
                              StoreStatus* status) override {
    countedFrom = fromUtc;
    countedTo = toUtc;
    countedHost = host;
    // The status is written only on failure, so the caller's initial value stands for success. The
    // counts are returned in both cases.
    if (!failure.isEmpty()) *status = StoreStatus::Failed(failure);
    return counts;
  }
  // Returns all the points unfiltered; the arguments are only noted, each call overwriting the
  // last.
  std::vector<MeasuredPoint> MeasuredValues(const QByteArray& sha, int step, const QDateTime& fromUtc,
                                            const QDateTime& toUtc, const RunSelection& selection,
                                            StoreStatus* status) override {
    askedSelection = selection;
    askedSha = sha;
    askedStep = step;
    askedFrom = fromUtc;
    askedTo = toUtc;
    if (!failure.isEmpty()) *status = StoreStatus::Failed(failure);
    return points;
  }

  // The range and host are ignored and not recorded.
  std::vector<DeviceAttempt> DeviceAttempts(const QDateTime&, const QDateTime&, const QString&,
                                            StoreStatus* status) override {
    if (!failure.isEmpty()) *status = StoreStatus::Failed(failure);
    return attempts;
  }

  std::vector<DeviceAttempt> attempts;
  RunSelection askedSelection;
  VerdictCounts counts;
  std::vector<MeasuredPoint> points;
  QString failure;  // non-empty: every read fails with this message
  QDateTime countedFrom, countedTo, askedFrom, askedTo;
  QString countedHost;
  QByteArray askedSha;
  int askedStep = 0;
  qint64 lastRunId = 0;
};

}  // namespace qvt::test
