// Procedure file: exact bytes, reading back, naming rules, damaged input.

#include "support/MultiTestMain.h"
#include "designer/ProcedureFile.h"
#include "designer/ProcedureFileName.h"
#include "designer/StepDefaults.h"
#include "designer/StepFieldNormalization.h"
#include "support/FailingFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qvt;
using qvt::test::FailingFolder;

namespace {

// Time stamp, version line and program date are fixed, so two runs give the same bytes and the
// output can be compared with a stored file; just the path differs between tests.
ProcedureFileHeader FixedHeader(const QString& path) {
  return {QDateTime(QDate(2025, 6, 12), QTime(14, 3, 59)), path,
          QByteArrayLiteral("Version:1.250612"), QStringLiteral("06/12/2025 09:30:00")};
}

// The goldens name their file with '/'; the program writes the platform's own
// separators there.
QByteArray Golden(const char* name) {
  // The file is opened without the Text flag, so CR LF reaches the comparison unchanged. A golden
  // that cannot be opened comes back empty, and a comparison with formatted output then fails
  // instead of passing unnoticed.
  QFile file(QStringLiteral(QVT_DESIGNER_GOLDEN_DIR "/") + QString::fromLatin1(name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.readAll();
  // The slice runs from the label up to the CR of that line. The label holds no '/', so converting
  // label and path together changes the path alone. The check on start matters because indexOf
  // takes a negative position as counted from the end, so end may be valid even when the label is
  // absent.
  const qsizetype start = bytes.indexOf("File_Name:");
  const qsizetype end = bytes.indexOf('\r', start);
  if (start >= 0 && end > start) {
    const QString path = QString::fromLatin1(bytes.mid(start, end - start));
    bytes.replace(start, end - start, QDir::toNativeSeparators(path).toLatin1());
  }
  return bytes;
}

// Column 0, the step number, is part of the list, so a row needs 20 words to fill the table's
// width; further words are dropped. The test for "-" matches a cell of exactly that one character,
// so a value such as "-1" would be stored as it is.
void SetRow(StepTable& table, int row, const QStringList& fields) {
  for (int c = 0; c < fields.size() && c < kStepColumnCount; ++c)
    table.SetCell(row, c, fields[c] == u'-' ? QString() : fields[c]);
}

// ACW, DCW, IR and GB steps on a 100 W model, with values in the forms a user
// types; "-" is an empty cell.
StepTable MixedProcedure() {
  StepTable table;
  // The count includes the heading row 0, so 6 rows give steps 1 to 5.
  table.SetRowCount(6);
  table.RenumberSteps();
  SetRow(table, 1, QString("1 Leak_1 ACW 60 1.500 KV 20 mA 0.5 mA 0 mA 1 3 Stop 2 On Hold On On").split(' '));
  SetRow(table, 2, QString("2 - DCW - 6 KV 5 mA 0.1 mA - mA 0.5 2 Continue 2 Off Stop Off Off").split(' '));
  SetRow(table, 3, QString("3 - ACW 50 0.1 KV 1 mA 0 mA 0 mA 0.1 1.0 Off - Off Continue Off Off").split(' '));
  SetRow(table, 4, QString("4 Ins IR - 0.500 KV 50.00 G_ohm 100 M_ohm 0 M_ohm 0.1 1.0 - - Off Continue Off -").split(' '));
  SetRow(table, 5, QString("5 - GB 50 25.00 A 100 m_ohm abc m_ohm 0.0 m_ohm - 123456 - - Off Continue Off -").split(' '));
  return table;
}

}  // namespace

// Runs one cell at a time through NormalizeStepField. The number of decimals in the current
// columns depends on the step's Hi_Set, so rows name the Hi_Set as well as the cell under test.
class TestNormalizeStepField : public QObject {
  Q_OBJECT
 private slots:
  void fields_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("hiSet");  // normalised first, as in a step
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("arcMode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ACW Hi 20") << "ACW" << "20" << 6 << "Stop" << "20" << "20.0";
    // The same typed "2" gains one, two or three decimals as Hi_Set goes from 20 to 5 to 1: a
    // larger limit means a coarser display.
    QTest::newRow("ACW arc at Hi 20") << "ACW" << "20" << 15 << "Stop" << "2" << "2.0";
    QTest::newRow("ACW arc at Hi 5") << "ACW" << "5" << 15 << "Stop" << "2" << "2.00";
    QTest::newRow("ACW arc at Hi 1") << "ACW" << "1" << 15 << "Continue" << "2" << "2.000";
    QTest::newRow("arc not in use unchanged") << "ACW" << "1" << 15 << "Off" << "xyz" << "xyz";
    // With arc detection in use, text that is no number becomes 1 and not 0, here with the three
    // decimals that go with Hi_Set 1.
    QTest::newRow("arc not numeric") << "DCW" << "1" << 15 << "Stop" << "(null)" << "1.000";
    QTest::newRow("Lo after Hi 5") << "DCW" << "5" << 8 << "Off" << "0.1" << "0.10";
    // An unreadable Hi_Set becomes 0, and 0 falls in the range with three decimals. A second
    // decimal point or a minus sign makes the text unreadable too.
    QTest::newRow("ACW Hi abc") << "ACW" << "1" << 6 << "Off" << "abc" << "0.000";
    QTest::newRow("ACW Hi several points") << "ACW" << "1" << 6 << "Off" << "1.2.3" << "0.000";
    QTest::newRow("ACW Hi minus") << "ACW" << "1" << 6 << "Off" << "-1" << "0.000";
    // A numeric IR Hi_Set keeps the text it was typed in, since its form depends on the unit and
    // not on a current range; text that is no number becomes a plain "1".
    QTest::newRow("IR Hi unchanged") << "IR" << "50.00" << 6 << "" << "50.00" << "50.00";
    QTest::newRow("IR Hi abc") << "IR" << "50.00" << 6 << "" << "abc" << "1";
    QTest::newRow("IR Hi several points") << "IR" << "50.00" << 6 << "" << "1.2.3" << "1";
    QTest::newRow("GB Hi 100") << "GB" << "100" << 6 << "" << "100" << "100.0";
    QTest::newRow("GB Ramp untouched") << "GB" << "100" << 12 << "" << "(null)" << "(null)";
    QTest::newRow("ACW Ramp") << "ACW" << "1" << 12 << "Off" << "0.12" << "0.1";
    // Two roundings follow each other: 123456 is first cut to five significant digits, 123460, and
    // then written with one decimal.
    QTest::newRow("Timer six digits") << "ACW" << "1" << 13 << "Off" << "123456" << "123460.0";
    QTest::newRow("Timer not numeric") << "ACW" << "1" << 13 << "(null)" << "(null)" << "0.0";
    QTest::newRow("Timer 999.95") << "IR" << "1" << 13 << "" << "999.95" << "1000.0";
    // Halves go up, away from zero. 0.25 and 2.25 are exact in binary, so rounding half to even
    // would give 0.2 and 2.2 here.
    QTest::newRow("Ramp half 0.25") << "ACW" << "1" << 12 << "Off" << "0.25" << "0.3";
    QTest::newRow("Timer half 2.25") << "ACW" << "1" << 13 << "Off" << "2.25" << "2.3";
    // 10.45 and 1.15 are stored as doubles slightly below the half, so printing the double
    // directly with one decimal would give 10.4 and 1.1. The expected results follow the decimal
    // text instead.
    QTest::newRow("Timer half 10.45") << "ACW" << "1" << 13 << "Off" << "10.45" << "10.5";
    QTest::newRow("Timer half 1.15") << "ACW" << "1" << 13 << "Off" << "1.15" << "1.2";
    QTest::newRow("Lo half 0.125 after Hi 5") << "DCW" << "5" << 8 << "Off" << "0.125" << "0.13";
    QTest::newRow("Lo half 1.005 after Hi 5") << "DCW" << "5" << 8 << "Off" << "1.005" << "1.01";
    // Shows that the order of the two roundings counts: 12.2495 becomes 12.250 at five digits and
    // then 12.3, while rounding straight to one decimal would give 12.2.
    QTest::newRow("Ref sixth digit half") << "ACW" << "20" << 10 << "Off" << "12.2495" << "12.3";
    QTest::newRow("Timer sixth digit half") << "ACW" << "1" << 13 << "Off" << "1234.45" << "1234.5";
    QTest::newRow("test value untouched") << "ACW" << "1" << 4 << "Off" << "0.1" << "0.1";
    // For a function word it does not know, the normaliser leaves a number as typed, without
    // adding decimals, but still replaces text that is no number.
    QTest::newRow("unknown function only replaced") << "XYZ" << "1" << 6 << "" << "7" << "7";
    QTest::newRow("unknown function non-number") << "XYZ" << "1" << 6 << "" << "x" << "0.000";
    // 400 nines are more than a double can hold (about 1.8e308), so the text must end as 0.000 and
    // not as infinity.
    QTest::newRow("huge digit run") << "ACW" << "1" << 6 << "Off" << QString(400, u'9') << "0.000";
  }
  void fields() {
    QFETCH(QString, function);
    QFETCH(QString, hiSet);
    QFETCH(int, column);
    QFETCH(QString, arcMode);
    QFETCH(QString, text);
    // The third member, the Hi_Set value, starts at 0 and is filled by the first call, which is
    // why that call must come before the one under test. An empty arc mode counts as not in use,
    // like "Off".
    StepNormalizationContext step{function, !arcMode.isEmpty() && arcMode != "Off", 0};
    NormalizeStepField(kHiSet, hiSet, step);
    QTEST(NormalizeStepField(column, text, step), "expected");
  }
};

class TestProcedureFile : public QObject {
  Q_OBJECT
 private slots:
  void newProcedureIsGolden() {
    StepTable table;
    FillDefaultStep(table, 1);
    const QByteArray bytes = FormatProcedureFile(table, FixedHeader("/procs/new_ProDes.txt"));
    QCOMPARE(bytes, Golden("new_ProDes.txt"));
  }
  void mixedProcedureIsGolden() {
    const QByteArray bytes =
        FormatProcedureFile(MixedProcedure(), FixedHeader("/procs/mixed_ProDes.txt"));
    QCOMPARE(bytes, Golden("mixed_ProDes.txt"));
  }
  // Checks the golden itself, which newProcedureIsGolden compares with the formatter's output.
  // Splitting at LF leaves the CR on each piece, so a width of 187 shows as 188, and the LF at the
  // end of the last line yields a tenth, empty piece.
  void stepLinesAre187Wide() {
    const QByteArray bytes = Golden("new_ProDes.txt");
    const QList<QByteArray> lines = bytes.split('\n');
    QCOMPARE(lines.size(), 10);  // 9 lines, each ending CR LF
    QVERIFY(lines.last().isEmpty());
    for (int i = 0; i < 9; ++i) QVERIFY(lines[i].endsWith('\r'));
    QCOMPARE(lines[6].size(), 188);
    QCOMPARE(lines[7].size(), 188);
  }
  // The file is read back as words separated by white space, so an empty date is written as a
  // visible word and not as nothing.
  void emptyProgramDateIsNull() {
    ProcedureFileHeader header = FixedHeader("/p_ProDes.txt");
    header.exeDateText.clear();
    const QByteArray bytes = FormatProcedureFile(StepTable(), header);
    QVERIFY(bytes.contains("\r\nExe_DateTime=             (null)\r\n"));
  }
  // Writing normalises the numeric cells, so the table read back differs from the one written in
  // those cells and must match it in the rest.
  void readBackGivesNormalisedCells() {
    const StepTable written = MixedProcedure();
    const ProcedureReadResult read =
        ParseProcedureText(FormatProcedureFile(written, FixedHeader("/m_ProDes.txt")));
    QCOMPARE(read.status, ProcedureReadResult::Status::Read);
    QCOMPARE(read.table.RowCount(), written.RowCount());
    const auto cell = [&](int r, int c) { return read.table.Cell(r, c); };
    QCOMPARE(cell(1, kHiSet), QStringLiteral("20.0"));
    QCOMPARE(cell(1, kArcValue), QStringLiteral("2.0"));
    // The empty Ref turns into zero, with two decimals because this step's Hi_Set is 5; the empty
    // Freq below stays empty and must not shift the cells after it.
    QCOMPARE(cell(2, kRef), QStringLiteral("0.00"));
    QCOMPARE(cell(2, kFreq), QString());
    QCOMPARE(cell(4, kHiSet), QStringLiteral("50.00"));
    QCOMPARE(cell(4, kGround), QString());
    QCOMPARE(cell(5, kLoSet), QStringLiteral("0.0"));
    QCOMPARE(cell(5, kRamp), QString());
    // Everything not normalised comes back as it was written.
    for (int r = 1; r < written.RowCount(); ++r)
      for (int c : {0, 1, 2, 3, 4, 5, 7, 9, 11, 14, 16, 17, 18, 19})
        QCOMPARE(cell(r, c), written.Cell(r, c));
    // A second round changes nothing: the forms are stable.
    const ProcedureReadResult again =
        ParseProcedureText(FormatProcedureFile(read.table, FixedHeader("/m_ProDes.txt")));
    // If a normalised form were changed again by the next write, a procedure would drift a little
    // with every open and save.
    QCOMPARE(again.table, read.table);
  }
  void eightBitTextIsTheSystemCodePage_data() {
    QTest::addColumn<bool>("system");
    QTest::newRow("system code page") << true;
    QTest::newRow("a one-byte code page") << false;
  }
  void eightBitTextIsTheSystemCodePage() {
    QFETCH(bool, system);
    const EightBitText code = system ? EightBitText() : EightBitText(QStringConverter::Latin1);
    const QString folder = QStringLiteral("/procs/Pr\u00fcfung");
    StepTable table;
    FillDefaultStep(table, 1);
    table.SetCell(1, kStepName, QStringLiteral("Gr\u00fcn"));
    const QByteArray bytes = FormatProcedureFile(table, FixedHeader(folder + "/a_ProDes.txt"), code);
    const QByteArray expectedFolder =
        system ? QDir::toNativeSeparators(folder).toLocal8Bit() : QDir::toNativeSeparators(folder).toLatin1();
    QVERIFY(bytes.contains("File_Name:" + QDir::toNativeSeparators(QStringLiteral("/procs")).toLatin1()));
    QVERIFY(bytes.contains(expectedFolder));
    const ProcedureReadResult read = ParseProcedureText(bytes, code);
    QCOMPARE(read.table.Cell(1, kStepName), QStringLiteral("Gr\u00fcn"));
  }
  void bytesNoTextInTheCodePageAreKept() {
    // The 40 letters become 20 "h " pairs, one word for each column heading that the reader skips
    // before the first step. 0xE9 0xFF is not valid UTF-8; where the system uses that, the name
    // must come back byte for byte as Latin-1 and not as replacement characters.
    const ProcedureReadResult read = ParseProcedureText(
        "**********ProDesStep**********\r\n" + QByteArray(20 * 2, 'h').replace("hh", "h ") +
        "1 N\xe9\xff ACW\r\n");
    QCOMPARE(read.table.Cell(1, kStepName), QString::fromLatin1("N\xe9\xff"));
  }
  void writesThroughSaveFileAndKeepsOldOnFailure() {
    QTemporaryDir dir;
    const QString path = dir.filePath("a_ProDes.txt");
    QString error;
    QVERIFY(WriteProcedureFile(path, "first", &error));
    QVERIFY(WriteProcedureFile(path, "second", &error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("second"));
    // The missing folder is not created for the caller; the write returns false and puts a reason
    // in error.
    QVERIFY(!WriteProcedureFile(dir.filePath("missing/b_ProDes.txt"), "x", &error));
    QVERIFY(!error.isEmpty());
  }
  void failingDiskGivesItsReasonAndKeepsOldFile_data() {
    QTest::addColumn<FailingFolder::Failure>("failure");
    QTest::newRow("full file system") << FailingFolder::Failure::DiskFull;
    QTest::newRow("file size limit") << FailingFolder::Failure::FileTooLarge;
  }
  void failingDiskGivesItsReasonAndKeepsOldFile() {
    QFETCH(FailingFolder::Failure, failure);
    const QString name = QStringLiteral("a_ProDes.txt");
    FailingFolder folder(failure, name, "old procedure");
    // Not every machine can stage these failures, so the test is skipped with the reason instead
    // of failing there.
    if (!folder.Unavailable().isEmpty()) QSKIP(qPrintable(folder.Unavailable()));
    QString error;
    QVERIFY(!WriteProcedureFile(folder.FilePath(name), Golden("mixed_ProDes.txt"), &error));
    QCOMPARE(error, folder.ExpectedReason());
    // The old bytes must survive in full: a writer that emptied the target before the new content
    // was safely on disk would lose the user's procedure here.
    QFile old(folder.FilePath(name));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old procedure"));
  }
  void readFileFailures() {
    QTemporaryDir dir;
    ProcedureReadResult missing = ReadProcedureFile(dir.filePath("none_ProDes.txt"));
    QCOMPARE(missing.status, ProcedureReadResult::Status::CannotOpen);
    QVERIFY(!missing.errorText.isEmpty());
    // A folder in place of a file is reported like a file that is missing.
    QCOMPARE(ReadProcedureFile(dir.path()).status, ProcedureReadResult::Status::CannotOpen);
    QFile big(dir.filePath("big_ProDes.txt"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // resize sets the length without writing the content, one byte over the limit, so the refusal
    // has to come from the size. The file is closed before it is read by name.
    QVERIFY(big.resize(kMaxProcedureFileBytes + 1));
    big.close();
    QCOMPARE(ReadProcedureFile(big.fileName()).status, ProcedureReadResult::Status::TooLarge);
    QFile good(dir.filePath("good_ProDes.txt"));
    QVERIFY(good.open(QIODevice::WriteOnly));
    good.write(Golden("mixed_ProDes.txt"));
    good.close();
    const ProcedureReadResult read = ReadProcedureFile(good.fileName());
    QCOMPARE(read.status, ProcedureReadResult::Status::Read);
    QCOMPARE(read.table.StepCount(), 5);
  }

  void damagedInput_data() {
    // The marker and 20 heading words are the shortest beginning after which the reader looks for
    // steps. Status is passed as int to spare the enum a metatype declaration.
    const QByteArray start = kProcedureStartMarker + "\r\n" + QByteArray("h ").repeated(20);
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("lastCell");  // cell (steps, 19) or the last field read
    using S = ProcedureReadResult::Status;
    QTest::newRow("empty") << QByteArray() << int(S::NoStartMarker) << 1 << "";
    // The explicit length is needed because the first byte is NUL, which would end the literal as
    // a C string.
    QTest::newRow("binary") << QByteArray("\x00\x01\xff\xfe\x80", 5) << int(S::NoStartMarker) << 1 << "";
    QTest::newRow("huge word") << QByteArray(1 << 20, 'x') << int(S::NoStartMarker) << 1 << "";
    QTest::newRow("marker only") << kProcedureStartMarker << int(S::NoSteps) << 1 << "";
    QTest::newRow("marker then END") << start + kProcedureEndMarker << int(S::NoSteps) << 1 << "";
    // Input that stops inside a step still counts as read: the fields found are kept and the
    // remaining cells stay empty.
    QTest::newRow("cut-off step") << start + "1 - ACW 50 0.100 KV 1 mA" << int(S::Read) << 1 << "";
    QTest::newRow("cut second step") << start + QByteArray("1 ").repeated(20) + "2 x"
                                     << int(S::Read) << 2 << "";
    // An 11-digit number is not taken as a step number, so reading ends there and step 1 keeps its
    // 20 cells.
    QTest::newRow("long step number ends") << start + QByteArray("1 ").repeated(20) + "12345678901 x"
                                           << int(S::Read) << 1 << "1";
    // The 18 "z" words would reach column 19; the expected empty cell shows that reading stops at
    // the overlong word.
    QTest::newRow("huge word in a cell") << start + "1 " + QByteArray(100000, 'n') + QByteArray(" z").repeated(18)
                                         << int(S::CellTooLong) << 1 << "";
    // The first literal is split because "\x011" would be read as one longer hex escape.
    QTest::newRow("tabs and control chars") << start + "\x01" "1\x02\t" + QByteArray("y\x7f\t").repeated(19)
                                            << int(S::Read) << 1 << "y\x7f";
    // Read in the system's code page: UTF-8 on Linux, the ANSI code page on Windows.
    QTest::newRow("non-ASCII") << start + "1 " + QByteArray("\xc3\xa9 ").repeated(19) << int(S::Read) << 1
                               << QString::fromLocal8Bit("\xc3\xa9");
    QTest::newRow("Latin-1 bytes") << start + "1 " + QByteArray("\xe9 ").repeated(19) << int(S::Read) << 1
                                   << QString::fromLatin1("\xe9");
  }
  void damagedInput() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, steps);
    const ProcedureReadResult read = ParseProcedureText(bytes);
    QTEST(int(read.status), "status");
    QCOMPARE(read.table.StepCount(), steps);
    QTEST(read.table.Cell(steps, kGround), "lastCell");
  }
  void overlongCellIsRefusedWithItsPlace_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QChar>("letter");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("refused");
    // Lengths count characters: a letter of two bytes counts once.
    QTest::newRow("65-character step name") << int(kStepName) << QChar(u'7') << 65 << false;
    QTest::newRow("33 two-byte letters") << int(kStepName) << QChar(u'\u00e9') << 33 << false;
    QTest::newRow("longest a cell may be, two-byte letters")
        << int(kStepName) << QChar(u'\u00e9') << int(kMaxCellLength) << false;
    QTest::newRow("one more") << int(kStepName) << QChar(u'7') << int(kMaxCellLength) + 1 << true;
    QTest::newRow("megabytes in the last column") << int(kGround) << QChar(u'7') << 3'000'000 << true;
  }
  void overlongCellIsRefusedWithItsPlace() {
    QFETCH(int, column);
    QFETCH(QChar, letter);
    QFETCH(int, length);
    QFETCH(bool, refused);
    StepTable table = MixedProcedure();
    const QString cell(length, letter);
    table.SetCell(2, column, cell);
    const EightBitText utf8(QStringConverter::Utf8);
    // UTF-8 is named for both directions, so the two-byte letters survive whatever the system's
    // code page is.
    const ProcedureReadResult read =
        ParseProcedureText(FormatProcedureFile(table, FixedHeader("/p_ProDes.txt"), utf8), utf8);
    QCOMPARE(read.status == ProcedureReadResult::Status::CellTooLong, refused);
    if (!refused) {
      QCOMPARE(read.table.Cell(2, column), cell);
      return;
    }
    QCOMPARE(read.badStep, 2);
    QCOMPARE(read.badColumn, column);
    // The reported length is that of the whole word, 3000000 in the largest row, and not the point
    // at which the limit was passed.
    QCOMPARE(read.badLength, length);
  }
  void cutOffStepKeepsFirstFields() {
    // Blanks alone separate marker, headings and fields here, so line breaks carry no meaning for
    // the reader. Hi_Set is normalised although the step ends before its unit.
    const QByteArray bytes = kProcedureStartMarker + QByteArray(" h").repeated(20) + " 1 Nm ACW 60 1.5 KV 20";
    const ProcedureReadResult read = ParseProcedureText(bytes);
    QCOMPARE(read.table.Cell(1, kStepName), QStringLiteral("Nm"));
    QCOMPARE(read.table.Cell(1, kHiSet), QStringLiteral("20.0"));
    QCOMPARE(read.table.Cell(1, kHiUnit), QString());
  }
  void moreThan100StepsAreCut() {
    QByteArray bytes = kProcedureStartMarker + QByteArray(" h").repeated(20);
    for (int i = 1; i <= 103; ++i) bytes += " " + QByteArray::number(i) + QByteArray(" x").repeated(19);
    bytes += " " + kProcedureEndMarker;
    ProcedureReadResult read = ParseProcedureText(bytes);
    QCOMPARE(read.table.StepCount(), 100);
    QCOMPARE(read.table.Cell(100, kStep), QStringLiteral("100"));
    QVERIFY(read.stepsLeftOut);
    // With the end marker in place of step number 101, exactly 100 steps precede it. The words of
    // steps 101 to 103 now lie behind the marker and must not count as steps left out.
    bytes.replace(" 101 ", " " + kProcedureEndMarker + " ");
    read = ParseProcedureText(bytes);
    QCOMPARE(read.table.StepCount(), 100);
    QVERIFY(!read.stepsLeftOut);
  }

