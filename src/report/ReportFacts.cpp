/*
 * Works out the whole-run facts a report states: how much was designed, which steps have no row,
 * and which rows failed. CompletenessOf checks the loop and step numbers found in the rows against
 * the designed grid, and DesignedText puts its counts into words. FailureSummary walks the rows on
 * its own and needs no call before it. The run is read and not changed.
 */
#include "report/ReportFacts.h"

#include "report/ReportText.h"

#include <QSet>

#include <algorithm>

namespace qvt {

namespace {

// Counts line ends rather than lines, so a last line without its "\r\n" is not counted. Empty
// bytes give 0, which CompletenessOf reads as steps unknown.
int StepCountOfLines(const QByteArray& stepLines) {
  return static_cast<int>(stepLines.count("\r\n"));
}

QString Range(const QString& singular, const QString& plural, int first, int last) {
  if (first == last) return singular + u' ' + QString::number(first);
  return plural + u' ' + QString::number(first) + u'\u2013' + QString::number(last);
}

// Consecutive numbers of `numbers` (ascending) as first-last pairs.
std::vector<std::pair<int, int>> Runs(const std::vector<int>& numbers) {
  std::vector<std::pair<int, int>> runs;
  for (const int n : numbers) {
    // A number extends the last pair only when it is exactly one higher: 3, 4, 7 gives (3, 4) and
    // (7, 7).
    if (!runs.empty() && runs.back().second + 1 == n)
      runs.back().second = n;
    else
      runs.push_back({n, n});
  }
  return runs;
}

}  // namespace

RunCompleteness CompletenessOf(const StoredRun& run) {
  RunCompleteness c;
  c.loops = std::max(1, run.opening.loopsSet);
  c.stepsDesigned = StepCountOfLines(run.opening.procedure.stepLines);
  QSet<qint64> measured;
  int highestStep = 0;
  for (const RunRow& row : run.rows) {
    bool loopOk = false;
    bool stepOk = false;
    const int loop = row.cells[kResultLoop].trimmed().toInt(&loopOk);
    const int step = row.cells[kResultStep].trimmed().toInt(&stepOk);
    if (!loopOk || !stepOk) continue;
    highestStep = std::max(highestStep, step);
    // The loop goes in the high 32 bits and the step in the low 32, so one integer names the pair.
    // The lookup below must pack them the same way.
    measured.insert(qint64(loop) << 32 | quint32(step));
  }
  if (c.stepsDesigned == 0) c.stepsDesigned = highestStep;
  c.rowsDesigned = c.stepsDesigned * c.loops;
  c.rowsMeasured = static_cast<int>(run.rows.size());

  // Whole loops not run read as loops; a loop begun and left reads as steps.
  QStringList parts;
  std::vector<int> emptyLoops;
  auto flushLoops = [&] {
    for (const auto& [first, last] : Runs(emptyLoops))
      parts << Range(QStringLiteral("loop"), QStringLiteral("loops"), first, last) + QStringLiteral(" not run");
    emptyLoops.clear();
  };
  // With 4 steps, 3 loops and rows for steps 1 and 2 of loop 1 alone, this gives "steps 3–4 of
  // loop 1 not run; loops 2–3 not run" and rowsNotRun = 2 + 4 + 4 = 10.
  for (int loop = 1; loop <= c.loops; ++loop) {
    std::vector<int> missing;
    for (int step = 1; step <= c.stepsDesigned; ++step)
      if (!measured.contains(qint64(loop) << 32 | quint32(step))) missing.push_back(step);
    c.rowsNotRun += static_cast<int>(missing.size());
    if (missing.empty()) continue;
    if (static_cast<int>(missing.size()) == c.stepsDesigned) {
      emptyLoops.push_back(loop);
      continue;
    }
    // The empty loops gathered so far go out first, which keeps the parts in loop order.
    flushLoops();
    for (const auto& [first, last] : Runs(missing))
      parts << Range(QStringLiteral("step"), QStringLiteral("steps"), first, last) +
                   QStringLiteral(" of loop %1 not run").arg(loop);
  }
  flushLoops();
  c.notRunText = parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral("; "));
  return c;
}

QString DesignedText(const RunCompleteness& c) {
  return QStringLiteral("%1 %2 \u00d7 %3 %4 = %5 rows")
      .arg(c.stepsDesigned)
      .arg(c.stepsDesigned == 1 ? QStringLiteral("step") : QStringLiteral("steps"))
      .arg(c.loops)
      .arg(c.loops == 1 ? QStringLiteral("loop") : QStringLiteral("loops"))
      .arg(c.rowsDesigned);
}

QStringList FailureSummary(const StoredRun& run, int limit, int* leftOut) {
  QStringList lines;
  int failed = 0;
  for (const RunRow& row : run.rows) {
    const QString& verdict = row.cells[kResultVerdict];
    if (RowMark(row) != CellMark::Fail) continue;
    // Counting goes on past the limit: 15 failed rows with a limit of 12 give 12 lines and 3 in
    // `leftOut`.
    if (++failed > limit) continue;
    // In the certificate's spelling of every unit.
    const auto cell = [&row](int column) { return PrintableText(ReportCellText(row, column)); };
    // The second measured value is the one the limits judge.
    const QString reading = cell(kResultMeasured2).isEmpty() ? kNoReadingText : cell(kResultMeasured2);
    QStringList limits;
    if (!cell(kResultHiSet).isEmpty()) limits << QStringLiteral("Hi_Set ") + cell(kResultHiSet);
    if (!cell(kResultLoSet).isEmpty()) limits << QStringLiteral("Lo_Set ") + cell(kResultLoSet);
    // One arg call with all the values fills the markers in a single pass, so a "%1" inside a step
    // name stays as it is.
    lines << QStringLiteral("Loop %1, step %2 (%3 %4): %5 against %6: %7")
                 .arg(cell(kResultLoop), cell(kResultStep), cell(kResultFunction), cell(kResultStepName), reading,
                      limits.isEmpty() ? QStringLiteral("no limit") : limits.join(QStringLiteral(", ")),
                      verdict.isEmpty() ? kNoReadingText : PrintableText(verdict));
  }
  if (leftOut) *leftOut = std::max(0, failed - limit);
  return lines;
}

}  // namespace qvt
