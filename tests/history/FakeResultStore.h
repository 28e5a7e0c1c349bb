/*
 * Answers the ResultStore interface from a plain vector that tests fill by hand and inspect
 * afterwards. Counting and listing share one filter-and-sort step, and made-up runs follow the
 * stored ones only while the filter is empty. Counting, listing and loading note the call before
 * they look at the preset failure, so failed reads are recorded too. Rows and closings find their
 * run by id, which is why a run has to be begun, or put into the vector, first.
 */
#pragma once
// A result store in memory that records every read. Stored runs are matched
// against the filter; "synthetic" runs (summaries made up from their number)
// stand for a store far larger than a test would build.

#include "store/ResultStore.h"

#include <QSemaphore>
#include <QTimeZone>

#include <algorithm>
#include <vector>

namespace qvt::test {

class FakeResultStore final : public ResultStore {
 public:
  struct FindCall {
    RunFilter filter;
    int offset;
    int limit;
  };

  std::vector<StoredRun> runs;
  int syntheticRuns = 0;          // ids 1..syntheticRuns, newest has the highest id
  StoreStatus readFailure;        // every read fails with it when !ok
  std::vector<FindCall> findCalls;
  std::vector<RunFilter> countCalls;
  int loadCalls = 0;
  // When set, a count waits for a permit: a store that takes its time.
  QSemaphore* countGate = nullptr;

  QString Location() const override { return QStringLiteral("memory:fake"); }

  StoreStatus BeginRun(const RunOpening& opening, qint64* runId) override {
    StoredRun run;
    run.id = NextId();
    run.opening = opening;
    runs.push_back(run);
    if (runId) *runId = run.id;
    return {};
  }
  // A row whose record number is already there replaces the old one in its place, so sending a
  // record twice leaves one row.
  StoreStatus AppendRow(qint64 runId, const RunRow& row) override {
    StoredRun* run = Find(runId);
    if (!run) return StoreStatus::Failed(QStringLiteral("no run"));
    for (RunRow& existing : run->rows) {
      if (existing.recordNo == row.recordNo) {
        existing = row;
        return {};
      }
    }
    run->rows.push_back(row);
    return {};
  }
  StoreStatus EndRun(qint64 runId, const RunClosing& closing) override {
    StoredRun* run = Find(runId);
    if (!run) return StoreStatus::Failed(QStringLiteral("no run"));
    run->closing = closing;
    return {};
  }

  // The gate is waited for before the call is recorded, so a held count does not yet show in
  // countCalls. The wait ends after 30 seconds even without a permit, and the count then goes on.
  int CountRuns(const RunFilter& filter, StoreStatus* status) override {
    if (countGate) countGate->tryAcquire(1, 30000);
    countCalls.push_back(filter);
    *status = readFailure;
    if (!readFailure.ok) return 0;
    return static_cast<int>(Matching(filter).size()) + (IsEmpty(filter) ? syntheticRuns : 0);
  }

  // Pages run over the stored matches first, then the made-up runs from the highest number down.
  // With 2 stored runs, syntheticRuns 5, offset 1 and limit 3, the page is the second stored run,
  // then made-up runs 5 and 4.
  std::vector<RunSummary> FindRuns(const RunFilter& filter, int offset, int limit,
                                   StoreStatus* status) override {
    findCalls.push_back({filter, offset, limit});
    *status = readFailure;
    if (!readFailure.ok) return {};
    std::vector<RunSummary> all;
    for (const StoredRun* run : Matching(filter)) all.push_back(SummaryOf(*run));
    std::vector<RunSummary> page;
    for (int i = offset; i < offset + limit; ++i) {
      if (i < static_cast<int>(all.size())) {
        page.push_back(all[static_cast<std::size_t>(i)]);
      } else if (IsEmpty(filter) && i - static_cast<int>(all.size()) < syntheticRuns) {
        page.push_back(Synthetic(syntheticRuns - (i - static_cast<int>(all.size()))));
      }
    }
    return page;
  }

