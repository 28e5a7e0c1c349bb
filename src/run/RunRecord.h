#pragma once
// What a run is on record as: who tested which device, on which instrument,
// with which procedure, and every result row as the grid showed it. The
// result store keeps these; the history, the reports and the headless runner
// read and write them. Plain values, QtCore only.

#include "designer/StepTable.h"
#include "run/Reading.h"
#include "run/ResultColumns.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace qvt {

// The device's verdict. FAIL as soon as one row failed, however the run then
// ended; PASS only when every row passed; STOP when the operator (or a signal)
// stopped it before any row failed; ERROR when the instrument or the line
// ended it before any row failed (no verdict on the device); INCOMPLETE while
// it runs and for a run that never ended (a crash, a power cut).
enum class RunVerdict { Incomplete, Pass, Fail, Stop, Error };

QString RunVerdictText(RunVerdict verdict);  // "INCOMPLETE", "PASS", "FAIL", "STOP", "ERROR"
std::optional<RunVerdict> RunVerdictFromText(const QString& text);

struct StationInfo {
  QString hostName;
  QString programVersion;  // "1.250612"
};

struct InstrumentInfo {
  QString model;     // "QVT-4104"
  QString serialNo;  // as the identification reply gave it
  QString firmware;  // "V3.02"
};

struct ProcedureInfo {
  QString name;       // the procedure's name (file name without "_ProDes.txt"), may be empty
  QString filePath;   // where it was opened from or saved to, may be empty
  QByteArray stepLines;  // the step lines exactly as the procedure file writes them, CR LF ended
  QByteArray sha256Hex;  // SHA-256 of stepLines, lower-case hex: the steps as loaded
  // SHA-256 of the file's bytes as saved, lower-case hex, for checking a
  // released file; empty when the steps are not the file's (unsaved, or the
  // file changed since).
  QByteArray fileSha256Hex;
};

// The calibration the instrument was tested under, as the station keeps it
// per instrument serial; empty when none is kept.
struct CalibrationInfo {
  QString certificateNo;
  QDate dueDate;
};

// The release a procedure was loaded under: who released it and when, as
// the station's audit trail holds it; empty when it was not released.
struct ReleaseInfo {
  QString releasedBy;  // the releasing user's id
  QDateTime releasedUtc;
};

// What is known when a fresh run starts (a resumed hold continues its run).
struct RunOpening {
  // The run's identity, unique across all stations; the store makes one
  // when it is empty.
  QString uid;
  StationInfo station;
  InstrumentInfo instrument;
  CalibrationInfo calibration;
  ProcedureInfo procedure;
  QString operatorName;
  QString operatorId;  // the logged-in user's id; empty when no users are set up
  QString dutSerial;
  QString partNumber;  // from the scanned label or the product table; may be empty
  // Which attempt at this DUT serial the run is, counted by the station from
  // 1; 0 while not counted (no serial, or an older record).
  int attempt = 0;
  // An engineer's run (engineer mode or marked so): kept out of the yield,
  // the statistics' defaults and what is reported to the plant.
  bool engineering = false;
  ReleaseInfo release;  // the release the procedure was loaded under, if any
  bool singleMode = false;  // "Single" or "Sequence"
  int loopsSet = 1;
  QDateTime startedUtc;
};

inline constexpr int kRowReadingCount = 3;  // columns 16, 17 and 18
inline constexpr bool IsReadingColumn(int column) {
  return column >= kResultMeasured1 && column < kResultMeasured1 + kRowReadingCount;
}

// One result row: its number in the result file ("Record_No"), the 20 cells
// of the grid row (loop, step settings with units, measured values with
// units, verdict) and, beside those texts, what was measured and decided as
// values. Readers of a row count with `readings` and `outcome`; the cells
// are for showing it.
struct RunRow {
  int recordNo = 0;
  std::array<QString, kResultColumnCount> cells;
  std::array<std::optional<Reading>, kRowReadingCount> readings;  // index 0 is column 16
  RowOutcome outcome;

  // The reading of measured column 16, 17 or 18.
  const std::optional<Reading>& ReadingOf(int column) const {
    return readings[static_cast<std::size_t>(column - kResultMeasured1)];
  }
};

// What the three measured columns of a step of `function` hold: voltage (the
// current for GB), current (the resistance for IR and GB), time.
std::array<Quantity, kRowReadingCount> ReadingQuantities(const QString& function);

// A row of texts only, as an older program stored it, with its readings and
// verdict read from the cells once.
RunRow TypedRowFromCells(int recordNo, const std::array<QString, kResultColumnCount>& cells);

struct RunClosing {
  RunVerdict verdict = RunVerdict::Incomplete;
  QDateTime endedUtc;
};

// A run as read back from the store.
struct StoredRun {
  qint64 id = 0;
  RunOpening opening;
  RunClosing closing;  // verdict Incomplete and no end time while open
  std::vector<RunRow> rows;
};

// The procedure of `steps` on record: its step lines as the procedure file
// writes them and their SHA-256, and the SHA-256 of the file at `filePath`
// when that file holds exactly these steps. The name is the file name
// without "_ProDes.txt" (empty for an unsaved procedure).
ProcedureInfo DescribeProcedure(const StepTable& steps, const QString& filePath);

// A fresh run uid: 32 lower-case hex digits.
QString NewRunUid();

// How a run came to its end.
enum class RunEnding { Completed, Stopped, Error };

// The one rule every consumer of a run's end reads: a failed row makes the
// device FAIL whatever ended the run; otherwise the ending decides. A run
// that completed without a row is no verdict on a device: ERROR.
RunVerdict DecideRunVerdict(bool anyRowFailed, bool anyRow, RunEnding ending);

}  // namespace qvt
