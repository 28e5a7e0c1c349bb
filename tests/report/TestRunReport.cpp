// Test certificates written as PDF and read back with poppler's tools.

#include "ReportFixture.h"

#include "report/AutoReport.h"
#include "report/ReportFileName.h"
#include "report/ReportText.h"
#include "report/RunReport.h"
#include "run/RecordDigest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

using namespace qvt;
using namespace qvt::testing;

namespace {

// The result columns a certificate shows, left to right.
constexpr int kShownColumns[] = {
    kResultLoop,  kResultStep,  kResultStepName, kResultFunction, kResultFreq,      kResultTestValue,
    kResultHiSet, kResultLoSet, kResultRef,      kResultArc,      kResultRamp,      kResultTimer,
    kResultMeasured1, kResultMeasured2, kResultTime, kResultVerdict,
};

ReportSettings UtcSettings() {
  ReportSettings settings;
  settings.timeZone = QTimeZone::utc();
  settings.issuedUtc = QDateTime(QDate(2025, 6, 13), QTime(8, 0, 0), QTimeZone::utc());
  settings.programVersion = QStringLiteral("9.876543");
  return settings;
}

QStringList HeaderValues(const StoredRun& run, const ReportSettings& settings) {
  const RunOpening& o = run.opening;
  const bool ended = run.closing.verdict != RunVerdict::Incomplete;
  QStringList released;
  if (!o.release.releasedBy.isEmpty())
    released << "Released" << "by " + o.release.releasedBy + ", " + ReportTimeText(o.release.releasedUtc, settings.timeZone);
  return QStringList{settings.stationTitle.isEmpty() ? kReportProgramTitle : settings.stationTitle,
          ended ? RunVerdictText(run.closing.verdict) : QStringLiteral("PROVISIONAL"),
          "Report id",
          ReportId(o),
          "Issued",
          ReportTimeText(settings.issuedUtc, settings.timeZone),
          o.dutSerial,
          o.instrument.model,
          o.operatorName,
          o.instrument.serialNo,
          ReportTimeText(o.startedUtc, settings.timeZone),
          o.instrument.firmware,
          ReportTimeText(run.closing.endedUtc, settings.timeZone),
          o.calibration.certificateNo + ", due " + o.calibration.dueDate.toString(Qt::ISODate),
          ReportModeText(o),
          o.station.programVersion,
          o.station.hostName,
          QString::number(run.id),
          o.procedure.name,
          o.procedure.filePath} +
         released +
         QStringList{QString::fromLatin1(o.procedure.fileSha256Hex),
          QString::fromLatin1(o.procedure.sha256Hex),
          RowCountsText(CountRowVerdicts(run.rows)),
          "Report id: " + ReportId(o),
          "Record SHA-256: " + QString::fromLatin1(RecordDigestHex(run))};
}

// Every row on its own line, in order, with its cells in column order.
void CheckRowsInOrder(const QString& text, const StoredRun& run) {
  const QStringList lines = text.split(u'\n');
  int line = 0;
  for (const RunRow& row : run.rows) {
    const QString key = ReportCellText(row, kResultMeasured1);
    while (line < lines.size() && !lines[line].contains(key)) ++line;
    QVERIFY2(line < lines.size(), qPrintable(QStringLiteral("row %1 (%2) missing or out of order")
                                                 .arg(row.recordNo).arg(key)));
    QStringList cells;
    for (int column : kShownColumns) {
      const QString cell = ReportCellText(row, column);
      if (!cell.isEmpty())
        cells << cell;
      else if (column == kResultVerdict)
        cells << kNoReadingText;
    }
    QString missing;
    QVERIFY2(FindInOrder(lines[line], cells, &missing) >= 0,
             qPrintable(QStringLiteral("row %1 lacks \"%2\": %3").arg(row.recordNo).arg(missing, lines[line])));
    ++line;
  }
}

}  // namespace

class TestRunReport : public QObject {
  Q_OBJECT

