#pragma once
// Each decided row printed once it is on record: a table line, or one JSON
// object per line; at the end a summary. It is the last follower of the
// station's journal chain, after the store and the certificate.

#include "run/RunJournal.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>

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

  bool Started() const { return started_; }
  bool Ended() const { return ended_; }
  RunVerdict Verdict() const { return verdict_; }
  const RunTally& Tally() const { return tally_; }

  // The last line: verdict, counts and the exit code.
  void PrintSummary(const QJsonObject& extra, int exitCode);

 private:
  void Write(const QByteArray& line);
  void Print(const RunRow& row);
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
  std::optional<RunRow> heldRow_;
  RowVerdict lastVerdict_ = RowVerdict::None;
  QDateTime startedUtc_;
  QDateTime endedUtc_;
};

// Whether the run control holds after `row` (a passed step with PassHold On,
// a failed one with FailMode Hold), so the same record may come again.
bool RowMayHold(const RunRow& row);

}  // namespace qvt::cli