  void namingRule_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("saved");
    QTest::newRow("test.txt") << "/d/test.txt" << "/d/test_ProDes.txt";
    QTest::newRow("test_ProDes.txt") << "/d/test_ProDes.txt" << "/d/test_ProDes.txt";
    QTest::newRow("test") << "/d/test" << "/d/test_ProDes.txt";
    // The ".txt" ending is recognised in lower case alone, so ".TXT" is kept as part of the name
    // and the full ending is added after it.
    QTest::newRow("test.TXT") << "/d/test.TXT" << "/d/test.TXT_ProDes.txt";
    // The underscore is not required: a name that already ends in "ProDes.txt" is left as it is.
    QTest::newRow("testProDes.txt") << "/d/testProDes.txt" << "/d/testProDes.txt";
    QTest::newRow("test_ProDes no extension") << "/d/test_ProDes" << "/d/test_ProDes.txt";
  }
  void namingRule() {
    QFETCH(QString, chosen);
    const QString saved = ApplyProcedureNamingRule(chosen);
    QTEST(saved, "saved");
    // Rule and check must agree, or a file saved under the name the rule made could be refused
    // when it is opened.
    QVERIFY(HasProcedureFileName(saved));
  }
  void nameCheck_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("test.txt") << "/d/test.txt" << false;
    QTest::newRow("test_ProDes.txt") << "/d/test_ProDes.txt" << true;
    // Here the extension may be in either case, while "ProDes" must match exactly, as the next row
    // shows.
    QTest::newRow("test_ProDes.TXT") << "/d/test_ProDes.TXT" << true;
    QTest::newRow("test_prodes.txt") << "/d/test_prodes.txt" << false;
    // The text is shorter than the ending looked for, so the check must not read before its start.
    QTest::newRow("short") << "ProDes" << false;
    QTest::newRow("empty") << "" << false;
  }
  void nameCheck() {
    QFETCH(QString, path);
    QTEST(HasProcedureFileName(path), "accepted");
  }
};

QVT_REGISTER_TEST(TestNormalizeStepField);
QVT_REGISTER_TEST(TestProcedureFile);

#include "TestProcedureFile.moc"
