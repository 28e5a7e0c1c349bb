// The result store under the real Qt SQL drivers: every case once on a
// SQLite file in a temporary folder and once on the suite's own PostgreSQL
// server.

#include "StoreFixture.h"
#include "TestServer.h"
#include "store/PostgreSqlResultStore.h"
#include "store/SqliteResultStore.h"
#include "support/MultiTestMain.h"

#include "store/SqlDialect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace qvt;
using namespace qvt::test;

// QTest::addColumn and QFETCH carry a RunFilter through QVariant, which needs the type declared;
// the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(qvt::RunFilter)

namespace {

const QString kSqlite = QStringLiteral("SQLite");
const QString kPostgreSql = QStringLiteral("PostgreSQL");

// A fresh, empty store of the back end the case runs on.
struct StoreFile {
  // Declared before path, whose initializer asks it for the file name. The folder goes with this
  // object, so a store opened from it should be declared later and thereby closed first.
  QTemporaryDir dir;
  QString path = dir.filePath(QStringLiteral("qvt-results.sqlite"));
  std::optional<TestServer> server;

  // For SQLite nothing is created here; the file appears when Open is first called. A server whose
  // Reset reports failure is dropped again, so Missing() turns true just as if none had been
  // found.
  explicit StoreFile(const QString& backEnd) {
    if (backEnd != kPostgreSql) return;
    server = TestServer::Find();
    if (server && !server->Reset()) server.reset();
  }
  bool Missing(const QString& backEnd) const { return backEnd == kPostgreSql && !server; }
  bool OnServer() const { return server.has_value(); }
  // What messages call the store, and what PeekConnection opens.
  QString Where() const { return OnServer() ? server->url : path; }
  QString Shown() const {
    return OnServer() ? ParseStoreUrl(server->url).Display() : QDir::toNativeSeparators(path);
  }

  // Opens or reopens the same store; a case calls it again after closing the first one to read
  // with a new connection. A version below the latest makes an old store for the upgrade cases. A
  // caller that passes a status expects to look at a failure itself, so the warning is printed
  // only when none is passed. A null result means the store was not opened.
  std::unique_ptr<SqlResultStore> Open(int version = LatestSchemaVersion(), StoreStatus* status = nullptr) {
    StoreStatus own;
    StoreStatus& out = status ? *status : own;
    std::unique_ptr<SqlResultStore> store;
    if (OnServer())
      store = PostgreSqlResultStore::Open(ParseStoreUrl(server->url), QString(), &out, version);
    else
      store = SqliteResultStore::Open(path, &out, version);
    if (!store && !status) qWarning("%s", qPrintable(out.message));
    return store;
  }
};

// Every case starts with this: the back end of the row, skipped only when
// the server programs are not installed.
#define STORE_FILE(file)                                                         \
  QFETCH_GLOBAL(QString, backEnd);                                               \
  StoreFile file(backEnd);                                                       \
  if (file.Missing(backEnd)) QSKIP("no PostgreSQL server programs installed")

// Gives the new run's id, or 0 with a warning when BeginRun fails and leaves the id alone, so a
// failure shows up in the caller's next check on that id.
qint64 Begin(ResultStore& store, const RunOpening& opening) {
  qint64 id = 0;
  const StoreStatus status = store.BeginRun(opening, &id);
  if (!status.ok) qWarning("%s", qPrintable(status.message));
  return id;
}

// A file that cannot be opened reads as empty.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Serials that a pattern, a case rule or a short search could get wrong.
const char* const kTrickySerials[] = {
    "QVT-25-0001234", "qvt-25-0001235", "QVT-25-0011234", "AB-100%", "AB_100", "ab-100", "x%_y",
    "a!b", "quote\"d", "Zo\u00eb-\u00d87", "ZO\u00cb-\u00f87", "SN-\U0001F600-123", " spaced serial ", "0x1"};

// The runs whose serial holds `part` as the store always found them: every
// run read, both texts lower-cased by the back end.
QList<qint64> ScannedRuns(const PeekConnection& peek, SqlBackEnd backEnd, const QString& part) {
  // The expected result is computed by the database and not written down as a list, because
  // lower() differs between back ends: SQLite's own folds ASCII letters only, so "ZOË" and "zoë"
  // need not match there. The order, newest first and then highest id, has to be that of FindRuns
  // without a sort key, since the two lists are compared element by element.
  QSqlQuery query(peek.Db());
  query.prepare(SqlDialect(backEnd).Expand(QStringLiteral(
      "SELECT id FROM run r WHERE {contains:lower(r.dut_serial),lower(?)} ORDER BY r.started_utc DESC, r.id DESC")));
  query.addBindValue(part);
  QList<qint64> ids;
  if (!query.exec()) qWarning("%s", qPrintable(query.lastError().text()));
  while (query.next()) ids << query.value(0).toLongLong();
  return ids;
}

// Every search of the table finds through the store what the scan finds.
void CompareWithScan(SqlResultStore& store, const PeekConnection& peek, SqlBackEnd backEnd) {
  // Chosen against kTrickySerials: whole serials, parts in the other case, the LIKE characters %
  // and _, the ! and the double quote, letters outside ASCII, and texts of one or two characters,
  // which are shorter than a trigram and so cannot be looked up in a trigram index. The last one
  // matches nothing.
  const QStringList searches{
      QStringLiteral("QVT-25-0001234"), QStringLiteral("qvt-25-00012"), QStringLiteral("25-0001"),
      QStringLiteral("001234"), QStringLiteral("1234"), QStringLiteral("%"), QStringLiteral("_"),
      QStringLiteral("0_1"), QStringLiteral("0%1"), QStringLiteral("100%"), QStringLiteral("B_1"),
      QStringLiteral("x%_"), QStringLiteral("!b"), QStringLiteral("a!"), QStringLiteral("e\"d"),
      QString::fromUtf8("\u00eb-\u00d8"), QString::fromUtf8("ZO\u00cb"), QString::fromUtf8("\U0001F600-1"),
      QString::fromUtf8("\U0001F600"), QStringLiteral("d s"), QStringLiteral("qvt"), QStringLiteral("ab"),
      QStringLiteral("A"), QStringLiteral("-"), QStringLiteral("no such serial")};
  for (const QString& search : searches) {
    RunFilter filter;
    filter.dutSerialPart = search;
    const QList<qint64> scanned = ScannedRuns(peek, backEnd, search);
    StoreStatus status;
    QList<qint64> found;
    // The limit of 1000 is above the number of runs the callers make, at most 14 + 14 + 256 = 284,
    // so one page holds the whole result.
    for (const RunSummary& run : store.FindRuns(filter, 0, 1000, &status)) found << run.id;
    QVERIFY2(status.ok, qPrintable(status.message));
    // A failing check returns from this helper only, but Qt Test still marks the running case as
    // failed. The message is the search text, which names the culprit among the searches.
    QVERIFY2(found == scanned, qPrintable(search));
    QCOMPARE(store.CountRuns(filter, &status), scanned.size());
  }
}

}  // namespace

