// The exports of stored runs, read back by readers written apart from the
// writers: an RFC 4180 reader for CSV, QJsonDocument for JSON, and the result
// file writer itself for the fixed-width file.

#include "history/ExportFields.h"
#include "history/RunExport.h"
#include "history/RunResultTable.h"
#include "run/ResultFile.h"

#include "history/CsvReader.h"
#include "history/FakeResultStore.h"
#include "history/HistorySamples.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace qvt;
using namespace qvt::test;

namespace {

// Gives an empty array when the file cannot be opened, so a missing export fails in the comparison
// or parse that uses it.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A fixed time and fixed version texts stand in the result file's header, which makes a
// byte-for-byte comparison possible.
const ResultFileContext kContext{QDateTime(QDate(2025, 6, 12), QTime(14, 3, 59)),
                                 QByteArrayLiteral("Version:1.250612"), QStringLiteral("06/12/2025 09:30:00")};

// The CSV export of run `id` of `store`, read back (the byte order mark left out).
std::optional<std::vector<QStringList>> ExportedCsv(ResultStore& store, qint64 id, const QTemporaryDir& dir) {
  // Nullopt means either that the export failed or that the reader found a format error. The three
  // bytes skipped below are the UTF-8 byte order mark.
  const QString path = dir.filePath(QStringLiteral("runs.csv"));
  if (!ExportRuns(store, {id}, ExportFormat::Csv, path, kContext).ok) return std::nullopt;
  return ReadCsv(QString::fromUtf8(ReadAll(path).mid(3)));
}

// An unknown name gives -1, which is no valid index into a record, so the names passed in must
// match the header exactly.
int Column(const QStringList& header, const char* name) {
  return static_cast<int>(header.indexOf(QString::fromLatin1(name)));
}

}  // namespace

