/*
 * Checks the fixed-width result file byte for byte, the rule for its final name, the dialogs
 * around saving it, and the table that holds the results. FillGoldenTable takes settings from a
 * step table into a ResultTable; FormatResultFile turns that table and a header into bytes, and
 * WriteResultFile puts the same bytes on disk. The saving tests queue their answers in
 * ScriptedDialogs, click the save button through ResultSaving, and then look at the boxes shown
 * and the files left behind. The last two tests work on the ResultTable alone.
 */
#include "designer/StepDefaults.h"
#include "run/ResultFile.h"
#include "run/ResultFileName.h"
#include "run/ResultSaving.h"
#include "run/RunMessages.h"
#include "support/FailingFolder.h"
#include "support/MultiTestMain.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace qvt;
using namespace qvt::test;

namespace {

// Opens without text translation, so CR LF is compared as it is on disk. A file that can't be
// opened gives "<missing>", which keeps it apart from an empty one.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Date, path and version are fixed so that the output can match a stored file; the program date is
// left to the caller because it may be empty.
ResultFileHeader GoldenHeader(const QString& exeDate) {
  return {QDateTime(QDate(2025, 6, 12), QTime(14, 3, 59)), QStringLiteral("/data/run1_TestMeasResult.txt"),
          QByteArrayLiteral("Version:1.250612"), exeDate};
}

// Row 1: the default ACW step, measured and passed. Row 2: a GB step with a
// name longer than its field, stopped before its reply. Row 3: empty.
void FillGoldenTable(ResultTable& results) {
  StepTable steps;
  // Row 0 is the heading, so two steps need three rows.
  steps.SetRowCount(3);
  FillDefaultStep(steps, 1);
  ApplyFunctionDefaults(steps, 2, words::kGb, "QVT-4104");
  steps.SetCell(2, kFunction, words::kGb);
  steps.SetCell(2, kStepName, QStringLiteral("GroundBondLong"));
  steps.RenumberSteps();

  // One heading and three result rows; row 3 is never filled and shows how an empty row is
  // written.
  results.SetRowCount(4);
  results.FillStepColumns(1, 1, ResultSettingsOfStep(steps, 1));
  results.SetMeasuredCell(1, kResultVerdict, "PASS");
  results.SetMeasuredCell(1, kResultMeasured1, "1.500 kV");
  results.SetMeasuredCell(1, kResultMeasured2, "0.123 mA");
  results.SetMeasuredCell(1, kResultTime, "1.0 S");
  results.FillStepColumns(2, 2, ResultSettingsOfStep(steps, 2));
  // The measured cells of this row stay unset, as when a step is stopped before its reply.
  results.SetMeasuredCell(2, kResultVerdict, "STOP");
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the slot
// of the same name, which then runs once per row.
class TestResultFile : public QObject {
  Q_OBJECT
 private slots:
  void goldenFile_data() {
    QTest::addColumn<QString>("exeDate");
    QTest::addColumn<QString>("golden");
    QTest::newRow("program date") << QStringLiteral("2025/06/12-08:30:15") << QStringLiteral("result_golden.txt");
    QTest::newRow("no program date") << QString() << QStringLiteral("result_golden_no_exe_date.txt");
  }
  void folderNameInTheSystemCodePage() {
    ResultTable results;
    FillGoldenTable(results);
    ResultFileHeader header = GoldenHeader({});
    header.path = QStringLiteral("/data/M\u00e4rz/run1_TestMeasResult.txt");
    // With Latin-1 forced, the umlaut is the single byte E4 on any machine. The second half uses
    // the default encoding, where the expected bytes depend on the system and so come from
    // toLocal8Bit.
    const QByteArray latin1 = FormatResultFile(results, header, EightBitText(QStringConverter::Latin1));
    QVERIFY(latin1.contains("M\xe4rz"));
    const QByteArray system = FormatResultFile(results, header);
    QVERIFY(system.contains(QDir::toNativeSeparators(header.path).toLocal8Bit()));
  }

  void goldenFile() {
    QFETCH(QString, exeDate);
    QFETCH(QString, golden);
    ResultTable results;
    FillGoldenTable(results);
    // The golden file is read as raw bytes, so its CR LF line ends take part in the comparison.
    QByteArray expected = ReadAll(QStringLiteral(QVT_RUN_TESTDATA "/") + golden);
    // The golden names its file with '/'; the program writes the platform's own separators.
    expected.replace("File_Name:/data/run1_TestMeasResult.txt",
                     "File_Name:" + QDir::toNativeSeparators(QStringLiteral("/data/run1_TestMeasResult.txt")).toLatin1());
    QCOMPARE(FormatResultFile(results, GoldenHeader(exeDate)), expected);

    QTemporaryDir dir;
    // This path differs from the one in the header, yet the bytes must be equal: the File_Name
    // line comes from the header and not from the place written to.
    const QString path = dir.filePath(QStringLiteral("run1_TestMeasResult.txt"));
    QString reason;
    QVERIFY(WriteResultFile(path, results, GoldenHeader(exeDate), &reason));
    QCOMPARE(ReadAll(path), expected);
  }

  void columnNamesEndWhereTheFormatSays() {
    ResultTable results;
    const QByteArrayList lines = FormatResultFile(results, GoldenHeader({})).split('\n');
    const QByteArray names = lines[6].chopped(1);
    QCOMPARE(names.size(), qsizetype(283));
    // One-based positions of the last character of each name. Each is the end before it, plus one
    // blank, plus the field width: 10, then 10 + 1 + 6 = 17, then 24, up to 283.
    const int ends[] = {10, 17, 24, 35, 46, 57, 69, 76, 85, 92, 101, 108, 117, 124,
                        133, 143, 154, 165, 176, 186, 195, 216, 223, 249, 256, 270, 283};
    for (int end : ends) {
      QVERIFY2(names[end - 1] != ' ', qPrintable(QString::number(end)));
      // The test for 283 comes first because names[283] would lie past the end of the line.
      QVERIFY2(end == 283 || names[end] == ' ', qPrintable(QString::number(end)));
    }
  }

  void clearedGridWritesOneNullLine() {
    ResultTable results;
    FillGoldenTable(results);
    results.Clear();
    // Clearing leaves the heading and one empty row, not a table without rows.
    QCOMPARE(results.RowCount(), 2);
    const QByteArrayList lines = FormatResultFile(results, GoldenHeader({})).split('\n');
    QCOMPARE(lines.size(), qsizetype(10));  // 6 header lines, names, one row, END, and after the last CR LF
    // The row number opens the line in 10 characters with no blank before it; the fields that
    // follow each bring their own separating blank.
    QByteArray expected = QByteArray("1").rightJustified(10);
    const int widths[] = {6, 6, 10, 10, 10, 11, 6, 8, 6, 8, 6, 8, 6, 8, 9, 10, 10, 10, 9, 8, 20, 6, 25, 6, 13, 12};
    // "(null)" is six characters long, so it just fills the narrowest fields and the columns stay
    // aligned.
    for (int width : widths) expected += ' ' + QByteArray("(null)").rightJustified(width);
    QCOMPARE(lines[7], expected + '\r');
  }

  // Cell texts as the file splits them into value and unit.
  void valueAndUnitSplit_data() {
    QTest::addColumn<QString>("hiSet");
    QTest::addColumn<QString>("arc");
    QTest::addColumn<QByteArray>("fields");
    // The value is set right in 8 characters, then comes a blank, then the unit set right in 6,
    // which makes 15 in all.
    QTest::newRow("value blank unit") << QStringLiteral("0.500 mA") << QStringLiteral("1.000 mA")
                                      << QByteArray("   0.500     mA");
    // Outer blanks are dropped first and the split is at the first blank left, so " 0.5 m A "
    // gives "0.5" and "m A".
    QTest::newRow("later blanks stay in the unit") << QStringLiteral(" 0.5 m A ") << QStringLiteral("Off")
                                                   << QByteArray("     0.5    m A");
    // With no blank there is no unit, and the unit's field shows "(null)".
    QTest::newRow("no blank: all value") << QStringLiteral("0.500") << QStringLiteral("Off")
                                         << QByteArray("   0.500 (null)");
  }
  void valueAndUnitSplit() {
    QFETCH(QString, hiSet);
    QFETCH(QString, arc);
    QFETCH(QByteArray, fields);
    ResultSettings settings;
    // The settings start at the step column, as the loop in column 0 is not one of them; an index
    // is therefore the column minus one.
    settings[kResultHiSet - 1] = hiSet;
    settings[kResultArc - 1] = arc;
    ResultTable results;
    results.FillStepColumns(1, 1, settings);
    const QByteArray line = FormatResultFile(results, GoldenHeader({})).split('\n')[7];
    // Hi_Set and its unit are fields 9 and 10, positions 78 to 92.
    QCOMPARE(line.mid(77, 15), fields);
    // The ARC cell is written whole, blank included, in its 10-character field.
    QCOMPARE(line.mid(143, 11), (' ' + arc.toLatin1().rightJustified(10)));
  }

  // A lower-case ".txt" is taken off before the marker and the extension are added: "run1.txt"
  // becomes "run1" and then "run1_TestMeasResult.txt". A name that already carries the marker is
  // kept as chosen, even without an extension.
  void finalPath_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("txt") << QStringLiteral("C:/data/run1.txt") << QStringLiteral("C:/data/run1_TestMeasResult.txt");
    QTest::newRow("already marked") << QStringLiteral("C:/data/run1_TestMeasResult.txt")
                                    << QStringLiteral("C:/data/run1_TestMeasResult.txt");
    QTest::newRow("no extension") << QStringLiteral("C:/data/run1") << QStringLiteral("C:/data/run1_TestMeasResult.txt");
    QTest::newRow("marked, no extension") << QStringLiteral("C:/data/xTestMeasResult")
                                          << QStringLiteral("C:/data/xTestMeasResult");
    // The comparison is case-sensitive, so ".TXT" counts as part of the name and the suffix goes
    // after it.
    QTest::newRow("upper-case TXT is no extension") << QStringLiteral("C:/data/run1.TXT")
                                                    << QStringLiteral("C:/data/run1.TXT_TestMeasResult.txt");
  }
  void finalPath() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QCOMPARE(FinalResultPath(chosen), written);
  }