 private slots:
  void fileNameIsSafe_data();
  void fileNameIsSafe();
  void fileNameUsesStationTime();
  void certificateHoldsEveryValueInOrder_data();
  void certificateHoldsEveryValueInOrder();
  void longRunBreaksAcrossPagesWithHeadRepeated();
  void everyUnitInOneSpellingAndWhole();
  void severalRunsInOneFileOrOneFileEach();
  void unwritableReportNamesFileAndReason();
  void autoReportFollowsRunAndWritesWhenAsked();
  void pageOneSaysWhatWasNotRunAndWhatFailed_data();
  void pageOneSaysWhatWasNotRunAndWhatFailed();
  void everyPageNamesTheReport_data();
  void everyPageNamesTheReport();
  void identifyingFieldsArePrintedWhole();
  void everyCharacterIsDrawnOrNamed();
  void failCellReadsInGreyscale();
  void autoReportFailureIsPassedOnAndRunStillRecorded();
};

void TestRunReport::fileNameIsSafe_data() {
  QTest::addColumn<QString>("dut");
  QTest::addColumn<QString>("expected");
  const QString when = QStringLiteral("_20250612_120307.pdf");
  QTest::newRow("plain") << "SN-0042" << "SN-0042" + when;
  QTest::newRow("reserved characters") << "a/b\\c:d*e?f\"g<h>i|j" << "a_b_c_d_e_f_g_h_i_j" + when;
  QTest::newRow("control characters") << QStringLiteral("SN\t1\r\n\x01\x7f") << "SN_1____" + when;
  QTest::newRow("step up") << "../../etc/passwd" << "____etc_passwd" + when;
  QTest::newRow("dots inside") << "A..B...C" << "A_B_.C" + when;
  QTest::newRow("leading dot hides") << ".hidden" << "hidden" + when;
  QTest::newRow("trailing dots and blanks") << "  SN 7. . " << "SN 7" + when;
  QTest::newRow("empty") << "" << "NoDUT" + when;
  QTest::newRow("only dots") << ".." << "_" + when;
  QTest::newRow("only blanks") << "   " << "NoDUT" + when;
  QTest::newRow("very long") << QString(300, u'X') << QString(kReportNameDutLength, u'X') + when;
  // A character outside the basic plane is never cut in half.
  QTest::newRow("long, surrogate at the cut")
      << QString(kReportNameDutLength - 1, u'Y') + QStringLiteral("\U0001F50C") + "tail"
      << QString(kReportNameDutLength - 1, u'Y') + when;
  QTest::newRow("letters of any script") << QStringLiteral("Prüfling-Ω") << QStringLiteral("Prüfling-Ω") + when;
}

void TestRunReport::fileNameIsSafe() {
  QFETCH(QString, dut);
  QFETCH(QString, expected);
  const QDateTime started(QDate(2025, 6, 12), QTime(12, 3, 7), QTimeZone::utc());
  QCOMPARE(ReportFileName(dut, started, QTimeZone::utc()), expected);
}

void TestRunReport::fileNameUsesStationTime() {
  const QDateTime started(QDate(2025, 6, 12), QTime(23, 30, 0), QTimeZone::utc());
  QCOMPARE(ReportFileName("D", started, QTimeZone(2 * 3600)), QStringLiteral("D_20250613_013000.pdf"));
  QCOMPARE(ReportFileName("D", QDateTime(), QTimeZone::utc()), QStringLiteral("D_NoDate.pdf"));
  QCOMPARE(NumberedReportFileName("D_20250613_013000.pdf", 3), QStringLiteral("D_20250613_013000_3.pdf"));
}