// Each test fills a FakeResultStore, exports into its own temporary folder and reads the file
// back. Only exportPaths works on names alone. The sample runs put one text into several fields,
// so a single data row checks them all.
class TestHistoryExport : public QObject {
  Q_OBJECT
 private slots:
  // Each text has something that could break one of the formats: separators, quotes, line breaks
  // outside the CR LF pair, characters beyond ASCII or outer blanks. The empty one is the case in
  // which CSV and JSON differ, an empty field against null.
  void hostileTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QStringLiteral("DUT-0001");
    QTest::newRow("comma") << QStringLiteral("A,B,,C");
    QTest::newRow("quotes") << QStringLiteral("say \"hi\" \"\"");
    QTest::newRow("crlf") << QStringLiteral("line1\r\nline2");
    QTest::newRow("bare lf and cr") << QStringLiteral("a\nb\rc");
    QTest::newRow("non-ascii") << QStringLiteral("Prüfling Ø 日本 \U0001F50C");
    QTest::newRow("sql") << QStringLiteral("'); DROP TABLE run;--");
    QTest::newRow("blanks around") << QStringLiteral("  spaced  ");
    QTest::newRow("empty") << QString();
  }

  // A text a spreadsheet would run as a formula gets an apostrophe in the
  // CSV; numbers stay numbers; the JSON keeps the stored text.
  void formulaTextsAreDefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("inCsv");
    QTest::newRow("=") << "=HYPERLINK(\"http://x\",\"y\")" << "'=HYPERLINK(\"http://x\",\"y\")";
    QTest::newRow("+") << "+cmd|' /C calc'!A0" << "'+cmd|' /C calc'!A0";
    QTest::newRow("-") << "-1+1" << "'-1+1";
    QTest::newRow("@") << "@SUM(A1)" << "'@SUM(A1)";
    // The apostrophe is expected in front of the tab, not in front of the equals sign behind it;
    // the carriage return below is treated alike.
    QTest::newRow("tab") << "\t=1" << "'\t=1";
    QTest::newRow("cr") << "\r=1" << "'\r=1";
    // Only the start of a text counts: an equals sign further in leaves it unchanged.
    QTest::newRow("inside is harmless") << "A=1" << "A=1";
  }
  void formulaTextsAreDefused() {
    QFETCH(QString, text);
    QFETCH(QString, inCsv);
    FakeResultStore store;
    store.runs = {SampleRun(7, text, 1, RunVerdict::Fail, 1)};
    RunRow& row0 = store.runs[0].rows[0];
    // A negative reading starts with a minus just as the text "-1+1" does. It is there to show
    // that a number is not given an apostrophe.
    row0.cells[kResultMeasured2] = QStringLiteral("-0.500 mA");
    // The typed values are derived from the cells, so the row is built anew after a cell was
    // changed by hand.
    row0 = TypedRowFromCells(row0.recordNo, row0.cells);
    QTemporaryDir dir;
    const auto records = ExportedCsv(store, 7, dir);
    QVERIFY(records);
    const QStringList& header = records->front();
    const QStringList& row = (*records)[1];
    // SampleRun wrote the text into all four of these fields, run fields and row field alike.
    for (const char* name : {"dut_serial", "operator", "procedure", "step_name"})
      QCOMPARE(row[Column(header, name)], inCsv);
    QCOMPARE(row[Column(header, "measured_2")], QStringLiteral("-0.500"));

    const QString jsonPath = dir.filePath(QStringLiteral("runs.json"));
    QVERIFY(ExportRuns(store, {7}, ExportFormat::Json, jsonPath, kContext).ok);
    const QJsonObject run = QJsonDocument::fromJson(ReadAll(jsonPath)).array().at(0).toObject();
    QCOMPARE(run.value("dut_serial").toString(), text);
  }

  // Every run field and row field comes back as stored; a run without rows
  // keeps its line; "." decimals and units apart.
  void hostileTexts() {
    QFETCH(QString, text);
    FakeResultStore store;
    // Run 7 has rows 31 and 32, so record numbers that do not start at 1 are covered; run 8 has
    // none.
    store.runs = {SampleRun(7, text, 2, RunVerdict::Fail, 31), SampleRun(8, text, 0, RunVerdict::Incomplete)};
    // SampleRun sets an end time for every run, so it is cleared here to make run 8 one that never
    // ended.
    store.runs[1].closing.endedUtc = {};
    QTemporaryDir dir;
    const QString csvPath = dir.filePath(QStringLiteral("runs.csv"));
    QVERIFY(ExportRuns(store, {7, 8}, ExportFormat::Csv, csvPath, kContext).ok);

    const QByteArray bytes = ReadAll(csvPath);
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));  // so a double click opens it as UTF-8
    const auto records = ReadCsv(QString::fromUtf8(bytes.mid(3)));
    QVERIFY2(records, bytes.constData());
    // One header, two lines for run 7 and a single line for run 8, which has no rows.
    QCOMPARE(records->size(), std::size_t{1 + 2 + 1});
    const QStringList& header = records->front();
    // The expected width comes from the field tables themselves, so a field added there needs no
    // change here.
    QCOMPARE(header.size(), qsizetype(kRunFields.size() + kRowFields.size() + kAddedRunFields.size()));
    // Every line has the full width, also that of the run without rows, whose row fields are empty
    // rather than left out.
    for (const QStringList& record : *records) QCOMPARE(record.size(), header.size());

    const QStringList& first = (*records)[1];
    const QStringList& second = (*records)[2];
    const QStringList& empty = (*records)[3];
    auto at = [&](const QStringList& record, const char* name) { return record[Column(header, name)]; };
    for (const char* name : {"dut_serial", "operator", "procedure", "step_name"}) {
      QCOMPARE(at(first, name), text);
      QCOMPARE(at(second, name), text);
    }
    // Of the four texts only the run fields can be filled here; the step name belongs to a row,
    // and this run has none.
    QCOMPARE(at(empty, "dut_serial"), text);
    QCOMPARE(at(first, "run_id"), QStringLiteral("7"));
    // Sample times start at 14:03:59 and move on one minute for each id, so run 7 starts at
    // 14:10:59.
    QCOMPARE(at(first, "started_utc"), QStringLiteral("2025-06-12T14:10:59Z"));
    QCOMPARE(at(first, "run_verdict"), QStringLiteral("FAIL"));
    QCOMPARE(at(first, "mode"), QStringLiteral("Sequence"));
    QCOMPARE(at(first, "record_no"), QStringLiteral("31"));
    QCOMPARE(at(second, "record_no"), QStringLiteral("32"));
    // SampleRun counts the loop up with each row, from 1, so the second row is loop 2 although its
    // record number is 32.
    QCOMPARE(at(second, "loop"), QStringLiteral("2"));
    QCOMPARE(at(first, "test_value"), QStringLiteral("1.500"));
    QCOMPARE(at(first, "test_value_unit"), QStringLiteral("kV"));  // the step table's "KV"
    QCOMPARE(at(first, "freq"), QStringLiteral("60"));
    QCOMPARE(at(first, "freq_unit"), QStringLiteral("Hz"));
    // Unlike the test value and the frequency, the arc setting stays one text with its unit
    // inside.
    QCOMPARE(at(first, "arc"), QStringLiteral("2.0 mA"));
    QCOMPARE(at(first, "measured_2"), QStringLiteral("0.123"));
    QCOMPARE(at(first, "measured_2_unit"), QStringLiteral("mA"));
    QCOMPARE(at(first, "verdict"), QStringLiteral("PASS"));
    QCOMPARE(at(empty, "run_verdict"), QStringLiteral("INCOMPLETE"));
    QCOMPARE(at(empty, "ended_utc"), QString());
    QCOMPARE(at(empty, "record_no"), QString());

    const QString jsonPath = dir.filePath(QStringLiteral("runs.json"));
    QVERIFY(ExportRuns(store, {7, 8}, ExportFormat::Json, jsonPath, kContext).ok);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(ReadAll(jsonPath), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    const QJsonArray runs = document.array();
    QCOMPARE(runs.size(), 2);
    const QJsonObject run = runs[0].toObject();
    // An empty text is written to JSON as null, not as "".
    const QJsonValue textValue = text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
    QCOMPARE(run.value("dut_serial"), textValue);
    QCOMPARE(run.value("operator"), textValue);
    QCOMPARE(run.value("run_id").toInteger(), 7);
    QCOMPARE(run.value("loops_set").toInteger(), 3);
    // The step lines come back with their leading blanks and their final CR LF.
    QCOMPARE(run.value("procedure_steps").toString(),
             QStringLiteral("     1     Leak_1        ACW         60\r\n"));
    const QJsonArray rows = run.value("rows").toArray();
    QCOMPARE(rows.size(), 2);
    const QJsonObject row = rows[1].toObject();
    QCOMPARE(row.value("record_no").toInteger(), 32);
    QCOMPARE(row.value("step_name"), textValue);
    // Settings are JSON numbers with the unit in a field of its own, whereas a reading is an
    // object that holds value, unit and text together.
    QCOMPARE(row.value("hi_set").toDouble(), 20.0);
    QCOMPARE(row.value("hi_set_unit").toString(), QStringLiteral("mA"));
    QCOMPARE(row.value("measured_1").toObject().value("value").toDouble(), 1.5);
    // The unit is already inside the reading object, so the separate unit column of the CSV must
    // not appear here.
    QVERIFY(!row.contains("measured_1_unit"));
    QCOMPARE(row.value("verdict").toString(), QStringLiteral("PASS"));
    // JSON gives the time with milliseconds; the CSV column of the same name stops at the seconds.
    QCOMPARE(run.value("started_utc").toString(), QStringLiteral("2025-06-12T14:10:59.000Z"));
    const QJsonObject open = runs[1].toObject();
    QCOMPARE(open.value("run_verdict").toString(), QStringLiteral("INCOMPLETE"));
    // A missing key would be Undefined, for which isNull is false. The check therefore demands
    // that the key is there and holds null.
    QVERIFY(open.value("ended_utc").isNull());
    QCOMPARE(open.value("rows").toArray().size(), 0);
  }

  // The run's identity and line fields: in the CSV after every column an
  // older reader knows (which keep their places), in the JSON beside the
  // others. An attempt not counted is empty, not 0.
  void lineFieldsComeAfterTheOlderColumns_data() {
    QTest::addColumn<int>("attempt");
    QTest::addColumn<bool>("engineering");
    QTest::addColumn<QString>("part");
    QTest::newRow("a counted attempt") << 2 << false << "QVT-100-A";
    QTest::newRow("an engineer's run, not counted") << 0 << true << "";
  }
  void lineFieldsComeAfterTheOlderColumns() {
    QFETCH(int, attempt);
    QFETCH(bool, engineering);
    QFETCH(QString, part);
    FakeResultStore store;
    // Two rows, so that the loop below can show the run's fields repeated on every line.
    store.runs = {SampleRun(7, QStringLiteral("X"), 2)};
    RunOpening& o = store.runs[0].opening;
    o.uid = QStringLiteral("485939769b81415e9e75d50468f4bd79");
    o.partNumber = part;
    o.attempt = attempt;
    o.operatorId = QStringLiteral("1042");
    o.engineering = engineering;
    o.procedure.fileSha256Hex = QByteArrayLiteral("cd34");
    // The milliseconds make the two time columns differ: started_utc still ends in 59Z,
    // started_utc_ms in 59.461Z.
    o.startedUtc = o.startedUtc.addMSecs(461);
    // The sample run ends 30 seconds after its start, so this gives 14:11:29.638.
    store.runs[0].closing.endedUtc = store.runs[0].closing.endedUtc.addMSecs(638);
    QTemporaryDir dir;
    const auto records = ExportedCsv(store, 7, dir);
    QVERIFY(records);
    const QStringList& header = records->front();
    // The older columns are taken from the field tables, while the added ones are spelled out
    // below, so that a change of their names or order is noticed.
    QStringList older;
    for (const RunField& field : kRunFields) older << QString::fromLatin1(field.name);
    for (const RowField& field : kRowFields) older << QString::fromLatin1(field.name);
    QCOMPARE(header.mid(0, older.size()), older);
    QCOMPARE(header.mid(older.size()),
             (QStringList{"run_uid", "part_number", "attempt", "operator_id", "engineering", "procedure_file_sha256",
                          "started_utc_ms", "ended_utc_ms"}));
    for (std::size_t r = 1; r < records->size(); ++r) {
      const QStringList& line = (*records)[r];
      auto at = [&](const char* name) { return line[Column(header, name)]; };
      QCOMPARE(at("run_uid"), o.uid);
      QCOMPARE(at("part_number"), part);
      // Attempt 0 stands for not counted and leaves the field empty; 2 is written as "2".
      QCOMPARE(at("attempt"), attempt ? QString::number(attempt) : QString());
      QCOMPARE(at("operator_id"), QStringLiteral("1042"));
      QCOMPARE(at("engineering"), engineering ? QStringLiteral("true") : QStringLiteral("false"));
      QCOMPARE(at("procedure_file_sha256"), QStringLiteral("cd34"));
      QCOMPARE(at("started_utc"), QStringLiteral("2025-06-12T14:10:59Z"));  // as before
      QCOMPARE(at("started_utc_ms"), QStringLiteral("2025-06-12T14:10:59.461Z"));
      QCOMPARE(at("ended_utc_ms"), QStringLiteral("2025-06-12T14:11:29.638Z"));
    }

    const QString jsonPath = dir.filePath(QStringLiteral("runs.json"));
    QVERIFY(ExportRuns(store, {7}, ExportFormat::Json, jsonPath, kContext).ok);
    const QJsonObject run = QJsonDocument::fromJson(ReadAll(jsonPath)).array().at(0).toObject();
    QCOMPARE(run.value("run_uid").toString(), o.uid);
    // The part number follows the rule for texts, empty becoming null, while the attempt below
    // becomes null at 0.
    QCOMPARE(run.value("part_number"), part.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(part));
    if (attempt) QCOMPARE(run.value("attempt").toInt(), attempt);
    else QVERIFY(run.value("attempt").isNull());
    QCOMPARE(run.value("operator_id").toString(), QStringLiteral("1042"));
    // Comparing with a QJsonValue made from a bool requires a real JSON boolean; the CSV has the
    // words true and false.
    QCOMPARE(run.value("engineering"), QJsonValue(engineering));
    QCOMPARE(run.value("procedure_file_sha256").toString(), QStringLiteral("cd34"));
    QCOMPARE(run.value("started_utc").toString(), QStringLiteral("2025-06-12T14:10:59.461Z"));
    QCOMPARE(run.value("ended_utc").toString(), QStringLiteral("2025-06-12T14:11:29.638Z"));
    // started_utc already carries the milliseconds in JSON, so the extra column exists only in the
    // CSV.
    QVERIFY(!run.contains("started_utc_ms"));
  }

  // Each reading is its value, its unit and its text as the grid showed it;
  // every unit of the row in one spelling, in CSV and JSON alike.
  void readingsKeepValueUnitAndText_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("hiSet");
    QTest::addColumn<QString>("measured2");
    QTest::addColumn<QString>("json");  // measured_2 as compact JSON
    QTest::addColumn<QString>("csv");   // measured_2 and measured_2_unit, hi_set_unit
    QTest::newRow("ACW") << "ACW" << "20.0 mA" << "1.000 mA"
                         << R"({"text":"1.000 mA","unit":"mA","value":1})" << "1.000|mA|mA";
    // The leading zero stays in the CSV and in the text, while the JSON value is the number 500.
    // The short unit "M" and the setting's "M_ohm" both come out as MOhm.
    QTest::newRow("IR as the 50 W model shows it") << "IR" << "9999 M_ohm" << "0500 M"
                         << R"({"text":"0500 M","unit":"MOhm","value":500})" << "0500|MOhm|MOhm";
    QTest::newRow("IR in GOhm") << "IR" << "2.500 G_ohm" << "1.750 GOhm"
                         << R"({"text":"1.750 GOhm","unit":"GOhm","value":1.75})" << "1.750|GOhm|GOhm";
    // A reading beyond the range is no number, so its JSON value is null; the sign and the limit
    // survive in the text and in the CSV value.
    QTest::newRow("IR over range") << "IR" << "50.00 G_ohm" << ">50.0 GOhm"
                         << R"({"text":">50.0 GOhm","unit":"GOhm","value":null})" << ">50.0|GOhm|GOhm";
    // The bare "m" is completed to mOhm, in the same way as the bare "M" of an IR row to MOhm.
    QTest::newRow("GB without Ohm") << "GB" << "100.0 m_ohm" << "45.0 m"
                         << R"({"text":"45.0 m","unit":"mOhm","value":45})" << "45.0|mOhm|mOhm";
    // Without a reading the whole JSON field is null instead of an object of empty parts, and both
    // CSV fields are empty. The unit of the setting is still written.
    QTest::newRow("no measurement") << "ACW" << "20.0 mA" << "" << "null" << "||mA";
  }
  void readingsKeepValueUnitAndText() {
    QFETCH(QString, function);
    QFETCH(QString, hiSet);
    QFETCH(QString, measured2);
    QFETCH(QString, json);
    QFETCH(QString, csv);
    RunRow row = SampleRow(1, 1, 1, QStringLiteral("S1"), measured2.isEmpty() ? QString() : QStringLiteral("PASS"));
    row.cells[kResultFunction] = function;
    row.cells[kResultHiSet] = hiSet;
    row.cells[kResultMeasured2] = measured2;
    // Function, high setting and reading were replaced in the cells, so the typed values have to
    // be derived again before the export.
    row = TypedRowFromCells(1, row.cells);
    FakeResultStore store;
    store.runs = {SampleRun(1, QStringLiteral("X"), 0)};
    store.runs[0].rows = {row};
    QTemporaryDir dir;
    const QString jsonPath = dir.filePath(QStringLiteral("r.json"));
    QVERIFY(ExportRuns(store, {1}, ExportFormat::Json, jsonPath, kContext).ok);
    const QJsonObject exported =
        QJsonDocument::fromJson(ReadAll(jsonPath)).array()[0].toObject()["rows"].toArray()[0].toObject();
    const QJsonValue reading = exported["measured_2"];
    // QJsonObject keeps its keys sorted, so the compact text has the order text, unit, value, and
    // 1.000 prints as 1. Anything that is not an object is compared as "null".
    QCOMPARE(reading.isObject() ? QString::fromUtf8(QJsonDocument(reading.toObject()).toJson(QJsonDocument::Compact))
                                : QStringLiteral("null"),
             json);
    QCOMPARE(exported["test_value_unit"].toString(), QStringLiteral("kV"));
    if (function != QStringLiteral("GB"))
      QCOMPARE(exported["measured_1"].toObject()["unit"].toString(), QStringLiteral("kV"));

    const QString csvPath = dir.filePath(QStringLiteral("r.csv"));
    QVERIFY(ExportRuns(store, {1}, ExportFormat::Csv, csvPath, kContext).ok);
    // The mark at the start is not cut off by hand here, because QString::fromUtf8 drops it.
    const auto records = ReadCsv(QString::fromUtf8(ReadAll(csvPath)));
    QVERIFY(records);
    const QStringList& header = records->front();
    const QStringList& line = (*records)[1];
    auto at = [&](const char* name) { return line[Column(header, name)]; };
    // The three fields are joined by bars to fit the single expected text, for example
    // "0500|MOhm|MOhm".
    QCOMPARE(QStringList({at("measured_2"), at("measured_2_unit"), at("hi_set_unit")}).join(u'|'), csv);
    QCOMPARE(at("test_value_unit"), QStringLiteral("kV"));
  }

  // The grid the run control filled, saved by Save, against the same rows
  // read back from the store and exported: byte for byte the same file.
  void resultFileEqualsSave() {
    ResultTable grid;
    // One header row and the four rows of both runs together, two from each.
    grid.SetRowCount(1 + 4);
    // Its rows have the record numbers 1 and 2; the second run goes on with 3 and 4, as in one
    // grid that was filled by two runs.
    const StoredRun a = SampleRun(1, QStringLiteral("Prüf,1"), 2);
    StoredRun b = SampleRun(2, QStringLiteral("B"), 0);
    // A stopped step, and a step with no name, reading or verdict, cover rows that are only partly
    // filled.
    b.rows = {SampleRow(3, 1, 1, QStringLiteral("GB_1"), QStringLiteral("STOP"), QStringLiteral("3.00 A")),
              SampleRow(4, 1, 2, {}, {}, {})};
    // Starts below the header and keeps counting over both runs, because the file lists their rows
    // one after the other.
    int gridRow = 1;
    for (const StoredRun* run : std::array<const StoredRun*, 2>{&a, &b}) {
      for (const RunRow& row : run->rows) {
        ResultSettings settings;
        // The settings are counted from 0 but sit further right in the row, so the index is
        // shifted by the first setting column.
        for (int c = 0; c < kSettingColumnCount; ++c)
          settings[static_cast<std::size_t>(c)] = row.cells[static_cast<std::size_t>(c + kFirstSettingColumn)];
        grid.FillStepColumns(gridRow, row.cells[kResultLoop].toInt(), settings);
        // The views passed to SetMeasuredCells do not own their bytes; this array has to live
        // until that call is done.
        std::array<QByteArray, 4> texts;
        for (int c = 0; c < 4; ++c)
          texts[static_cast<std::size_t>(c)] = row.cells[static_cast<std::size_t>(kResultMeasured1 + c)].toLatin1();
        grid.SetMeasuredCells(gridRow, {QByteArrayView(texts[0]), QByteArrayView(texts[1]),
                                        QByteArrayView(texts[2]), QByteArrayView(texts[3])});
        ++gridRow;
      }
    }
    FakeResultStore store;
    store.runs = {a, b};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("both_TestMeasResult.txt"));
    QVERIFY(ExportRuns(store, {1, 2}, ExportFormat::ResultFile, path, kContext).ok);
    // Path, time and version texts must be the ones the export was given, since they go into the
    // header and every byte is compared.
    const ResultFileHeader header{kContext.writtenAt, path, kContext.versionText, kContext.exeDateText};
    QCOMPARE(ReadAll(path), FormatResultFile(grid, header));

    // A run without rows is written as an empty grid is saved.
    store.runs = {SampleRun(5, QStringLiteral("none"), 0)};
    // Written to the same path again, so the header made above also fits this second comparison.
    QVERIFY(ExportRuns(store, {5}, ExportFormat::ResultFile, path, kContext).ok);
    QCOMPARE(ReadAll(path), FormatResultFile(ResultTable(), header));
  }

  void exportPaths_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    const int csv = static_cast<int>(ExportFormat::Csv);
    const int json = static_cast<int>(ExportFormat::Json);
    const int file = static_cast<int>(ExportFormat::ResultFile);
    QTest::newRow("csv added") << csv << "/d/runs" << "/d/runs.csv";
    // An ending that is already right is kept as typed, whatever its case.
    QTest::newRow("csv kept") << csv << "/d/runs.CSV" << "/d/runs.CSV";
    // Another ending is not replaced but kept, and the right one is put behind it.
    QTest::newRow("json added after another suffix") << json << "/d/runs.txt" << "/d/runs.txt.json";
    QTest::newRow("json kept") << json << "/d/runs.json" << "/d/runs.json";
    // Here the ending is taken off before the suffix is added, unlike with CSV and JSON.
    QTest::newRow("result file naming rule") << file << "/d/run1.txt" << "/d/run1_TestMeasResult.txt";
  }
  void exportPaths() {
    QFETCH(int, format);
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    // The format travels through the data table as an int and is turned back into the enum here.
    QCOMPARE(ExportPath(chosen, static_cast<ExportFormat>(format)), written);
  }

  // A file that cannot be written, a store that fails midway and a run gone
  // from the store: the message names the file and the reason, and the file
  // that was there stays as it was.
  void failuresKeepTheOldFile_data() {
    QTest::addColumn<int>("format");
    QTest::newRow("csv") << static_cast<int>(ExportFormat::Csv);
    QTest::newRow("json") << static_cast<int>(ExportFormat::Json);
    QTest::newRow("result file") << static_cast<int>(ExportFormat::ResultFile);
  }
  void failuresKeepTheOldFile() {
    QFETCH(int, format);
    const auto exportFormat = static_cast<ExportFormat>(format);
    FakeResultStore store;
    store.runs = {SampleRun(1, QStringLiteral("A"))};
    QTemporaryDir dir;

    // The folder does not exist, so the file cannot be created. The name ends in .csv for all
    // three formats, and the message shows that ExportRuns takes the path as it is given.
    const QString missingFolder = dir.filePath(QStringLiteral("no/such/folder/x.csv"));
    ExportOutcome outcome = ExportRuns(store, {1}, exportFormat, missingFolder, kContext);
    QVERIFY(!outcome.ok);
    QVERIFY2(outcome.message.startsWith(QStringLiteral("The runs could not be exported to ")), qPrintable(outcome.message));
    QVERIFY(outcome.message.contains(QStringLiteral("x.csv\n")));
    // The first line names the file and everything after the first line break is the reason. Its
    // words depend on the system, so it only has to be there.
    QVERIFY(outcome.message.section(u'\n', 1).size() > 0);

    const QString path = dir.filePath(QStringLiteral("old.txt"));
    {
      // The inner block closes the file, and so writes its content to disk, before the export
      // below runs.
      QFile old(path);
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("old content");
    }
    // Run 1 exists and 99 does not, so the failure comes after a run that could be exported; still
    // nothing of it may reach the old file.
    outcome = ExportRuns(store, {1, 99}, exportFormat, path, kContext);
    QVERIFY(!outcome.ok);
    QVERIFY(outcome.message.endsWith(QStringLiteral("old.txt\nRun 99 is no longer in the store.")));
    QCOMPARE(ReadAll(path), QByteArray("old content"));

    // The failure stays set for every later read, so this case comes last. The store's own text
    // must reach the message unchanged.
    store.readFailure = StoreStatus::Failed(QStringLiteral("memory:fake: database is locked"));
    outcome = ExportRuns(store, {1}, exportFormat, path, kContext);
    QVERIFY(!outcome.ok);
    QVERIFY(outcome.message.endsWith(QStringLiteral("\nmemory:fake: database is locked")));
    QCOMPARE(ReadAll(path), QByteArray("old content"));
    // Only the old file is left, so a failed export leaves no temporary file behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.txt")});
  }
};

// No widget is used, so a QCoreApplication is enough and the test needs no display.
QTEST_GUILESS_MAIN(TestHistoryExport)
#include "TestHistoryExport.moc"
