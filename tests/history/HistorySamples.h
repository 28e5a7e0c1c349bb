#pragma once
// Runs as the run control records them, for the history tests.

#include "run/RunRecord.h"

#include <QTimeZone>

namespace qvt::test {

// A row of a step as the grid shows it: settings with their units, readings
// as the instrument sent them.
inline RunRow SampleRow(int recordNo, int loop, int step, const QString& stepName,
                        const QString& verdict, const QString& reading = QStringLiteral("1.500 kV")) {
  RunRow row;
  row.recordNo = recordNo;
  row.cells = {QString::number(loop),  QString::number(step), stepName,
               QStringLiteral("ACW"),  QStringLiteral("60 Hz"), QStringLiteral("1.500 KV"),
               QStringLiteral("20.0 mA"), QStringLiteral("0.5 mA"), QStringLiteral("0.0 mA"),
               QStringLiteral("1.0 S"), QStringLiteral("3.0 S"), QStringLiteral("2.0 mA"),
               QStringLiteral("On"),   QStringLiteral("Hold"), QStringLiteral("On"),
               QStringLiteral("On"),   reading, QStringLiteral("0.123 mA"),
               QStringLiteral("3.0 S"), verdict};
  return TypedRowFromCells(recordNo, row.cells);
}

inline QDateTime SampleTime(int minutes) {
  return QDateTime(QDate(2025, 6, 12), QTime(14, 3, 59), QTimeZone::utc()).addSecs(60LL * minutes);
}

// `text` goes into every free text a run has: DUT, operator, procedure, step name.
inline StoredRun SampleRun(qint64 id, const QString& text, int rows = 3,
                           RunVerdict verdict = RunVerdict::Pass, int firstRecordNo = 1) {
  StoredRun run;
  run.id = id;
  RunOpening& o = run.opening;
  o.station = {QStringLiteral("line-3"), QStringLiteral("1.250612")};
  o.instrument = {QStringLiteral("QVT-4104"), QStringLiteral("SN 0042"), QStringLiteral("V3.02")};
  o.procedure.name = text;
  o.procedure.filePath = QStringLiteral("/procs/") + text + QStringLiteral("_ProDes.txt");
  o.procedure.stepLines = QByteArrayLiteral("     1     Leak_1        ACW         60\r\n");
  o.procedure.sha256Hex = QByteArrayLiteral("ab12");
  o.operatorName = text;
  o.dutSerial = text;
  o.singleMode = false;
  o.loopsSet = 3;
  o.startedUtc = SampleTime(static_cast<int>(id));
  run.closing = {verdict, SampleTime(static_cast<int>(id)).addSecs(30)};
  for (int r = 0; r < rows; ++r)
    run.rows.push_back(SampleRow(firstRecordNo + r, r + 1, 1, text, QStringLiteral("PASS")));
  return run;
}

}  // namespace qvt::test