void TestRunReport::certificateHoldsEveryValueInOrder_data() {
  QTest::addColumn<StoredRun>("run");
  QTest::addColumn<QString>("stationTitle");
  QTest::newRow("PASS") << ReportRun(RunVerdict::Pass, 5, 1) << QString();
  // A high limit failure, a low one, and a row whose measurement never came.
  QTest::newRow("FAIL") << ReportRun(RunVerdict::Fail, 6, 1, {"FAIL(HI)", "FAIL", "PASS", ""}) << QString();
  QTest::newRow("STOP, station title and logo")
      << ReportRun(RunVerdict::Stop, 4, 2, {"FAIL(LO)", "PASS", "STOP"}) << "Line 3 final inspection";
  StoredRun open = ReportRun(RunVerdict::Incomplete, 2, 1);
  open.closing.endedUtc = {};
  QTest::newRow("never ended") << open << QString();
  StoredRun released = ReportRun(RunVerdict::Pass, 3, 1);
  released.opening.release = {"e1", QDateTime(QDate(2025, 6, 1), QTime(7, 30), QTimeZone::utc())};
  QTest::newRow("loaded under a release") << released << QString();
}

void TestRunReport::certificateHoldsEveryValueInOrder() {
  QFETCH(StoredRun, run);
  QFETCH(QString, stationTitle);
  if (!HavePoppler()) QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
  QTemporaryDir dir;
  const QString path = dir.filePath("report.pdf");
  ReportSettings settings = UtcSettings();
  settings.stationTitle = stationTitle;
  if (!stationTitle.isEmpty()) {
    settings.logo = QImage(120, 40, QImage::Format_RGB32);
    settings.logo.fill(Qt::darkBlue);
  }
  const ReportStatus status = WriteRunReport(path, {run}, settings);
  QVERIFY2(status.ok, qPrintable(status.message));

  QCOMPARE(PdfPageCount(path), 1);
  const QString text = PdfText(path);
  QString missing;
  const int headerEnd = FindInOrder(text, HeaderValues(run, settings), &missing);
  QVERIFY2(headerEnd >= 0, qPrintable("header lacks \"" + missing + "\"\n" + text));
  CheckRowsInOrder(text.mid(headerEnd), run);
  // Without a release (no named users) the certificate is as it always was.
  QCOMPARE(text.contains("Released"), !run.opening.release.releasedBy.isEmpty());
  QVERIFY2(FindInOrder(text, {"Report " + ReportId(run.opening), "Page 1 of 1",
                              "QVT-4000 version 9.876543, issued 2025-06-13 08:00:00", "Run 42"},
                       &missing) >= 0,
           qPrintable("footer lacks \"" + missing + "\"\n" + text));
}

// The step table writes "KV" and "G_ohm", the instrument "kV" and "GOhm": the
// certificate prints each unit one way, and a narrow cell keeps a unit whole.
void TestRunReport::everyUnitInOneSpellingAndWhole() {
  if (!HavePoppler()) QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
  StoredRun run = ReportRun(RunVerdict::Pass, 3, 1);
  auto& acw = run.rows[0].cells;
  acw[kResultTestValue] = QStringLiteral("1.500 KV");
  acw[kResultArc] = QStringLiteral("10.000 mA");
  auto& ir = run.rows[1].cells;
  ir[kResultFunction] = QStringLiteral("IR");
  ir[kResultTestValue] = QStringLiteral("0.500 KV");
  ir[kResultHiSet] = QStringLiteral("2.500 G_ohm");
  ir[kResultLoSet] = QStringLiteral("1 M_ohm");
  ir[kResultMeasured2] = QStringLiteral("1.750 GOhm");
  auto& gb = run.rows[2].cells;
  gb[kResultFunction] = QStringLiteral("GB");
  gb[kResultHiSet] = QStringLiteral("100.0 m_ohm");
  gb[kResultMeasured1] = QStringLiteral("25.00 A");
  gb[kResultMeasured2] = QStringLiteral("45.0 m");  // the instrument left out "Ohm"
  for (RunRow& row : run.rows) row = TypedRowFromCells(row.recordNo, row.cells);
  QTemporaryDir dir;
  const QString path = dir.filePath("units.pdf");
  QVERIFY(WriteRunReport(path, {run}, UtcSettings()).ok);
  const QString text = PdfText(path);
  const QString table = text.mid(text.indexOf(QStringLiteral("PASS / FAIL")));
  for (const char* other : {"KV", "G_ohm", "M_ohm", "m_ohm", "45.0 m\n"})
    QVERIFY2(!table.contains(QLatin1String(other)), qPrintable(QLatin1String(other) + '\n' + table));
  QString missing;
  QVERIFY2(FindInOrder(table, {"1.500 kV", "0.500 kV", "2.500 GOhm", "1 MOhm", "1.750 GOhm", "100.0 mOhm",
                               "25.00 A", "45.0 mOhm"},
                       &missing) >= 0,
           qPrintable(missing + '\n' + table));
  // The ARC cell wraps, if at all, between the number and its unit.
  const QStringList words = table.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  QVERIFY2(words.contains(QStringLiteral("mA")) && !words.contains(QStringLiteral("m")), qPrintable(table));
}