// Qt Test runs a case once for each global row of initTestCase_data, and a case with a _data
// function once for each pair of global and own row: the eleven filters of findRunsFiltersAndPages
// make 22 runs. Cases share no store; each one makes its own StoreFile, so their order does not
// matter.
class TestResultStore : public QObject {
  Q_OBJECT
 private slots:
  // Global data: the column is read with QFETCH_GLOBAL, in STORE_FILE or directly, and not with
  // QFETCH.
  void initTestCase_data() {
    QTest::addColumn<QString>("backEnd");
    QTest::newRow("SQLite") << kSqlite;
    QTest::newRow("PostgreSQL") << kPostgreSql;
  }

  // Writes one finished run with five different rows, closes the store, and compares what a new
  // connection loads with what went in. After that it looks into the tables directly, to pin the
  // column types and the split of a text into number and unit, which a round trip through the
  // store alone would not show.
  void everyFieldRoundTrips() {
    STORE_FILE(file);
    // The quote would end a text literal if the serial were pasted into the statement, and the
    // rest would then run as SQL. Reading it back unchanged shows it was handled as a value.
    RunOpening opening = SampleOpening(QStringLiteral("'); DROP TABLE run;--"));
    // Set by hand so that RunIdOfUid can be asked for a known uid below.
    opening.uid = QStringLiteral("0123456789abcdef0123456789abcdef");
    opening.procedure.fileSha256Hex = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    opening.calibration = {QStringLiteral("CAL/2025-17"), QDate(2026, 2, 28)};
    // The 125 ms must survive, as must the 123 ms of the sample's start time: the dates are
    // compared exactly.
    opening.release = {QStringLiteral("e1"), QDateTime(QDate(2026, 2, 1), QTime(9, 0, 0, 125), QTimeZone::utc())};
    // Record numbers start at 4, so a store that numbered the rows by itself would be found out.
    // Row 5 reads 2.345 mA against its high limit of 2.000 mA.
    std::vector<RunRow> rows{SampleRow(4), SampleRow(5, 1, QStringLiteral("FAIL(HI)"), QStringLiteral("2.345 mA"))};
    // A measurement that never arrived, an over-range IR reading, a GB step.
    RunRow missing = SampleRow(6);
    missing.cells[kResultMeasured1].clear();
    missing.cells[kResultMeasured2].clear();
    missing.cells[kResultTime].clear();
    missing.cells[kResultVerdict].clear();
    // SampleRow derived the readings from the full cells. They are derived again from the edited
    // ones, or the row would still carry the 0.500 mA that its text no longer shows.
    rows.push_back(TypedRowFromCells(missing.recordNo, missing.cells));
    RunRow ir = SampleRow(7, 2);
    ir.cells[kResultFunction] = QStringLiteral("IR");
    ir.cells[kResultFreq] = QString();
    ir.cells[kResultMeasured2] = QStringLiteral(">50.0 GOhm");
    rows.push_back(TypedRowFromCells(ir.recordNo, ir.cells));
    RunRow gb = SampleRow(8, 2);
    gb.cells[kResultFunction] = QStringLiteral("GB");
    gb.cells[kResultRamp] = QStringLiteral("(null)");
    gb.cells[kResultMeasured1] = QStringLiteral("25.00 A");
    gb.cells[kResultMeasured2] = QStringLiteral("50.0 mOhm");
    rows.push_back(TypedRowFromCells(gb.recordNo, gb.cells));
    qint64 id = 0;
    {
      auto store = file.Open();
      QVERIFY(store);
      id = Begin(*store, opening);
      QVERIFY(id > 0);
      for (const RunRow& row : rows) QVERIFY(store->AppendRow(id, row).ok);
      // The run ends 95 seconds after its start, at 14:05:34.123.
      const RunClosing closing{RunVerdict::Fail, opening.startedUtc.addSecs(95)};
      QVERIFY(store->EndRun(id, closing).ok);
    }
    auto store = file.Open();  // read back by a fresh connection
    QVERIFY(store);
    StoreStatus status;
    const std::optional<StoredRun> run = store->LoadRun(id, &status);
    QVERIFY2(status.ok, qPrintable(status.message));
    QVERIFY(run);
    const RunOpening& o = run->opening;
    QCOMPARE(o.station.hostName, opening.station.hostName);
    QCOMPARE(o.station.programVersion, opening.station.programVersion);
    QCOMPARE(o.instrument.model, opening.instrument.model);
    QCOMPARE(o.instrument.serialNo, opening.instrument.serialNo);
    QCOMPARE(o.instrument.firmware, opening.instrument.firmware);
    QCOMPARE(o.procedure.name, opening.procedure.name);
    QCOMPARE(o.procedure.filePath, opening.procedure.filePath);
    QCOMPARE(o.procedure.stepLines, opening.procedure.stepLines);
    QCOMPARE(o.procedure.sha256Hex, opening.procedure.sha256Hex);
    QCOMPARE(o.operatorName, opening.operatorName);
    QCOMPARE(o.dutSerial, opening.dutSerial);
    QCOMPARE(o.singleMode, opening.singleMode);
    QCOMPARE(o.loopsSet, opening.loopsSet);
    QCOMPARE(o.startedUtc, opening.startedUtc);
    QCOMPARE(o.uid, opening.uid);
    QCOMPARE(o.procedure.fileSha256Hex, opening.procedure.fileSha256Hex);
    QCOMPARE(o.calibration.certificateNo, opening.calibration.certificateNo);
    QCOMPARE(o.calibration.dueDate, opening.calibration.dueDate);
    QCOMPARE(o.release.releasedBy, opening.release.releasedBy);
    QCOMPARE(o.release.releasedUtc, opening.release.releasedUtc);
    // A run loaded under no release has none.
    const qint64 unreleased = Begin(*store, SampleOpening());
    QVERIFY(store->LoadRun(unreleased, &status)->opening.release.releasedBy.isEmpty());
    QVERIFY(!store->LoadRun(unreleased, &status)->opening.release.releasedUtc.isValid());
    // A known uid leads back to the run's id; an unknown one gives no value and not an id of 0.
    QCOMPARE(store->RunIdOfUid(opening.uid, &status), std::optional<qint64>(id));
    QCOMPARE(store->RunIdOfUid(QStringLiteral("ffffffffffffffffffffffffffffffff"), &status), std::nullopt);
    QCOMPARE(run->closing.verdict, RunVerdict::Fail);
    QCOMPARE(run->closing.endedUtc, opening.startedUtc.addSecs(95));
    QCOMPARE(run->rows.size(), rows.size());
    // Rows are expected back in the order they were appended. Cell texts are compared one by one,
    // then the typed readings and the outcome, since a store could keep one and lose the other.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      QCOMPARE(run->rows[i].recordNo, rows[i].recordNo);
      for (int c = 0; c < kResultColumnCount; ++c)
        QCOMPARE(run->rows[i].cells[static_cast<std::size_t>(c)], rows[i].cells[static_cast<std::size_t>(c)]);
      QCOMPARE(run->rows[i].readings, rows[i].readings);
      QCOMPARE(run->rows[i].outcome, rows[i].outcome);
    }

