/*
 * Counts the rows of a run and writes them as table lines or as one JSON object per line, with a
 * summary at the end. A run comes in as RunStarted, then StepStarted and RowFinished for its
 * steps, then RunEnded and PrintSummary. A row that may be held is kept back in heldRow_, because
 * the same record can arrive again with another verdict; it is printed when the next record, the
 * end of the run or the summary comes. The tally is corrected in the same way, so a record counts
 * once.
 */
#include "cli/RowPrinter.h"

#include "run/ReadingJson.h"

#include <QJsonDocument>

#include <array>

namespace qvt::cli {

namespace {

// Keys of result columns 0..19.
constexpr std::array<const char*, kResultColumnCount> kRowKeys = {
    "loop",      "step",      "step_name", "function",  "freq",        "test_value", "hi_set",
    "lo_set",    "ref",       "ramp",      "timer",     "arc",         "pass_hold",  "fail_mode",
    "max_hold",  "ground",    "measured_volt_current",  "measured_current_resistance",
    "measured_time",          "verdict"};

// Table widths in characters, from the grid's column widths.
constexpr int kRecordWidth = 6;
// The keys, widths and headers are all indexed by the result column. A list that is too short
// still compiles and is filled with zeros or null pointers, so a new column needs an entry in each
// of the three.
constexpr std::array<int, kResultColumnCount> kTableWidths = {4, 4, 10, 5, 6, 9, 10, 10, 10, 6,
                                                              7, 9, 8, 8, 7, 6, 11, 14, 7, 11};
constexpr std::array<const char*, kResultColumnCount> kTableHeaders = {
    "Loop",   "Step",  "Step_Name", "Func.",    "Freq.",   "TestValue", "Hi_Set",
    "Lo_Set", "Ref",   "Ramp",      "Timer",    "ARC",     "PassHold",  "FailMode",
    "MaxHold", "Ground", "Volt/Curr.", "Current/Res.", "Time", "PASS / FAIL"};

// Aligns to the right: "42" at width 6 gets four blanks in front. Longer text is not cut and
// pushes the rest of the line to the right.
QByteArray Padded(const QByteArray& text, int width) {
  return text.size() >= width ? text : QByteArray(width - text.size(), ' ') + text;
}

}  // namespace

QJsonObject RowObject(const RunRow& row) {
  QJsonObject object;
  object.insert(QStringLiteral("record"), row.recordNo);
  for (int column = 0; column < kResultColumnCount; ++column) {
    const QString& text = row.cells[static_cast<std::size_t>(column)];
    const QString key = QString::fromLatin1(kRowKeys[static_cast<std::size_t>(column)]);
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    // The first branch that fits decides. A loop or step that is no whole number, an empty one
    // included, fails the second test and goes out as text instead of a false 0.
    if (IsReadingColumn(column))
      object.insert(key, ReadingJson(row.ReadingOf(column)));
    else if ((column == kResultLoop || column == kResultStep) && isNumber)
      object.insert(key, number);
    else if (column >= kResultFreq && column <= kResultArc)
      object.insert(key, SettingWithUnitSpelled(text));
    else
      object.insert(key, text);
  }
  return object;
}

QJsonValue UtcTimeValue(const QDateTime& time) {
  return time.isValid() ? QJsonValue(time.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue::Null;
}

QJsonObject RunIdentityObject(const RunOpening& opening) {
  // An empty value becomes null rather than being left out, so a reader finds the same keys for
  // every run.
  auto text = [](const QString& value) { return value.isEmpty() ? QJsonValue::Null : QJsonValue(value); };
  QJsonObject user;
  user.insert(QStringLiteral("id"), text(opening.operatorId));
  user.insert(QStringLiteral("name"), text(opening.operatorName));
  QJsonObject identity;
  identity.insert(QStringLiteral("run_uid"), text(opening.uid));
  identity.insert(QStringLiteral("station"), text(opening.station.hostName));
  identity.insert(QStringLiteral("dut"), text(opening.dutSerial));
  identity.insert(QStringLiteral("part"), text(opening.partNumber));
  identity.insert(QStringLiteral("user"), user);
  return identity;
}

QByteArray TableHeaderLine() {
  QByteArray line = Padded("Record", kRecordWidth);
  for (int column = 0; column < kResultColumnCount; ++column)
    line += ' ' + Padded(kTableHeaders[static_cast<std::size_t>(column)],
                         kTableWidths[static_cast<std::size_t>(column)]);
  return line;
}

QByteArray TableRowLine(const RunRow& row) {
  QByteArray line = Padded(QByteArray::number(row.recordNo), kRecordWidth);
  for (int column = 0; column < kResultColumnCount; ++column) {
    const QString& text = row.cells[static_cast<std::size_t>(column)];
    // An empty cell is shown as "-", so that a missing value can be told from bad alignment.
    line += ' ' + Padded(text.isEmpty() ? QByteArrayLiteral("-") : text.toUtf8(),
                         kTableWidths[static_cast<std::size_t>(column)]);
  }
  return line;
}

void RowPrinter::Write(const QByteArray& line) {
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), out_);
  std::fputc('\n', out_);
  // Flushed after each line, so a program reading from a pipe gets a row when it is written and
  // not when the buffer is full.
  std::fflush(out_);
}

void RowPrinter::RunStarted(const RunOpening& opening) {
  started_ = true;
  startedUtc_ = opening.startedUtc;
  identity_ = RunIdentityObject(opening);
  stepStartedUtc_ = {};
}