void TestRunReport::longRunBreaksAcrossPagesWithHeadRepeated() {
  if (!HavePoppler()) QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
  const StoredRun run = ReportRun(RunVerdict::Fail, 100, 3, {"FAIL(HI)"});
  QTemporaryDir dir;
  const QString path = dir.filePath("long.pdf");
  QVERIFY(WriteRunReport(path, {run}, UtcSettings()).ok);

  constexpr int kExpectedPages = 6;
  QCOMPARE(PdfPageCount(path), kExpectedPages);
  CheckRowsInOrder(PdfText(path), run);
  for (int page = 1; page <= kExpectedPages; ++page) {
    const QString text = PdfText(path, page, page);
    QString missing;
    QVERIFY2(FindInOrder(text, {"Measure", "Step_Name", "TestValue", "Hi_Set", "PASS / FAIL",
                                QStringLiteral("Page %1 of %2").arg(page).arg(kExpectedPages)},
                         &missing) >= 0,
             qPrintable(QStringLiteral("page %1 lacks \"%2\"").arg(page).arg(missing)));
    // Later pages still say whose certificate they belong to.
    QVERIFY(text.contains(run.opening.dutSerial));
    QVERIFY(text.contains("Overall verdict"));
  }
}

void TestRunReport::severalRunsInOneFileOrOneFileEach() {
  if (!HavePoppler()) QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
  std::vector<StoredRun> runs{ReportRun(RunVerdict::Pass, 3, 1), ReportRun(RunVerdict::Fail, 3, 1, {"FAIL"}),
                              ReportRun(RunVerdict::Stop, 3, 1, {"STOP"})};
  runs[1].opening.dutSerial = "B/2";
  runs[2].opening.dutSerial = runs[0].opening.dutSerial;  // same device, same second: a retest
  QTemporaryDir dir;

  const QString combined = dir.filePath("three.pdf");
  QVERIFY(WriteRunReport(combined, runs, UtcSettings()).ok);
  QCOMPARE(PdfPageCount(combined), 3);
  QVERIFY(FindInOrder(PdfText(combined), {"PASS", "Page 1 of 1", "FAIL", "Page 1 of 1", "STOP", "Page 1 of 1"}) >= 0);

  QStringList written;
  const QString folder = dir.filePath("each/of/them");
  const ReportStatus status = WriteRunReportPerRun(folder, runs, UtcSettings(), &written);
  QVERIFY2(status.ok, qPrintable(status.message));
  const QStringList expected{folder + "/SN-2025-000917_20250612_120307.pdf", folder + "/B_2_20250612_120307.pdf",
                             folder + "/SN-2025-000917_20250612_120307_2.pdf"};
  QCOMPARE(written, expected);
  for (int i = 0; i < 3; ++i) {
    QCOMPARE(PdfPageCount(written[i]), 1);
    QVERIFY(PdfText(written[i]).contains(RunVerdictText(runs[static_cast<size_t>(i)].closing.verdict)));
  }
}