    // The fields of the result file, numbers as numbers beside their units.
    PeekConnection peek(file.Where());
    const QString field = QStringLiteral("SELECT %1 FROM result_row WHERE run_id = ? AND record_no = ?");
    // A column name cannot be bound as a value, so it is put into the text with arg(); run id and
    // record number are bound.
    auto at = [&](const char* column, int record) { return peek.Value(field.arg(QLatin1String(column)), {id, record}); };
    QCOMPARE(at("hi_set", 5).toDouble(), 2.0);
    QCOMPARE(at("hi_set_unit", 5).toString(), QStringLiteral("mA"));
    QCOMPARE(at("freq", 5).toDouble(), 50.0);
    QCOMPARE(at("meas2", 5).toDouble(), 2.345);
    QCOMPARE(at("meas2_unit", 5).toString(), QStringLiteral("mA"));
    QCOMPARE(at("meas_time", 5).toDouble(), 1.0);
    QCOMPARE(at("verdict", 5).toString(), QStringLiteral("FAIL(HI)"));
    QCOMPARE(at("step", 5).toInt(), 1);
    QCOMPARE(at("loop", 7).toInt(), 2);
    QVERIFY(at("meas2", 7).isNull());  // over range: no number
    // The values kept beside the texts, read back without parsing them.
    auto row = [&](const char* column, int record) {
      return peek.Value(QStringLiteral("SELECT %1 FROM run_row WHERE run_id = ? AND record_no = ?")
                            .arg(QLatin1String(column)), {id, record});
    };
    // The same reading that is NULL as a number in result_row keeps its text here, sign included:
    // ">50.0 GOhm" becomes ">50.0" and "GOhm".
    QCOMPARE(row("meas2_number", 7).toString(), QStringLiteral(">50.0"));
    QCOMPARE(row("meas2_unit", 7).toString(), QStringLiteral("GOhm"));
    // "FAIL(HI)" is kept as two values here, the verdict FAIL and the code HI, while result_row
    // gives the full text back.
    QCOMPARE(row("row_verdict", 5).toString(), QStringLiteral("FAIL"));
    QCOMPARE(row("failure_code", 5).toString(), QStringLiteral("HI"));
    QCOMPARE(row("meas_time_unit", 5).toString(), QStringLiteral("S"));
    // An empty verdict cell is stored as the word NONE, whereas a measurement that is missing is
    // stored as NULL.
    QCOMPARE(row("row_verdict", 6).toString(), QStringLiteral("NONE"));
    QVERIFY(row("meas1_number", 6).isNull());
    QCOMPARE(at("meas2_unit", 7).toString(), QStringLiteral("GOhm"));
    QVERIFY(at("meas1", 6).isNull());
    // The hostile serial is a text, and every table is still there.
    QCOMPARE(peek.Value(QStringLiteral("SELECT dut_serial FROM run")).toString(), opening.dutSerial);
    if (file.OnServer()) {
      QCOMPARE(peek.Value(QStringLiteral("SELECT pg_typeof(meas2)::text FROM result_row WHERE record_no = 4")).toString(),
               QStringLiteral("double precision"));
      QCOMPARE(peek.Value(QStringLiteral("SELECT pg_typeof(started_utc)::text FROM run")).toString(),
               QStringLiteral("timestamp with time zone"));
      QCOMPARE(peek.Value(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE "
                                         "table_schema = 'public' AND table_type = 'BASE TABLE'")).toInt(), 10);
    } else {
      QCOMPARE(peek.Value(QStringLiteral("SELECT typeof(meas2) FROM result_row WHERE record_no = 4")).toString(),
               QStringLiteral("real"));
      // The ten tables (the MES messages' queue the tenth), and the serial
      // index with its four of its own.
      QCOMPARE(peek.Value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")).toInt(), 10 + 5);
      // WAL mode is recorded in the database file, so this separate connection sees what the store
      // has set.
      QCOMPARE(peek.Value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    }
    // The steps of a 100-step procedure are kept once, not once per row.
    QCOMPARE(peek.Value(QStringLiteral("SELECT count(*) FROM step_setting")).toInt(), 3);
  }

  // A stop during a hold sends the held row again with STOP.
  void aRowWithTheSameRecordNumberReplacesIt() {
    STORE_FILE(file);
    auto store = file.Open();
    const qint64 id = Begin(*store, SampleOpening());
    QVERIFY(store->AppendRow(id, SampleRow(1, 1, QStringLiteral("FAIL"))).ok);
    QVERIFY(store->AppendRow(id, SampleRow(1, 1, QStringLiteral("STOP"))).ok);
    QVERIFY(store->EndRun(id, {RunVerdict::Stop, QDateTime::currentDateTimeUtc()}).ok);
    const auto run = store->LoadRun(id, nullptr);
    QCOMPARE(run->rows.size(), std::size_t{1});
    QCOMPARE(run->rows[0].cells[kResultVerdict], QStringLiteral("STOP"));
    QCOMPARE(run->closing.verdict, RunVerdict::Stop);
  }

  // Leaving the block closes the store without EndRun, the state a run is in when its program
  // stops halfway. The rows appended until then must be there, and the missing end shows as the
  // Incomplete verdict and an invalid end time.
  void aRunThatNeverEndedIsIncomplete() {
    STORE_FILE(file);
    qint64 id = 0;
    {
      auto store = file.Open();
      id = Begin(*store, SampleOpening());
      QVERIFY(store->AppendRow(id, SampleRow(1)).ok);
      QVERIFY(store->AppendRow(id, SampleRow(2)).ok);
    }
    auto store = file.Open();
    const auto run = store->LoadRun(id, nullptr);
    QCOMPARE(run->closing.verdict, RunVerdict::Incomplete);
    QVERIFY(!run->closing.endedUtc.isValid());
    QCOMPARE(run->rows.size(), std::size_t{2});
    RunFilter incomplete;
    incomplete.verdict = RunVerdict::Incomplete;
    QCOMPARE(store->CountRuns(incomplete, nullptr), 1);
    // No run has this id: loading gives nothing, and ending it must report failure instead of
    // passing over an update that touched no row.
    QVERIFY(!store->LoadRun(id + 1, nullptr));
    QCOMPARE(store->EndRun(id + 1, {RunVerdict::Pass, {}}).ok, false);
  }

  // The run numbers in the rows are positions in the made array of the case below: run i starts at
  // 08:00 on day i, counted from 12 June 2025. A change to that array changes the expected lists
  // here.
  void findRunsFiltersAndPages_data() {
    QTest::addColumn<RunFilter>("filter");
    QTest::addColumn<QList<int>>("runs");  // numbers of the runs below, newest first
    const QDateTime day = QDateTime(QDate(2025, 6, 12), QTime(0, 0), Qt::UTC);
    RunFilter all;
    QTest::newRow("all, newest first") << all << QList<int>{5, 4, 3, 2, 1, 0};
    RunFilter part;
    // Finds "ab-17" (run 1) and "AB-10" (run 3).
    part.dutSerialPart = QStringLiteral("ab-1");
    QTest::newRow("part of a serial, any case") << part << QList<int>{3, 1};
    RunFilter wild;
    // As a pattern this would match all six runs; taken literally it is found only in "100%", run
    // 4.
    wild.dutSerialPart = QStringLiteral("%");
    QTest::newRow("a % is a character, not a pattern") << wild << QList<int>{4};
    RunFilter range;
    // From day 1 at 00:00 to day 3 at 00:00. Runs 1 and 2 start at 08:00 inside that span; run 3
    // starts eight hours after its end.
    range.fromUtc = day.addDays(1);
    range.toUtc = day.addDays(3);
    QTest::newRow("date range") << range << QList<int>{2, 1};
    RunFilter failed;
    failed.verdict = RunVerdict::Fail;
    QTest::newRow("verdict") << failed << QList<int>{5, 1};
    RunFilter procedure;
    procedure.procedureName = QStringLiteral("other");
    QTest::newRow("procedure") << procedure << QList<int>{4, 2};
    RunFilter host;
    host.hostName = QStringLiteral("line-4");
    QTest::newRow("station") << host << QList<int>{5};
    // Starts from the serial filter, which matches runs 3 and 1; of these only run 3 passed.
    RunFilter both = part;
    both.verdict = RunVerdict::Pass;
    QTest::newRow("serial and verdict") << both << QList<int>{3};
    // Sorted by the store; equals stay newest first.
    RunFilter oldest;
    oldest.ascending = true;
    QTest::newRow("oldest first") << oldest << QList<int>{0, 1, 2, 3, 4, 5};
    RunFilter byVerdict;
    // Fail comes first, then Pass, then Stop. Within a verdict the newer run still leads: 5 before
    // 1, then 4, 3, 0, then 2. Ascending turns round the sort key and not this second order.
    byVerdict.sortBy = RunSortKey::Verdict;
    byVerdict.ascending = true;
    QTest::newRow("by verdict") << byVerdict << QList<int>{5, 1, 4, 3, 0, 2};
    // A copy of the verdict filter with the verdict taken out again, so all runs are listed.
    // Descending is the default: "other" (4, 2) comes before "mixed" (5, 3, 1, 0).
    RunFilter byProcedure = failed;
    byProcedure.verdict.reset();
    byProcedure.sortBy = RunSortKey::Procedure;
    QTest::newRow("by procedure, descending") << byProcedure << QList<int>{4, 2, 5, 3, 1, 0};
  }
  void findRunsFiltersAndPages() {
    QFETCH(RunFilter, filter);
    QFETCH(QList<int>, runs);
    STORE_FILE(file);
    auto store = file.Open();
    const QDateTime day = QDateTime(QDate(2025, 6, 12), QTime(8, 0), Qt::UTC);
    struct Made {
      const char* dut;
      RunVerdict verdict;
      const char* procedure;
      const char* host;
    };
    const Made made[] = {{"X-0", RunVerdict::Pass, "mixed", "line-3"}, {"ab-17", RunVerdict::Fail, "mixed", "line-3"},
                         {"Y-2", RunVerdict::Stop, "other", "line-3"}, {"AB-10", RunVerdict::Pass, "mixed", "line-3"},
                         {"100%", RunVerdict::Pass, "other", "line-3"}, {"Z-5", RunVerdict::Fail, "mixed", "line-4"}};
    std::vector<qint64> ids;
    for (int i = 0; i < 6; ++i) {
      RunOpening o = SampleOpening(QString::fromUtf8(made[i].dut));
      o.procedure.name = QString::fromUtf8(made[i].procedure);
      o.station.hostName = QString::fromUtf8(made[i].host);
      o.startedUtc = day.addDays(i);
      ids.push_back(Begin(*store, o));
      QVERIFY(store->EndRun(ids.back(), {made[i].verdict, o.startedUtc.addSecs(60)}).ok);
    }
    QList<qint64> expected;
    // Turns the run numbers of the data row into the ids this store handed out.
    for (int run : runs) expected << ids[static_cast<std::size_t>(run)];
    StoreStatus status;
    // The count has to cover the whole result, not a page of it.
    QCOMPARE(store->CountRuns(filter, &status), expected.size());
    QVERIFY(status.ok);
    // Two pages of two and the rest: the pages meet without a gap or a repeat.
    QList<qint64> found;
    // The offsets 0, 2 and 4 cover all six runs. For a filter with fewer matches the later pages
    // are past the end and must come back empty, not fail.
    for (int offset = 0; offset < 6; offset += 2)
      for (const RunSummary& run : store->FindRuns(filter, offset, 2, &status)) found << run.id;
    QCOMPARE(found, expected);
    // Without a filter the first entry is the newest run, number 5, whose summary fields are
    // checked one by one.
    const auto first = store->FindRuns(all(), 0, 1, nullptr);
    QCOMPARE(first.front().dutSerial, QStringLiteral("Z-5"));
    QCOMPARE(first.front().model, QStringLiteral("QVT-4104"));
    QCOMPARE(first.front().operatorName, SampleOpening().operatorName);
    QCOMPARE(first.front().verdict, RunVerdict::Fail);
    QCOMPARE(first.front().endedUtc, day.addDays(5).addSecs(60));
  }

  // The line's fields read back; attempts count the PASS and FAIL runs of a
  // serial that were no engineer's; the yield and the statistics' default
  // leave engineers' runs out, and a filter takes first attempts only.
  void lineFieldsAttemptsAndEngineeringRuns() {
    STORE_FILE(file);
    auto store = file.Open();
    const QDateTime day = QDateTime(QDate(2025, 6, 12), QTime(0, 0), Qt::UTC);
    struct Run {
      const char* serial;
      int attempt;
      bool engineering;
      RunVerdict verdict;
    };
    // The stopped second run and the passed third one both carry attempt 2, as a stopped run does
    // not use up an attempt. The engineer's run has attempt 0 and failed, so it would show in the
    // failure count if it were not left out.
    const Run runs[] = {
        {"SN-1", 1, false, RunVerdict::Fail}, {"SN-1", 2, false, RunVerdict::Stop},
        {"SN-1", 2, false, RunVerdict::Pass}, {"SN-1", 0, true, RunVerdict::Fail},
        {"SN-2", 1, false, RunVerdict::Pass},
    };
    qint64 firstId = 0;
    for (int i = 0; i < 5; ++i) {
      RunOpening o = SampleOpening();
      o.dutSerial = QString::fromLatin1(runs[i].serial);
      o.partNumber = QStringLiteral("QVT-100-A");
      o.operatorId = QStringLiteral("1042");
      o.attempt = runs[i].attempt;
      o.engineering = runs[i].engineering;
      o.startedUtc = day.addSecs(3600 * (i + 1));
      const qint64 id = Begin(*store, o);
      if (i == 0) firstId = id;
      // The current tells the runs apart: 0.1 mA in the first run up to 0.5 mA in the fifth.
      QVERIFY(store->AppendRow(id, SampleRow(1, 1, QStringLiteral("PASS"), QStringLiteral("0.%1 mA").arg(i + 1))).ok);
      QVERIFY(store->EndRun(id, {runs[i].verdict, o.startedUtc.addSecs(30)}).ok);
    }
    StoreStatus status;
    const std::optional<StoredRun> first = store->LoadRun(firstId, &status);
    QVERIFY(first);
    QCOMPARE(first->opening.partNumber, QStringLiteral("QVT-100-A"));
    QCOMPARE(first->opening.operatorId, QStringLiteral("1042"));
    QCOMPARE(first->opening.attempt, 1);
    QVERIFY(!first->opening.engineering);
    // The engineer's run is the fourth one. This counts on a fresh store giving out consecutive
    // ids.
    QVERIFY(store->LoadRun(firstId + 3, &status)->opening.engineering);

    // Of the part, or of any part when none is known; each run by its uid.
    const QStringList ofPart = store->AttemptRunUids(QStringLiteral("QVT-100-A"), QStringLiteral("SN-1"), &status);
    QVERIFY(status.ok);
    QCOMPARE(ofPart.size(), 2);
    QVERIFY(ofPart[0] != ofPart[1] && !ofPart[0].isEmpty());
    QCOMPARE(store->AttemptRunUids(QString(), QStringLiteral("SN-1"), &status).size(), 2);
    QVERIFY(store->AttemptRunUids(QStringLiteral("QVT-200"), QStringLiteral("SN-1"), &status).isEmpty());
    QVERIFY(store->AttemptRunUids(QStringLiteral("QVT-100-A"), QStringLiteral("SN-3"), &status).isEmpty());
    const VerdictCounts counts = store->CountVerdicts(day, day.addDays(1), QString(), &status);
    // One failure, SN-1's first run; the engineer's failed run is not counted. The passes are the
    // third run of SN-1 and the one of SN-2.
    QCOMPARE(counts.failed, 1);
    QCOMPARE(counts.passed, 2);
    const std::vector<DeviceAttempt> attempts = store->DeviceAttempts(day, day.addDays(1), QString(), &status);
    // Three attempts: SN-1's first and second and SN-2's first. The entry at index 1 is SN-1's
    // second, the one that passed.
    QCOMPARE(attempts.size(), std::size_t{3});
    QCOMPARE(attempts[1].attempt, 2);
    QVERIFY(attempts[1].passed);

    const QByteArray sha = SampleOpening().procedure.sha256Hex;
    // Five rows of step 1 are stored. The default options leave out the engineer's and give 4; the
    // second flag brings it back for 5; the first flag keeps first attempts only, one of SN-1 and
    // one of SN-2. Empty dates set no limit.
    QCOMPARE(store->MeasuredValues(sha, 1, {}, {}, {}, &status).size(), std::size_t{4});
    QCOMPARE(store->MeasuredValues(sha, 1, {}, {}, {false, true}, &status).size(), std::size_t{5});
    QCOMPARE(store->MeasuredValues(sha, 1, {}, {}, {true, false}, &status).size(), std::size_t{2});
    RunFilter firstOnly;
    firstOnly.firstAttemptsOnly = true;
    // The same two first attempts; the engineer's run has attempt 0 and does not match.
    QCOMPARE(store->CountRuns(firstOnly, &status), 2);
    RunFilter noEngineering;
    noEngineering.withEngineeringRuns = false;
    QCOMPARE(store->FindRuns(noEngineering, 0, 10, &status).size(), std::size_t{4});
    // Unlike the measured values, a default RunFilter does list engineers' runs.
    QCOMPARE(store->CountRuns({}, &status), 5);
  }

  // Four finished runs start at 01:00, 02:00, 03:00 and 04:00 with readings of 0.1 to 0.4 mA, so
  // the counts and the points can be told by hand.
  void verdictCountsAndMeasuredValues() {
    STORE_FILE(file);
    auto store = file.Open();
    const QDateTime day = QDateTime(QDate(2025, 6, 12), QTime(0, 0), Qt::UTC);
    const RunVerdict verdicts[] = {RunVerdict::Pass, RunVerdict::Pass, RunVerdict::Fail, RunVerdict::Stop};
    for (int i = 0; i < 4; ++i) {
      RunOpening o = SampleOpening();
      o.startedUtc = day.addSecs(3600 * (i + 1));
      const qint64 id = Begin(*store, o);
      QVERIFY(store->AppendRow(id, SampleRow(1, 1, QStringLiteral("PASS"), QStringLiteral("0.%1 mA").arg(i + 1))).ok);
      QVERIFY(store->EndRun(id, {verdicts[i], o.startedUtc.addSecs(30)}).ok);
    }
    RunOpening open = SampleOpening();  // still running: not counted
    // 07:00 lies inside the day asked for, so what keeps this run out of the counts is its missing
    // end and not its date.
    open.startedUtc = day.addSecs(7 * 3600);
    Begin(*store, open);
    StoreStatus status;
    const VerdictCounts counts = store->CountVerdicts(day, day.addDays(1), QString(), &status);
    QVERIFY(status.ok);
    // The total covers the stopped run too: 2 passed + 1 failed + 1 stopped.
    QCOMPARE(counts.tested, 4);
    QCOMPARE(counts.passed, 2);
    QCOMPARE(counts.failed, 1);
    QCOMPARE(counts.stopped, 1);
    // The third argument narrows the count to one station; the empty text used above means all of
    // them.
    QCOMPARE(store->CountVerdicts(day, day.addDays(1), QStringLiteral("elsewhere"), nullptr).tested, 0);
    const auto points = store->MeasuredValues(SampleOpening().procedure.sha256Hex, 1, day, day.addDays(1), {}, &status);
    QVERIFY(status.ok);
    // One point for each finished run, whatever its verdict, oldest first. The run still open has
    // no row and so adds none.
    QCOMPARE(points.size(), std::size_t{4});
    QCOMPARE(points[0].value, 0.1);
    QCOMPARE(points[3].value, 0.4);
    QCOMPARE(points[3].unit, QStringLiteral("mA"));
    QCOMPARE(points[0].startedUtc, day.addSecs(3600));
    // The sample rows are all of step 1, so step 2 has no values.
    QVERIFY(store->MeasuredValues(SampleOpening().procedure.sha256Hex, 2, {}, {}, {}, nullptr).empty());
  }

  // Makes a store at schema version 1, fills it and closes it, then lets a plain Open upgrade it
  // in place. The run from before must still load, with what later versions added to it either
  // filled in or worked out on reading.
  void anOlderStoreIsUpgraded() {
    STORE_FILE(file);
    qint64 id = 0;
    {
      auto old = file.Open(1);
      QVERIFY(old);
      id = Begin(*old, SampleOpening());
      QVERIFY(old->AppendRow(id, SampleRow(1)).ok);
    }
    {
      // Proves that the store really was at version 1 before the upgrade. The block closes this
      // connection before the store is opened again.
      PeekConnection peek(file.Where());
      QCOMPARE(peek.Value(QStringLiteral("SELECT version FROM schema_version")).toInt(), 1);
    }
    auto store = file.Open();
    QVERIFY(store);
    PeekConnection peek(file.Where());
    QCOMPARE(peek.Value(QStringLiteral("SELECT version FROM schema_version")).toInt(), LatestSchemaVersion());
    // The sample opening sets no uid, yet the old run has one of 32 characters after the upgrade.
    QCOMPARE(peek.Value(QStringLiteral("SELECT length(uid) FROM run WHERE id = ?"), {id}).toInt(), 32);
    QCOMPARE(peek.Value(QStringLiteral("SELECT verdict FROM result_row WHERE run_id = ?"), {id}).toString(),
             QStringLiteral("PASS"));
    // A row stored before rows carried their values gets them from its texts.
    const std::vector<RunRow> oldRows = store->LoadRun(id, nullptr)->rows;
    QCOMPARE(oldRows.size(), std::size_t{1});
    // The upgrade leaves the new column of the old row NULL. The outcome and readings checked next
    // therefore come from the cell texts at loading: "0.500 mA" gives 0.5 and mA.
    QVERIFY(peek.Value(QStringLiteral("SELECT row_verdict FROM run_row WHERE run_id = ?"), {id}).isNull());
    QCOMPARE(oldRows[0].outcome.verdict, RowVerdict::Pass);
    QCOMPARE(oldRows[0].ReadingOf(kResultMeasured2)->value, std::optional(0.5));
    QCOMPARE(oldRows[0].ReadingOf(kResultMeasured2)->unit, QStringLiteral("mA"));
    QCOMPARE(oldRows[0].ReadingOf(kResultTime)->quantity, Quantity::Time);
    // Two runs begun from the same opening without a uid must still get different ones.
    const qint64 second = Begin(*store, SampleOpening());
    QVERIFY(peek.Value(QStringLiteral("SELECT uid FROM run WHERE id = ?"), {second}).toString() !=
            peek.Value(QStringLiteral("SELECT uid FROM run WHERE id = ?"), {id}).toString());
  }

  // A store upgraded with runs in it, then written on: the serial index
  // finds the runs of before and after, and every search finds exactly the
  // runs reading every run finds, whatever the characters typed.
  void aSerialSearchFindsWhatReadingEveryRunFinds() {
    STORE_FILE(file);
    const SqlBackEnd kind = file.OnServer() ? SqlBackEnd::PostgreSql : SqlBackEnd::Sqlite;
    int made = 0;
    auto add = [&](ResultStore& store, const char* serial) {
      RunOpening o = SampleOpening(QString::fromUtf8(serial));
      // One second more for each run made, across both batches and the fillers, so that the order
      // by start time is never a tie. The last filter of this case relies on these offsets too.
      o.startedUtc = o.startedUtc.addSecs(made++);
      return Begin(store, o);
    };
    {
      // A store of schema version 3, filled and closed, so that the next Open has to upgrade it
      // with runs already in it.
      auto old = file.Open(3);
      QVERIFY(old);
      for (const char* serial : kTrickySerials) add(*old, serial);
    }
    auto store = file.Open();
    QVERIFY(store);
    QVERIFY(store->HasSerialIndex());
    QVERIFY(store->Notice().isEmpty());
    for (const char* serial : kTrickySerials) add(*store, serial);
    // Among many other devices, as on a station: a search of the table is
    // then rare enough for the index to narrow it down.
    for (int n = 0; n < 256; ++n) {
      QString filler = QStringLiteral("~");
      // Writes n in base 8, lowest digit first, with the letters r to y: 0 gives "~rrrr", 9 gives
      // "~ssrr" and 255 gives "~yyur". The 256 serials are all different, and none of the searches
      // in CompareWithScan occurs in them, so they add bulk without adding matches.
      for (int digit = n, i = 0; i < 4; ++i, digit /= 8) filler += QChar(u'r' + digit % 8);
      add(*store, filler.toUtf8().constData());
    }
    PeekConnection peek(file.Where());
    if (!file.OnServer()) {
      // A run sent again updates its one row: the index follows, and matches the runs.
      QVERIFY(peek.Exec(QStringLiteral("INSERT INTO run SELECT * FROM run WHERE id = 1 "
                                       "ON CONFLICT (uid) DO UPDATE SET verdict = 'PASS'")));
      // Run 2 was "qvt-25-0001235". The index has to forget the old serial as well as learn the
      // new one, or the search for "qvt-25-00012" would differ from the scan.
      QVERIFY(peek.Exec(QStringLiteral("UPDATE run SET dut_serial = 'QVT-25-0099999' WHERE id = 2")));
      // An FTS5 command and not a stored row: text inserted into the column named after the table
      // itself is carried out, and the statement fails if the check finds the index damaged.
      QVERIFY(peek.Exec(QStringLiteral("INSERT INTO run_serial (run_serial) VALUES ('integrity-check')")));
    }
    CompareWithScan(*store, peek, kind);
    // A search the index narrows down, together with the other filters.
    RunFilter both;
    both.dutSerialPart = QStringLiteral("25-00");
    both.verdict = RunVerdict::Incomplete;
    // The first batch started at offsets 0 to 13 seconds and the second one begins at 14, so this
    // limit keeps the second batch, its first run included. Of that batch the three serials with
    // "25-00" match, and none of its runs has ended.
    both.fromUtc = SampleOpening().startedUtc.addSecs(int(std::size(kTrickySerials)));
    QCOMPARE(store->CountRuns(both, nullptr), 3);
  }

  // A user that may not add the trigram extension keeps a store that works:
  // every search finds the same, only without the index, and the store says so.
  void aServerWithoutTrigramsStillFindsEveryRun() {
    // Fetched directly and not through STORE_FILE, so that the SQLite row is skipped before a
    // store is set up for it.
    QFETCH_GLOBAL(QString, backEnd);
    if (backEnd != kPostgreSql) QSKIP("a server's extension");
    StoreFile file(backEnd);
    if (!file.OnServer()) QSKIP("no PostgreSQL server programs installed");
    const StoreUrl url = ParseStoreUrl(file.server->url);
    {
      PeekConnection admin(file.server->url);
      // Roles belong to the whole server and not to one database, so this one may be left from an
      // earlier run; CREATE ROLE has no IF NOT EXISTS, hence the block around it.
      QVERIFY(admin.Exec(QStringLiteral(
          "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'qvt_plain') THEN "
          "CREATE ROLE qvt_plain LOGIN PASSWORD 'plain-secret'; END IF; END $$")));
      // The user may create the store's tables, but the next statement takes away the right on the
      // database that adding the extension needs. PUBLIC is named as well, because a role also has
      // whatever PUBLIC has.
      QVERIFY(admin.Exec(QStringLiteral("GRANT USAGE, CREATE ON SCHEMA public TO qvt_plain")));
      QVERIFY(admin.Exec(QStringLiteral("REVOKE CREATE ON DATABASE %1 FROM PUBLIC, qvt_plain").arg(url.database)));
    }
    QTemporaryDir dir;
    QFile passFile(dir.filePath(QStringLiteral("pgpass")));
    QVERIFY(passFile.open(QIODevice::WriteOnly));
    // Keeps the server's own entries and adds one for the new user. Trimming and then adding one
    // line end makes sure the new entry starts on a line of its own.
    passFile.write(FileBytes(file.server->passFile).trimmed() + '\n');
    passFile.write(QStringLiteral("%1:%2:*:qvt_plain:plain-secret\n").arg(url.host).arg(url.port).toUtf8());
    passFile.close();
    // On Unix libpq ignores a password file that group or others can read.
    passFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray goodPassFile = qgetenv("PGPASSFILE");
    // The variable counts for the whole process, so it is changed just for this one Open, during
    // which libpq reads the file. It is put back before the next check, because a failing check
    // leaves the function at once and later cases need the old value.
    qputenv("PGPASSFILE", passFile.fileName().toLocal8Bit());
    const QString plainUrl = QStringLiteral("postgresql://qvt_plain@%1:%2/%3").arg(url.host).arg(url.port).arg(url.database);
    StoreStatus status;
    auto store = PostgreSqlResultStore::Open(ParseStoreUrl(plainUrl), QString(), &status);
    qputenv("PGPASSFILE", goodPassFile);
    QVERIFY2(store, qPrintable(status.message));
    QVERIFY(!store->HasSerialIndex());
    // The notice has to name both the missing extension and the store concerned.
    QVERIFY2(store->Notice().contains(QStringLiteral("pg_trgm")) && store->Notice().contains(store->Location()),
             qPrintable(store->Notice()));
    int made = 0;
    for (const char* serial : kTrickySerials) {
      RunOpening o = SampleOpening(QString::fromUtf8(serial));
      o.startedUtc = o.startedUtc.addSecs(made++);
      Begin(*store, o);
    }
    // Connects as the server's usual user again, with the password file already put back.
    PeekConnection peek(file.server->url);
    CompareWithScan(*store, peek, SqlBackEnd::PostgreSql);
  }

  void storesThisProgramMustNotWriteAreLeftUntouched_data() {
    QTest::addColumn<QString>("setUp");
    // The fault travels as an int, which Qt Test can store and print without the enum being
    // declared to it.
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("newer version") << "UPDATE schema_version SET version = 99" << int(StoreFault::NewerSchema)
                                   << "newer version of this program (store version 99";
    QTest::newRow("another program's database") << "DROP TABLE schema_version" << int(StoreFault::NotAStore)
                                                << "database of another program";
  }
  // Makes a good store, spoils it with one statement, and expects Open to refuse it with the right
  // fault and message while changing nothing in it.
  void storesThisProgramMustNotWriteAreLeftUntouched() {
    QFETCH(QString, setUp);
    QFETCH(int, fault);
    QFETCH(QString, reason);
    STORE_FILE(file);
    QVERIFY(file.Open());
    {
      PeekConnection peek(file.Where());
      QVERIFY(peek.Exec(setUp));
      // Moves the change from the write-ahead log into the main file and empties the log.
      // Otherwise a later open and close could do that move and alter the bytes being compared,
      // although the store wrote nothing.
      if (!file.OnServer()) QVERIFY(peek.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    }
    // What the store looks like: a file's bytes, a server's tables and version.
    auto fingerprint = [&] {
      // The modification time is part of it, so even writing the same bytes again would be
      // noticed.
      if (!file.OnServer()) return FileBytes(file.path) + QFileInfo(file.path).lastModified().toString().toUtf8();
      PeekConnection peek(file.Where());
      QByteArray print;
      for (const QVariant& table : peek.Column(QStringLiteral("SELECT table_name FROM information_schema.tables "
                                                              "WHERE table_schema = 'public' ORDER BY 1")))
        print += table.toString().toUtf8() + ' ';
      // With schema_version dropped this query fails and adds an empty text; the table names alone
      // then show whether Open has created anything.
      return print + peek.Value(QStringLiteral("SELECT max(version) FROM schema_version")).toString().toUtf8();
    };
    const QByteArray before = fingerprint();
    StoreStatus status;
    // The status is passed in, so this expected refusal prints no warning.
    QVERIFY(!file.Open(LatestSchemaVersion(), &status));
    QCOMPARE(int(status.fault), fault);
    QVERIFY2(status.message.contains(file.Shown()) && status.message.contains(reason), qPrintable(status.message));
    QCOMPARE(fingerprint(), before);
  }

 private:
  // The default filter, which finds every run, newest first.
  static RunFilter all() { return {}; }
};

QVT_REGISTER_TEST(TestResultStore);

#include "TestResultStore.moc"
