#pragma once
// Each decided row printed once it is on record: a table line, or one JSON
// object per line; at the end a summary. It is the last follower of the
// station's journal chain, after the store and the certificate.

#include "run/RunJournal.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>

#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace qvt::cli {

// The JSON object of one row: "record", "loop", "step" as numbers, the
// measured values as readings ({"value", "unit", "text"}, null when the row
// has none), settings with their units in the one spelling ("1.500 kV" for
// the step table's "1.500 KV"), the other columns as the grid shows them (an
// empty cell is "").
QJsonObject RowObject(const RunRow& row);
// Which run a printed line belongs to: "run_uid", "station", "dut", "part"
// and "user" ({"id", "name"}); an unknown value is null.
QJsonObject RunIdentityObject(const RunOpening& opening);
// A time as the store keeps it: UTC, ISO 8601 to the millisecond; null when unknown.
QJsonValue UtcTimeValue(const QDateTime& time);
// Column headers and one row as fixed-width table lines.
QByteArray TableHeaderLine();
QByteArray TableRowLine(const RunRow& row);

struct RunTally {
  int rows = 0;
  int passed = 0;
  int failed = 0;     // FAIL and FAIL(code)
  int stopped = 0;
  int unmeasured = 0; // the measurement never arrived
};

class RowPrinter final : public RunJournal {
 public:
  // quiet: the rows are followed and counted but not printed.
  RowPrinter(bool json, std::FILE* out = stdout, bool quiet = false)
      : json_(json), quiet_(quiet), out_(out) {}

  // Called after every printed row (the run's sign of life).
  void SetRowHook(std::function<void()> hook) { rowHook_ = std::move(hook); }

  void RunStarted(const RunOpening& opening) override;
  void RowFinished(const RunRow& row) override;
  void RunEnded(const RunClosing& closing) override;
  void StepStarted(const StepUnderTest& position) override;

  // Who and what the summary names before a run has started (a run that
  // never starts still says whose it was); the run's own opening replaces it.
  void NameRun(const RunOpening& opening) { identity_ = RunIdentityObject(opening); }
  // The clock of the rows' own times; the system's unless a test sets one.
  void SetClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

  bool Started() const { return started_; }
  bool Ended() const { return ended_; }
  RunVerdict Verdict() const { return verdict_; }
  const RunTally& Tally() const { return tally_; }

  // The last line: verdict, counts and the exit code.
  void PrintSummary(const QJsonObject& extra, int exitCode);

 private:
  // A row with when its step started and when its verdict was decided.
  struct TimedRow {
    RunRow row;
    QDateTime startedUtc;
    QDateTime decidedUtc;
  };
  void Write(const QByteArray& line);
  void Print(const TimedRow& row);
  void PrintHeldRow();
  void Count(RowVerdict verdict, int step);
  bool json_;
  bool quiet_;
  std::FILE* out_;
  std::function<void()> rowHook_;
  bool started_ = false;
  bool ended_ = false;
  bool headerPrinted_ = false;
  RunVerdict verdict_ = RunVerdict::Incomplete;
  RunTally tally_;
  int lastRecord_ = 0;
  // A row that holds is printed once its hold is over: a stop during the
  // hold gives the same record again as STOP, and it is one record.
  std::optional<TimedRow> heldRow_;
  RowVerdict lastVerdict_ = RowVerdict::None;
  QDateTime startedUtc_;
  QDateTime endedUtc_;
  QDateTime stepStartedUtc_;
  QJsonObject identity_;
  std::function<QDateTime()> clock_;
};

// Whether the run control holds after `row` (a passed step with PassHold On,
// a failed one with FailMode Hold), so the same record may come again.
bool RowMayHold(const RunRow& row);

}  // namespace qvt::cli