void TestRunReport::unwritableReportNamesFileAndReason() {
  QTemporaryDir dir;
  const StoredRun run = ReportRun(RunVerdict::Pass, 1, 1);

  // A folder where the file should be: nothing replaced, a message with the path.
  const QString inTheWay = dir.filePath("taken.pdf");
  QVERIFY(QDir().mkdir(inTheWay));
  ReportStatus status = WriteRunReport(inTheWay, {run}, UtcSettings());
  QVERIFY(!status.ok);
  QVERIFY2(status.message.contains(QDir::toNativeSeparators(inTheWay)), qPrintable(status.message));
  QVERIFY(status.message.size() > inTheWay.size() + 40);  // and a reason after it
  QVERIFY(QFileInfo(inTheWay).isDir());

  status = WriteRunReport(dir.filePath("no/such/folder/r.pdf"), {run}, UtcSettings());
  QVERIFY(!status.ok);
  QVERIFY(status.message.contains("r.pdf"));

  QVERIFY(!WriteRunReport(dir.filePath("empty.pdf"), {}, UtcSettings()).ok);
  QVERIFY(!QFile::exists(dir.filePath("empty.pdf")));

  // A file where the reports folder should be.
  const QString blocker = dir.filePath("reports");
  QFile file(blocker);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.close();
  status = WriteRunReportPerRun(blocker, {run}, UtcSettings());
  QVERIFY(!status.ok);
  QVERIFY2(status.message.contains(QDir::toNativeSeparators(blocker)), qPrintable(status.message));
}

namespace {

// What the store would have been told.
class RecordingJournal : public RunJournal {
 public:
  void RunStarted(const RunOpening& opening) override { calls << "start " + opening.dutSerial; }
  void RowFinished(const RunRow& row) override {
    calls << QStringLiteral("row %1 %2").arg(row.recordNo).arg(row.cells[kResultVerdict]);
  }
  void RunEnded(const RunClosing& closing) override { calls << "end " + RunVerdictText(closing.verdict); }
  QStringList calls;
};

void FeedRun(RunJournal& journal, const StoredRun& run) {
  journal.RunStarted(run.opening);
  for (const RunRow& row : run.rows) journal.RowFinished(row);
  journal.RunEnded(run.closing);
}

}  // namespace

void TestRunReport::autoReportFollowsRunAndWritesWhenAsked() {
  QTemporaryDir dir;
  const QString results = dir.filePath("QVT-4000/TestMeasureResult");
  QCOMPARE(ReportsFolderBeside(results), dir.filePath("QVT-4000/reports"));
  QCOMPARE(ReportsFolderBeside(results + "/"), dir.filePath("QVT-4000/reports"));

  AutoReportSettings settings{false, ReportsFolderBeside(results), UtcSettings()};
  AutoReport report(settings);
  RecordingJournal store;
  QStringList failures;
  // The store heard the run first and gives its number.
  AutoReportJournal journal(report, &store, [&](const QString& m) { failures << m; }, [] { return qint64(7); });

  StoredRun run = ReportRun(RunVerdict::Stop, 2, 1);
  FeedRun(journal, run);
  QVERIFY(journal.LastReportPath().isEmpty());
  QVERIFY(!QDir(settings.reportsFolder).exists());

  settings.enabled = true;
  report.SetSettings(settings);
  // Held on step 2, then stopped: the held row comes again with STOP.
  journal.RunStarted(run.opening);
  journal.RowFinished(run.rows[0]);
  journal.RowFinished(run.rows[1]);
  run.rows[1].cells[kResultVerdict] = "STOP";
  run.rows[1].outcome = {RowVerdict::Stop, {}};
  journal.RowFinished(run.rows[1]);
  journal.RunEnded(run.closing);

  QCOMPARE(store.calls.mid(4), (QStringList{"start SN-2025-000917", "row 1 PASS", "row 2 PASS", "row 2 STOP",
                                            "end STOP"}));
  QVERIFY(failures.isEmpty());
  const QString path = settings.reportsFolder + "/SN-2025-000917_20250612_120307.pdf";
  QCOMPARE(journal.LastReportPath(), path);
  QVERIFY(QFile::exists(path));
  if (!HavePoppler()) return;
  const QString text = PdfText(path);
  QVERIFY(text.contains("2 rows: 1 PASS, 0 FAIL, 1 STOP"));
  QVERIFY(QRegularExpression("Run number +7\\b").match(text).hasMatch());
  QVERIFY(text.contains("Run 7"));
  QVERIFY(!text.contains("not stored"));

  // Written with a character no font has: the run's warning names the field.
  QFile::remove(path);
  run.opening.operatorName = QStringLiteral("Op \U0010FFFD");
  FeedRun(journal, run);
  QVERIFY(QFile::exists(path));
  QCOMPARE(failures.size(), 1);
  QVERIFY2(failures.front().contains("operator"), qPrintable(failures.front()));
}