  // An unknown id gives nullopt with an ok status, so a caller can tell a run that is gone from a
  // read that failed.
  std::optional<StoredRun> LoadRun(qint64 runId, StoreStatus* status) override {
    ++loadCalls;
    *status = readFailure;
    if (!readFailure.ok) return std::nullopt;
    if (const StoredRun* run = Find(runId)) return *run;
    return std::nullopt;
  }

  VerdictCounts CountVerdicts(const QDateTime&, const QDateTime&, const QString&,
                              StoreStatus* status) override {
    *status = {};
    return {};
  }
  std::vector<MeasuredPoint> MeasuredValues(const QByteArray&, int, const QDateTime&,
                                            const QDateTime&, const RunSelection&, StoreStatus* status) override {
    *status = {};
    return {};
  }

  // Adds up the limits asked for, not the rows returned, so a last page that came back short still
  // counts in full.
  int RowsFetched() const {
    int rows = 0;
    for (const FindCall& call : findCalls) rows += call.limit;
    return rows;
  }

  static RunSummary SummaryOf(const StoredRun& run) {
    return {run.id,
            run.opening.startedUtc,
            run.closing.endedUtc,
            run.opening.dutSerial,
            run.opening.operatorName,
            run.opening.procedure.name,
            run.opening.instrument.model,
            run.opening.station.hostName,
            run.closing.verdict};
  }

 private:
  // Has to test the same fields as Matches; a condition added only there would let made-up runs
  // through a filter.
  static bool IsEmpty(const RunFilter& f) {
    return f.dutSerialPart.isEmpty() && !f.fromUtc.isValid() && !f.toUtc.isValid() && !f.verdict &&
           f.procedureName.isEmpty() && f.hostName.isEmpty();
  }
  // The time range is half open: a run started exactly at fromUtc matches, one started exactly at
  // toUtc does not.
  static bool Matches(const StoredRun& run, const RunFilter& f) {
    const RunOpening& o = run.opening;
    return (f.dutSerialPart.isEmpty() || o.dutSerial.contains(f.dutSerialPart, Qt::CaseInsensitive)) &&
           (!f.fromUtc.isValid() || o.startedUtc >= f.fromUtc) &&
           (!f.toUtc.isValid() || o.startedUtc < f.toUtc) &&
           (!f.verdict || *f.verdict == run.closing.verdict) &&
           (f.procedureName.isEmpty() || f.procedureName == o.procedure.name) &&
           (f.hostName.isEmpty() || f.hostName == o.station.hostName);
  }
  // Newest first.
  std::vector<const StoredRun*> Matching(const RunFilter& filter) const {
    // The pointers lead into runs and hold only until that vector changes.
    std::vector<const StoredRun*> found;
    for (const StoredRun& run : runs)
      if (Matches(run, filter)) found.push_back(&run);
    std::sort(found.begin(), found.end(), [](const StoredRun* a, const StoredRun* b) {
      if (a->opening.startedUtc != b->opening.startedUtc)
        return a->opening.startedUtc > b->opening.startedUtc;
      // The id settles equal start times, which keeps the order the same from one page to the
      // next.
      return a->id > b->id;
    });
    return found;
  }
  // Number 7 becomes id 1000007, serial SYN-000007, started 00:07 UTC, verdict Fail, as is every
  // seventh.
  RunSummary Synthetic(int id) const {
    RunSummary s;
    s.id = 1000000 + id;
    s.startedUtc = QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc()).addSecs(60LL * id);
    s.dutSerial = QStringLiteral("SYN-%1").arg(id, 6, 10, QChar(u'0'));
    s.verdict = id % 7 == 0 ? RunVerdict::Fail : RunVerdict::Pass;
    return s;
  }
  StoredRun* Find(qint64 id) {
    for (StoredRun& run : runs)
      if (run.id == id) return &run;
    return nullptr;
  }
  qint64 NextId() const {
    qint64 id = 0;
    for (const StoredRun& run : runs) id = std::max(id, run.id);
    return id + 1;
  }
};

}  // namespace qvt::test