void RowPrinter::StepStarted(const StepUnderTest&) {
  // The injected clock is used when there is one, the system's UTC time otherwise.
  stepStartedUtc_ = clock_ ? clock_() : QDateTime::currentDateTimeUtc();
}

void RowPrinter::RowFinished(const RunRow& row) {
  RowVerdict verdict = row.outcome.verdict;
  // A stop during a hold gives the held row again, now STOP: it counts once,
  // and a failure it held stays a failure, as it does in the run's verdict.
  if (row.recordNo == lastRecord_ && tally_.rows > 0) {
    // If record 5 came as Fail and comes again as Stop, the Fail is taken off and put back and the
    // totals do not change. If it came as Pass, passed drops by one and stopped rises by one. The
    // test for rows above 0 keeps the first row from matching the initial lastRecord_.
    if (lastVerdict_ == RowVerdict::Fail) verdict = RowVerdict::Fail;
    Count(lastVerdict_, -1);
    tally_.rows -= 1;
  }
  tally_.rows += 1;
  Count(verdict, 1);
  lastRecord_ = row.recordNo;
  lastVerdict_ = verdict;

  // A held row of another record is final now and must be printed before this one to keep the
  // order. A held row of the same record is dropped unprinted, since the new one replaces it.
  if (heldRow_ && heldRow_->row.recordNo != row.recordNo) PrintHeldRow();
  heldRow_.reset();
  const TimedRow timed{row, stepStartedUtc_, clock_ ? clock_() : QDateTime::currentDateTimeUtc()};
  if (RowMayHold(row)) heldRow_ = timed;
  else Print(timed);
  // Called for held rows as well, so it tells that a row was counted, not that it was printed.
  if (rowHook_) rowHook_();
}

// A Pass holds with pass hold "On", a Fail with fail mode "Hold". Stop and None do not hold, so a
// held row that comes again as STOP is printed at once.
bool RowMayHold(const RunRow& row) {
  if (row.outcome.verdict == RowVerdict::Pass) return row.cells[kResultPassHold] == QStringLiteral("On");
  return row.outcome.verdict == RowVerdict::Fail && row.cells[kResultFailMode] == QStringLiteral("Hold");
}

void RowPrinter::Print(const TimedRow& timed) {
  if (quiet_) return;
  if (json_) {
    QJsonObject object = RowObject(timed.row);
    for (auto it = identity_.begin(); it != identity_.end(); ++it) object.insert(it.key(), it.value());
    object.insert(QStringLiteral("started_utc"), UtcTimeValue(timed.startedUtc));
    object.insert(QStringLiteral("ended_utc"), UtcTimeValue(timed.decidedUtc));
    Write(QJsonDocument(object).toJson(QJsonDocument::Compact));
  } else {
    // The header waits for the first row, so a run without rows prints none.
    if (!headerPrinted_) Write(TableHeaderLine());
    headerPrinted_ = true;
    Write(TableRowLine(timed.row));
  }
}

// Clears the held row after printing, so RunEnded and PrintSummary can both call it without
// printing the row twice.
void RowPrinter::PrintHeldRow() {
  if (!heldRow_) return;
  Print(*heldRow_);
  heldRow_.reset();
}

// The step is 1 to add a row and -1 to take an earlier count back.
void RowPrinter::Count(RowVerdict verdict, int step) {
  switch (verdict) {
    case RowVerdict::Pass: tally_.passed += step; break;
    case RowVerdict::Fail: tally_.failed += step; break;
    case RowVerdict::Stop: tally_.stopped += step; break;
    case RowVerdict::None: tally_.unmeasured += step; break;
  }
}

void RowPrinter::RunEnded(const RunClosing& closing) {
  PrintHeldRow();
  ended_ = true;
  verdict_ = closing.verdict;
  endedUtc_ = closing.endedUtc;
}

void RowPrinter::PrintSummary(const QJsonObject& extra, int exitCode) {
  PrintHeldRow();
  // The caller's fields go in first, so the printer's own values win where a key is the same.
  // Quiet holds back the rows only; the summary is still written.
  QJsonObject summary = extra;
  for (auto it = identity_.begin(); it != identity_.end(); ++it) summary.insert(it.key(), it.value());
  summary.insert(QStringLiteral("summary"), true);
  summary.insert(QStringLiteral("verdict"), RunVerdictText(verdict_));
  summary.insert(QStringLiteral("rows"), tally_.rows);
  summary.insert(QStringLiteral("passed"), tally_.passed);
  summary.insert(QStringLiteral("failed"), tally_.failed);
  summary.insert(QStringLiteral("stopped"), tally_.stopped);
  summary.insert(QStringLiteral("unmeasured"), tally_.unmeasured);
  summary.insert(QStringLiteral("exit"), exitCode);
  // The run's times as the store keeps them, to the millisecond.
  summary.insert(QStringLiteral("started_utc"), UtcTimeValue(startedUtc_));
  summary.insert(QStringLiteral("ended_utc"), UtcTimeValue(endedUtc_));
  if (json_) {
    Write(QJsonDocument(summary).toJson(QJsonDocument::Compact));
  } else {
    // Unmeasured rows are in the row count but have no figure of their own here: 5 rows with 3
    // PASS, 1 FAIL and 0 STOP mean that one was not measured.
    Write(QStringLiteral("%1: %2 rows, %3 PASS, %4 FAIL, %5 STOP")
              .arg(RunVerdictText(verdict_))
              .arg(tally_.rows)
              .arg(tally_.passed)
              .arg(tally_.failed)
              .arg(tally_.stopped)
              .toUtf8());
  }
}

}  // namespace qvt::cli