void TestRunReport::autoReportFailureIsPassedOnAndRunStillRecorded() {
  QTemporaryDir dir;
  const QString blocker = dir.filePath("reports");
  QFile file(blocker);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.close();
  const AutoReport report({true, blocker, UtcSettings()});
  RecordingJournal store;
  QStringList failures;
  AutoReportJournal journal(report, &store, [&](const QString& m) { failures << m; });
  const StoredRun run = ReportRun(RunVerdict::Pass, 2, 1);
  FeedRun(journal, run);
  QCOMPARE(store.calls.size(), 4);
  QCOMPARE(failures.size(), 1);
  QVERIFY(failures.front().contains(QDir::toNativeSeparators(blocker)));
  QVERIFY(QFileInfo(blocker).isFile());
}

// Whitespace apart: a wrapped field reads whole when the line breaks go.
QString Squeezed(const QString& text) {
  QString out;
  for (const QChar c : text)
    if (!c.isSpace()) out += c;
  return out;
}

void TestRunReport::pageOneSaysWhatWasNotRunAndWhatFailed_data() {
  QTest::addColumn<StoredRun>("run");
  QTest::addColumn<QStringList>("expected");  // in order on page 1
  StoredRun stopped = ReportRun(RunVerdict::Stop, 4, 3);
  stopped.rows.resize(2);  // loop 1 steps 1-2, then stopped
  stopped.rows.back().cells[kResultVerdict] = "STOP";
  stopped.rows.back() = TypedRowFromCells(stopped.rows.back().recordNo, stopped.rows.back().cells);
  QTest::newRow("stopped in loop 1")
      << stopped
      << QStringList{"4 steps \u00d7 3 loops = 12 rows", "2 rows: 1 PASS, 0 FAIL, 1 STOP",
                     "steps 3\u20134 of loop 1 not run; loops 2\u20133 not run"};
  StoredRun gap = ReportRun(RunVerdict::Fail, 3, 2);
  gap.rows.erase(gap.rows.begin() + 4);  // loop 2 step 2 never came
  gap.rows[1].cells[kResultVerdict] = "FAIL(HI)";
  gap.rows[1].cells[kResultMeasured2] = "5.210 mA";
  gap.rows[1] = TypedRowFromCells(gap.rows[1].recordNo, gap.rows[1].cells);
  QTest::newRow("a failure and a gap")
      << gap
      << QStringList{"3 steps \u00d7 2 loops = 6 rows", "5 rows: 4 PASS, 1 FAIL, 0 STOP", "step 2 of loop 2 not run",
                     "Loop 1, step 2 (ACW Hipot2): 5.210 mA against Hi_Set 5.000 mA, Lo_Set 0.100 mA: FAIL(HI)"};
  StoredRun many = ReportRun(RunVerdict::Fail, 20, 1);
  for (RunRow& row : many.rows) {
    row.cells[kResultVerdict] = "FAIL";
    row = TypedRowFromCells(row.recordNo, row.cells);
  }
  QTest::newRow("more failures than page 1 lists")
      << many << QStringList{"Not run", "none", "Loop 1, step 12 (GB Bond12)", "and 8 more failed rows"};
}

void TestRunReport::pageOneSaysWhatWasNotRunAndWhatFailed() {
  QFETCH(StoredRun, run);
  QFETCH(QStringList, expected);
  if (!HavePoppler()) QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
  QTemporaryDir dir;
  const QString path = dir.filePath("c.pdf");
  QVERIFY(WriteRunReport(path, {run}, UtcSettings()).ok);
  QString missing;
  const QString text = PdfText(path, 1, 1);
  QVERIFY2(FindInOrder(text, expected, &missing) >= 0, qPrintable("page 1 lacks \"" + missing + "\"\n" + text));
}