  // The chosen file is asked about first; the final file only when it differs and exists.
  void saveAsksAboutBothFiles_data() {
    QTest::addColumn<bool>("finalExists");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("written");
    QTest::newRow("only run1.txt exists, OK") << false << QList<bool>{true} << 1 << true;
    QTest::newRow("only run1.txt exists, Cancel") << false << QList<bool>{false} << 1 << false;
    QTest::newRow("both exist, OK twice") << true << QList<bool>{true, true} << 2 << true;
    QTest::newRow("both exist, Cancel the second") << true << QList<bool>{true, false} << 2 << false;
  }
  void saveAsksAboutBothFiles() {
    QFETCH(bool, finalExists);
    QFETCH(QList<bool>, answers);
    QFETCH(int, questions);
    QFETCH(bool, written);
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("run1.txt"));
    const QString final = dir.filePath(QStringLiteral("run1_TestMeasResult.txt"));
    { QFile f(chosen); QVERIFY(f.open(QIODevice::WriteOnly)); f.write("keep me"); }
    if (finalExists) { QFile f(final); QVERIFY(f.open(QIODevice::WriteOnly)); f.write("old"); }

    FormState state;
    state.ResultDir = dir.path();
    ScriptedDialogs dialogs;
    // The answers are queued before the click because the save runs through its dialogs within
    // that one call.
    dialogs.fileAnswers.push_back(chosen);
    for (bool a : answers) dialogs.questionAnswers.push_back(a);
    ResultTable results;
    FillGoldenTable(results);
    int focused = 0;
    // The callback counts how often the focus is handed back. One call is expected whether the
    // save goes through or is cancelled.
    ResultSaving saving(state, dialogs, results, [&] { ++focused; });
    saving.MeasSaveBtnClick();

