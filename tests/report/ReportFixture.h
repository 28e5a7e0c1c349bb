#pragma once
// Runs to report on, and reading a written PDF back as text.

#include "run/ResultColumns.h"
#include "run/RunRecord.h"

#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTimeZone>

namespace qvt::testing {

// Cells of row `index` of a run: every row's measured values differ, so a
// row can be found in the text by them.
inline RunRow ReportRow(int index, int loop, int step, const QString& verdict) {
  RunRow row;
  row.recordNo = index + 1;
  auto& c = row.cells;
  const bool gb = step % 4 == 0;
  c[kResultLoop] = QString::number(loop);
  c[kResultStep] = QString::number(step);
  c[kResultStepName] = gb ? QStringLiteral("Bond%1").arg(step) : QStringLiteral("Hipot%1").arg(step);
  c[kResultFunction] = gb ? QStringLiteral("GB") : QStringLiteral("ACW");
  c[kResultFreq] = QStringLiteral("50 Hz");
  c[kResultTestValue] = gb ? QStringLiteral("25.00 A") : QStringLiteral("1.500 kV");
  c[kResultHiSet] = gb ? QStringLiteral("100.0 m_ohm") : QStringLiteral("5.000 mA");
  c[kResultLoSet] = gb ? QStringLiteral("0.0 m_ohm") : QStringLiteral("0.100 mA");
  c[kResultRef] = gb ? QStringLiteral("0.0 m_ohm") : QStringLiteral("0.000 mA");
  c[kResultRamp] = gb ? QStringLiteral("(null)") : QStringLiteral("0.5 S");
  c[kResultTimer] = QStringLiteral("%1.0 S").arg(1 + step % 3);
  c[kResultArc] = gb ? QString() : QStringLiteral("Off");
  c[kResultPassHold] = QStringLiteral("Off");
  c[kResultFailMode] = QStringLiteral("Continue");
  c[kResultMaxHold] = QStringLiteral("Off");
  c[kResultGround] = QStringLiteral("Off");
  c[kResultMeasured1] = gb ? QStringLiteral("%1 A").arg(20.0 + index * 0.01, 0, 'f', 2)
                           : QStringLiteral("%1 kV").arg(1.0 + index * 0.001, 0, 'f', 3);
  c[kResultMeasured2] = gb ? QStringLiteral("%1 m_ohm").arg(10.0 + index * 0.1, 0, 'f', 1)
                           : QStringLiteral("%1 mA").arg(0.100 + index * 0.001, 0, 'f', 3);
  c[kResultTime] = QStringLiteral("%1.0 S").arg(1 + step % 3);
  c[kResultVerdict] = verdict;
  return TypedRowFromCells(row.recordNo, row.cells);
}

// A run of `steps` x `loops` passed rows, then `lastVerdicts` replacing the
// verdicts of the last rows (oldest first).
inline StoredRun ReportRun(RunVerdict verdict, int steps, int loops, const QStringList& lastVerdicts = {}) {
  StoredRun run;
  run.id = 42;
  RunOpening& o = run.opening;
  o.uid = QStringLiteral("5d41402abc4b2a76b9719d911017c592");
  o.station = {QStringLiteral("line3-station"), QStringLiteral("1.250612")};
  o.instrument = {QStringLiteral("QVT-4104"), QStringLiteral("GE1234567"), QStringLiteral("V3.02")};
  o.procedure.name = QStringLiteral("MainsCord_Class1");
  o.procedure.filePath = QStringLiteral("/home/op/QVT-4000/ProcedureDesigner/MainsCord_Class1_ProDes.txt");
  o.procedure.sha256Hex = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  o.procedure.fileSha256Hex = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  for (int step = 1; step <= steps; ++step) o.procedure.stepLines += "step line\r\n";
  o.calibration = {QStringLiteral("CAL-2025-0117"), QDate(2026, 3, 31)};
  o.operatorName = QStringLiteral("A. Tester");
  o.dutSerial = QStringLiteral("SN-2025-000917");
  o.singleMode = false;
  o.loopsSet = loops;
  o.startedUtc = QDateTime(QDate(2025, 6, 12), QTime(12, 3, 7), QTimeZone::utc());
  run.closing.verdict = verdict;
  run.closing.endedUtc = o.startedUtc.addSecs(95);
  int index = 0;
  for (int loop = 1; loop <= loops; ++loop)
    for (int step = 1; step <= steps; ++step, ++index)
      run.rows.push_back(ReportRow(index, loop, step, QStringLiteral("PASS")));
  const int first = static_cast<int>(run.rows.size()) - static_cast<int>(lastVerdicts.size());
  for (int i = 0; i < lastVerdicts.size(); ++i) {
    RunRow& row = run.rows[static_cast<size_t>(first + i)];
    row.cells[kResultVerdict] = lastVerdicts[i];
    row = TypedRowFromCells(row.recordNo, row.cells);
  }
  return run;
}

inline bool HavePoppler() {
  return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
         !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

inline QString ToolOutput(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(30000) || process.exitCode() != 0) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of the PDF (pages `first` to `last`, 0: all) as laid out.
inline QString PdfText(const QString& path, int first = 0, int last = 0) {
  QStringList arguments{QStringLiteral("-layout")};
  if (first > 0) arguments << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l")
                           << QString::number(last);
  arguments << path << QStringLiteral("-");
  return ToolOutput(QStringLiteral("pdftotext"), arguments);
}

inline int PdfPageCount(const QString& path) {
  const QString info = ToolOutput(QStringLiteral("pdfinfo"), {path});
  for (const QString& line : info.split(u'\n'))
    if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
  return -1;
}

// Where each of `wanted` is found in `text`, one after the other; -1 at the
// first that is missing from where the one before ended.
inline int FindInOrder(const QString& text, const QStringList& wanted, QString* missing = nullptr) {
  int at = 0;
  for (const QString& piece : wanted) {
    const int found = text.indexOf(piece, at);
    if (found < 0) {
      if (missing) *missing = piece;
      return -1;
    }
    at = found + static_cast<int>(piece.size());
  }
  return at;
}

}  // namespace qvt::testing

Q_DECLARE_METATYPE(qvt::StoredRun)