void TestRunReport::everyPageNamesTheReport_data() {
  QTest::addColumn<int>("verdict");
  QTest::addColumn<bool>("reprint");
  QTest::newRow("issued") << int(RunVerdict::Fail) << false;
  QTest::newRow("reprint") << int(RunVerdict::Pass) << true;
  QTest::newRow("run not ended") << int(RunVerdict::Incomplete) << false;
}

void TestRunReport::everyPageNamesTheReport() {
  QFETCH(int, verdict);
  QFETCH(bool, reprint);
  if (!HavePoppler()) QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
  StoredRun run = ReportRun(RunVerdict(verdict), 60, 2);
  if (run.closing.verdict == RunVerdict::Incomplete) run.closing.endedUtc = {};
  ReportSettings settings = UtcSettings();
  settings.reprint = reprint;
  QTemporaryDir dir;
  const QString path = dir.filePath("r.pdf");
  QVERIFY(WriteRunReport(path, {run}, settings).ok);
  const int pages = PdfPageCount(path);
  QVERIFY(pages >= 3);
  const QString id = ReportId(run.opening);
  for (int page = 1; page <= pages; ++page) {
    const QString text = ToolOutput("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), path, "-"});
    QVERIFY2(text.contains("Report " + id), qPrintable(QString::number(page)));
    QCOMPARE(Squeezed(text).contains(Squeezed("Reprint of " + id + ", issued 2025-06-13 08:00:00 UTC+00:00")),
             reprint);
    QCOMPARE(text.contains("PROVISIONAL"), run.closing.verdict == RunVerdict::Incomplete);
    // An unfinished run never reads as a verdict.
    QVERIFY(!text.contains("INCOMPLETE"));
  }
}

void TestRunReport::identifyingFieldsArePrintedWhole() {
  if (!HavePoppler()) QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
  StoredRun run = ReportRun(RunVerdict::Pass, 3, 1);
  RunOpening& o = run.opening;
  o.dutSerial = QStringLiteral("SN-") + QString(61, u'W');  // 64 characters, the entry's most
  o.operatorName = QStringLiteral("Maximiliane Alexandra Wilhelmina Fitzgerald-Oberhausen");
  o.procedure.name = QStringLiteral("Mains_Cord_Class_I_Routine_Test_Final_Inspection_Line_3");
  o.procedure.filePath = QStringLiteral("/srv/quality/released/2025/June/") + QString(90, u'd') +
                         QStringLiteral("/") + o.procedure.name + QStringLiteral("_ProDes.txt");
  o.instrument.serialNo = QString(40, u'7');
  QTemporaryDir dir;
  const QString path = dir.filePath("w.pdf");
  QVERIFY(WriteRunReport(path, {run}, UtcSettings()).ok);
  // In reading order, not laid out: a wrapped field's lines stay together.
  const QString text = ToolOutput("pdftotext", {path, "-"});
  QVERIFY(!text.contains(QChar(0x2026)));  // nothing cut with "…"
  // A wrapped value may be read with the label beside it between its
  // lines; the labels of the right-hand column are taken out first.
  QString squeezed = Squeezed(text);
  for (const char* label : {"Instrument", "Serialnumber", "Firmware", "Calibration", "Testedwithversion"})
    squeezed.remove(QLatin1String(label));
  for (const QString& field :
       {o.dutSerial, o.operatorName, o.procedure.name, o.procedure.filePath, o.instrument.serialNo})
    QVERIFY2(squeezed.contains(Squeezed(field)), qPrintable(field + "\n" + text));
}

void TestRunReport::everyCharacterIsDrawnOrNamed() {
  if (!HavePoppler()) QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
  QTemporaryDir dir;
  StoredRun run = ReportRun(RunVerdict::Pass, 2, 1);
  // A CJK serial is drawn by the fallback font the station installs.
  run.opening.dutSerial = QStringLiteral("\u6d4b\u8bd5\u8bbe\u5907-0042");
  const QString drawn = dir.filePath("cjk.pdf");
  ReportStatus status = WriteRunReport(drawn, {run}, UtcSettings());
  QVERIFY(status.ok);
  QVERIFY2(status.warning.isEmpty(), qPrintable(status.warning));
  QVERIFY(PdfText(drawn).contains(run.opening.dutSerial));

  // A character no font has: written all the same, with one warning that
  // names the field.
  run.opening.operatorName = QStringLiteral("Op \U0010FFFD");
  const QString boxed = dir.filePath("boxed.pdf");
  status = WriteRunReport(boxed, {run}, UtcSettings());
  QVERIFY(status.ok);
  QVERIFY(QFile::exists(boxed));
  QVERIFY2(status.warning.contains("operator") && !status.warning.contains("DUT"), qPrintable(status.warning));
  QCOMPARE(status.warning.count('\n'), 0);
}

// Contrast of two grey levels as WCAG reckons it.
double Contrast(int a, int b) {
  auto luminance = [](int grey) {
    const double c = grey / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void TestRunReport::failCellReadsInGreyscale() {
  if (!HavePoppler() || QStandardPaths::findExecutable("pdftoppm").isEmpty())
    QSKIP("pdftotext and pdftoppm (poppler-utils) are not installed");
  const StoredRun run = ReportRun(RunVerdict::Fail, 3, 1, {"FAIL"});
  QTemporaryDir dir;
  const QString path = dir.filePath("g.pdf");
  QVERIFY(WriteRunReport(path, {run}, UtcSettings()).ok);
  // Where the table's "FAIL" is (the last word FAIL on the page), and the page in grey.
  const QString boxes = ToolOutput("pdftotext", {"-bbox", "-f", "1", "-l", "1", path, "-"});
  const QRegularExpression word(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">FAIL</word>");
  QRectF box;
  for (auto it = word.globalMatch(boxes); it.hasNext();) {
    const auto m = it.next();
    box = QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                 QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
  }
  QVERIFY(box.isValid());
  constexpr int kDpi = 300;
  QVERIFY(QProcess::execute("pdftoppm", {"-gray", "-r", QString::number(kDpi), "-f", "1", "-l", "1",
                                         "-singlefile", path, dir.filePath("g")}) == 0);
  const QImage page(dir.filePath("g.pgm"));
  QVERIFY(!page.isNull());
  const double scale = kDpi / 72.0;
  const QRect pixels(QPoint(int(box.left() * scale), int(box.top() * scale)),
                     QPoint(int(box.right() * scale), int(box.bottom() * scale)));
  // The letters are the one extreme inside the word's box, the fill the other.
  int darkest = 255;
  int lightest = 0;
  for (int y = pixels.top(); y <= pixels.bottom(); ++y)
    for (int x = pixels.left(); x <= pixels.right(); ++x) {
      const int grey = qGray(page.pixel(x, y));
      darkest = std::min(darkest, grey);
      lightest = std::max(lightest, grey);
    }
  // The fill is what most of the box is: count the two halves.
  int nearDark = 0;
  int nearLight = 0;
  for (int y = pixels.top(); y <= pixels.bottom(); ++y)
    for (int x = pixels.left(); x <= pixels.right(); ++x)
      (qGray(page.pixel(x, y)) - darkest < lightest - qGray(page.pixel(x, y)) ? nearDark : nearLight)++;
  const int fill = nearDark > nearLight ? darkest : lightest;
  const int letters = fill == darkest ? lightest : darkest;
  QVERIFY2(Contrast(fill, letters) >= 4.5,
           qPrintable(QStringLiteral("fill %1, letters %2: %3:1").arg(fill).arg(letters).arg(Contrast(fill, letters))));
  // And the cell has its outline: black just outside the word, around the fill.
  int black = 0;
  for (int x = pixels.left(); x <= pixels.right(); ++x)
    for (int y = pixels.top() - int(3 * scale); y < pixels.top(); ++y) black += qGray(page.pixel(x, y)) < 40;
  QVERIFY(black > 0);
}

QTEST_MAIN(TestRunReport)
#include "TestRunReport.moc"