    QCOMPARE(dialogs.Texts(ShownBox::Question).size(), questions);
    for (const QString& q : dialogs.Texts(ShownBox::Question)) QCOMPARE(q, runtext::kOverwrite);
    QCOMPARE(dialogs.shown.front().caption, QStringLiteral("Save Test Result Data"));
    QCOMPARE(dialogs.fileRequests.front().filter, QStringLiteral("Text(*.txt)"));
    QCOMPARE(dialogs.fileRequests.front().defaultSuffix, QStringLiteral("txt"));
    // Saying OK to overwriting the chosen file does not touch it, since the results go to the
    // marked name beside it.
    QCOMPARE(ReadAll(chosen), QByteArray("keep me"));
    const QByteArray now = ReadAll(final);
    // After a Cancel the final file is either still "old" or missing, and neither text starts with
    // "Date:".
    QCOMPARE(now.startsWith("Date:"), written);
    QCOMPARE(focused, 1);
  }

  void saveCancelledWritesNothing() {
    QTemporaryDir dir;
    FormState state;
    state.ResultDir = dir.path();
    ScriptedDialogs dialogs;  // the dialog is cancelled
    ResultTable results;
    int focused = 0;
    ResultSaving saving(state, dialogs, results, [&] { ++focused; });
    saving.MeasSaveBtnClick();
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    QCOMPARE(focused, 1);
  }

  void unwritableFileIsReported() {
    QTemporaryDir dir;
    FormState state;
    ScriptedDialogs dialogs;
    // The folder doesn't exist, and opening a file in it fails whatever rights the user has.
    const QString chosen = dir.filePath(QStringLiteral("missing-folder/run1.txt"));
    dialogs.fileAnswers.push_back(chosen);
    ResultTable results;
    // No focus callback is given here, so saving has to cope without one.
    ResultSaving saving(state, dialogs, results, {});
    saving.MeasSaveBtnClick();
    QCOMPARE(dialogs.Warnings().size(), 1);
    // Just the beginning is compared: the fixed text, the final path in native form and a line
    // end. What follows is not fixed by this test.
    QVERIFY(dialogs.Warnings().front().startsWith(
        runtext::kResultNotWritten + QDir::toNativeSeparators(FinalResultPath(chosen)) + u'\n'));
    QCOMPARE(dialogs.shown.back().caption, QStringLiteral("Warning"));
  }

  // The warning names the system's reason, and the old file survives: the
  // last buffered bytes must not be lost at commit as if all went well.
  void failingDiskIsReportedWithItsReason_data() {
    QTest::addColumn<FailingFolder::Failure>("failure");
    QTest::newRow("full file system") << FailingFolder::Failure::DiskFull;
    QTest::newRow("file size limit") << FailingFolder::Failure::FileTooLarge;
  }
  void failingDiskIsReportedWithItsReason() {
    QFETCH(FailingFolder::Failure, failure);
    const QString name = QStringLiteral("run1_TestMeasResult.txt");
    FailingFolder folder(failure, name, "old results");
    // Where the machine can't provide such a folder the test is skipped with the reason, so a skip
    // doesn't mean the failure was handled.
    if (!folder.Unavailable().isEmpty()) QSKIP(qPrintable(folder.Unavailable()));
    FormState state;
    ScriptedDialogs dialogs;  // answers OK to the overwrite question
    dialogs.fileAnswers.push_back(folder.FilePath(name));
    ResultTable results;
    FillGoldenTable(results);
    ResultSaving saving(state, dialogs, results, {});
    saving.MeasSaveBtnClick();
    // Here the whole warning is compared, the system's reason included, and it must be the one
    // warning shown.
    QCOMPARE(dialogs.Warnings(),
             QStringList{runtext::kResultNotWritten + QDir::toNativeSeparators(folder.FilePath(name)) +
                         u'\n' + folder.ExpectedReason()});
    QCOMPARE(ReadAll(folder.FilePath(name)), QByteArray("old results"));
  }

  // Cells are written out of column order and one is replaced. Measured1 comes last although it
  // stands before the others, so a row's storage has to take a new text without losing or shifting
  // those already there.
  void rewritingACellKeepsTheOthers() {
    ResultTable results;
    results.SetRowCount(3);
    results.SetMeasuredCell(1, kResultVerdict, "");  // an empty verdict into a fresh table
    results.SetMeasuredCell(2, kResultMeasured2, "0.123 mA");
    results.SetMeasuredCell(2, kResultVerdict, "FAIL");
    results.SetMeasuredCell(2, kResultVerdict, "STOP");
    results.SetMeasuredCell(2, kResultMeasured1, "1.500 kV");
    QCOMPARE(results.Cell(2, kResultMeasured1), QStringLiteral("1.500 kV"));
    QCOMPARE(results.Cell(2, kResultMeasured2), QStringLiteral("0.123 mA"));
    QCOMPARE(results.Cell(2, kResultTime), QString());
    QCOMPARE(results.Cell(2, kResultVerdict), QStringLiteral("STOP"));
    // Writing an empty text leaves the row empty; it doesn't turn it into a row with a result.
    QVERIFY(results.IsRowEmpty(1));
    // Row 0 carries the headings and must survive the writes to the rows below.
    QCOMPARE(results.Cell(0, kResultVerdict), QStringLiteral("PASS / FAIL"));
    // Rows dropped from the end come back empty.
    results.SetRowCount(2);
    results.SetRowCount(3);
    QVERIFY(results.IsRowEmpty(2));
    QCOMPARE(results.Cell(2, kResultVerdict), QString());
  }

  // Enough rows to cross several chunks and arena blocks.
  void manyRowsKeepTheirTexts() {
    ResultTable results;
    ResultSettings a, b;
    a[0] = QStringLiteral("1");
    b[0] = QStringLiteral("2");
    const int rows = 60000;
    results.SetRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r) {
      // Odd rows take settings a (step "1") and even rows b (step "2"), while loop and row number
      // differ in each row.
      results.FillStepColumns(r, r, (r % 2) ? a : b);
      results.SetMeasuredCell(r, kResultMeasured1, QByteArray::number(r) + " kV");
      results.SetMeasuredCell(r, kResultVerdict, (r % 3) ? "PASS" : "FAIL(HI)");
    }
    // Equal settings are stored once and shared: 60000 rows use just two sets. Without this the
    // table would grow with each loop of a long run.
    QCOMPARE(results.SettingsCount(), 2u);
    // The samples take the first rows, both sides of 4096, one from the middle and the last.
    for (int r : {1, 2, 4095, 4096, 4097, 33333, rows}) {
      QCOMPARE(results.Cell(r, kResultLoop), QString::number(r));
      // Row 4097 is odd, so 2 - 1 = 1 and the step is "1"; row 4096 gives 2 - 0 = 2.
      QCOMPARE(results.Cell(r, kResultStep), QString::number(2 - r % 2));
      QCOMPARE(results.Cell(r, kResultMeasured1), QString::number(r) + QStringLiteral(" kV"));
      QCOMPARE(results.Cell(r, kResultVerdict), (r % 3) ? QStringLiteral("PASS") : QStringLiteral("FAIL(HI)"));
    }
  }
};

QVT_REGISTER_TEST(TestResultFile);

#include "TestResultFile.moc"
