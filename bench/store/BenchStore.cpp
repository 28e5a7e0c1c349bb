// The result store on this machine's disk.
//
// 1. Writing a row with its durable commit, alternating with a baseline that
//    appends the same amount to a plain file and fsyncs it (the floor any
//    durable write pays): median, 99th percentile and maximum of each, and
//    the median of the paired ratios.
// 2. A store of 10,000 runs x 100 rows: the runs of one DUT serial, one day's
//    yield, what opening the history window needs (open, count, first page),
//    and the size on disk per row.
//
// bench_store [--dir FOLDER] [--rows-timed N] [--runs N] [--repeats N]

#include "store/SqliteResultStore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace qvt;

namespace {

// The template run's rows, the step text, the total row count and the bytes per row all follow
// this number, but the printed labels and the procedure name spell out the hundred.
constexpr int kStepsPerRun = 100;

struct Figures {
  double median;
  double p99;
  double max;
};

// Works on its own copy, so the caller's samples keep their order. There must be at least one
// value, since both the index and back() need an element.
Figures Summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // The index is cut down, not rounded or interpolated: of 21 values, 0.99 * 20 = 19.8 gives index
  // 19, the second slowest, and of 2000 values the median is index 999.
  const auto at = [&](double q) { return values[static_cast<std::size_t>(q * double(values.size() - 1))]; };
  return {at(0.5), at(0.99), values.back()};
}

RunOpening Opening(const QByteArray& stepLines) {
  RunOpening o;
  o.station = {QStringLiteral("bench-station"), QStringLiteral("1.250612")};
  o.instrument = {QStringLiteral("QVT-4104"), QStringLiteral("GEW123456"), QStringLiteral("V3.02")};
  o.procedure.name = QStringLiteral("hundred-steps");
  o.procedure.filePath = QStringLiteral("/procs/hundred-steps_ProDes.txt");
  o.procedure.stepLines = stepLines;
  // Hashed from the same bytes that go into stepLines, so text and digest agree.
  o.procedure.sha256Hex = QCryptographicHash::hash(stepLines, QCryptographicHash::Sha256).toHex();
  o.operatorName = QStringLiteral("operator");
  o.dutSerial = QStringLiteral("SN-000000");
  o.loopsSet = 1;
  o.startedUtc = QDateTime::currentDateTimeUtc();
  return o;
}

// The cells are positional, so their order must stay the one TypedRowFromCells reads. The measured
// text keeps three decimals: record 1 gives 0.101 mA, record 899 gives 0.999 and record 900 starts
// again at 0.100. Records divisible by 7 fail.
RunRow Row(int record, int step) {
  RunRow row;
  row.recordNo = record;
  row.cells = {QStringLiteral("1"), QString::number(step), QStringLiteral("ACW-%1").arg(step),
               QStringLiteral("ACW"), QStringLiteral("50 Hz"), QStringLiteral("1.500 KV"),
               QStringLiteral("2.000 mA"), QStringLiteral("0.000 mA"), QStringLiteral("0.000 mA"),
               QStringLiteral("0.1 S"), QStringLiteral("1.0 S"), QStringLiteral("Off"),
               QStringLiteral("Off"), QStringLiteral("Stop"), QStringLiteral("Off"),
               QStringLiteral("On"), QStringLiteral("1.500 kV"), QStringLiteral("0.%1 mA").arg(100 + record % 900),
               QStringLiteral("1.0 S"), (record % 7) ? QStringLiteral("PASS") : QStringLiteral("FAIL(HI)")};
  return TypedRowFromCells(record, row.cells);
}

QByteArray StepLines() {
  QByteArray lines;
  for (int s = 1; s <= kStepsPerRun; ++s)
    lines += QByteArray::number(s).rightJustified(10, ' ') +
             "      ACW-1        ACW         50      1.500 KV      2.000 mA      0.000 mA\r\n";
  return lines;
}

double Ms(qint64 ns) { return double(ns) / 1e6; }

// Store and baseline take turns within one loop, so a slow spell of the disk tends to fall on
// both. Opening the store and beginning the run stay outside the timing, and an error ends the
// function before any figures are printed.
void BenchRowWrites(const QString& folder, int rows) {
  auto store = SqliteResultStore::Open(folder + QStringLiteral("/writes.sqlite"), nullptr);
  qint64 run = 0;
  store->BeginRun(Opening(StepLines()), &run);
  const int fd = ::open(qPrintable(folder + QStringLiteral("/baseline.bin")), O_WRONLY | O_CREAT | O_APPEND, 0644);
  const QByteArray payload(128, 'x');
  std::vector<double> store_ms, base_ms, ratios;
  QElapsedTimer timer;
  for (int i = 0; i < rows; ++i) {
    timer.start();
    // As the recorder writes a row: the file checked in place first.
    StoreStatus status = store->CheckInPlace();
    // A failed check skips the append and leaves its own message in status. Building the row
    // counts towards the store's time. Record numbers keep rising while steps wrap: i = 100 writes
    // record 101 for step 1.
    if (status.ok) status = store->AppendRow(run, Row(i + 1, i % kStepsPerRun + 1));
    const double s = Ms(timer.nsecsElapsed());
    if (!status.ok) {
      std::fprintf(stderr, "%s\n", qPrintable(status.message));
      return;
    }
    timer.start();
    // The fsync is inside the timed part because without it the write could end in the system's
    // cache and the floor would be too low.
    if (::write(fd, payload.constData(), std::size_t(payload.size())) < 0 || ::fsync(fd) != 0) return;
    const double b = Ms(timer.nsecsElapsed());
    store_ms.push_back(s);
    base_ms.push_back(b);
    // Divided pair by pair, so the median printed later is that of the ratios, not the ratio of
    // the two medians.
    ratios.push_back(s / b);
  }
  ::close(fd);
  const Figures s = Summarise(store_ms);
  const Figures b = Summarise(base_ms);
  const Figures r = Summarise(ratios);
  std::printf("row write, durable (%d rows): median %.3f ms, p99 %.3f ms, max %.3f ms  [target p99 <= 5 ms]\n",
              rows, s.median, s.p99, s.max);
  std::printf("  baseline 128-byte append + fsync: median %.3f ms, p99 %.3f ms, max %.3f ms\n", b.median, b.p99,
              b.max);
  std::printf("  paired ratio store/baseline: median %.2f, p99 %.2f\n", r.median, r.p99);
}

// Prints the failing statement with the driver's error, and the false result stops the caller's ||
// chain at that point.
bool Exec(QSqlQuery& q, const QString& sql) {
  if (q.exec(sql)) return true;
  std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
  return false;
}

// One run of 100 rows through the store, then copied in SQL to `runs` runs
// with their own serials, times, verdicts and measured values.
bool BuildLargeStore(const QString& path, int runs, const QDateTime& firstDay) {
  {
    auto store = SqliteResultStore::Open(path, nullptr);
    qint64 run = 0;
    RunOpening opening = Opening(StepLines());
    // The copies' times are offsets from this start, so a fixed day replaces the current time set
    // by Opening.
    opening.startedUtc = firstDay;
    store->BeginRun(opening, &run);
    for (int r = 1; r <= kStepsPerRun; ++r) store->AppendRow(run, Row(r, r));
    store->EndRun(run, {RunVerdict::Pass, firstDay.addSecs(300)});
  }
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("build"));
  db.setDatabaseName(path);
  db.open();
  {
    // The query has a block of its own so that it is gone before the connection is closed and
    // removed.
    QSqlQuery q(db);
    // Counts i from 1 to runs - 1, which with the template, expected at id 1, makes the full
    // number. Starts lie 864 s apart, so 100 runs fill a day and 10,000 fill 100 days. Serials
    // repeat after 9000 copies. STOP is tested before FAIL, so i = 1261, divisible by both 97 and
    // 13, is a STOP.
    const QString copyRuns = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO run (station_id, instrument_id, procedure_id, procedure_name, procedure_file, "
        "operator_name, dut_serial, mode, loops_set, started_utc, ended_utc, verdict, uid) "
        "SELECT t.station_id, t.instrument_id, t.procedure_id, t.procedure_name, t.procedure_file, "
        "'operator-' || (n.i % 7), printf('SN-%06d', n.i % 9000), t.mode, t.loops_set, "
        "strftime('%Y-%m-%dT%H:%M:%f', t.started_utc, '+' || (n.i * 864) || ' seconds') || 'Z', "
        "strftime('%Y-%m-%dT%H:%M:%f', t.started_utc, '+' || (n.i * 864 + 300) || ' seconds') || 'Z', "
        "CASE WHEN n.i % 97 = 0 THEN 'STOP' WHEN n.i % 13 = 0 THEN 'FAIL' ELSE 'PASS' END, "
        "lower(hex(randomblob(16))) FROM n, run t WHERE t.id = 1")
                                 .arg(runs - 1);
    // Joins the copied runs with the template's 100 rows. The value expression spans 0.100 to
    // 0.999, and the verdict turns to FAIL(HI) above 0.95. The ordering inserts a run's rows
    // together, as recording one run after another would.
    const QString copyRows = QStringLiteral(
        "INSERT INTO run_row (run_id, record_no, loop, step_setting_id, meas1_text, meas1, meas1_unit, "
        "meas2_text, meas2, meas2_unit, meas_time_text, meas_time, verdict) "
        "SELECT r.id, t.record_no, t.loop, t.step_setting_id, t.meas1_text, t.meas1, t.meas1_unit, "
        "printf('%.3f mA', v.x), v.x, t.meas2_unit, t.meas_time_text, t.meas_time, "
        "CASE WHEN v.x > 0.95 THEN 'FAIL(HI)' ELSE 'PASS' END "
        "FROM run r, run_row t, (SELECT 0.1 + (abs(random()) % 900) / 1000.0 AS x) v "
        "WHERE r.id > 1 AND t.run_id = 1 ORDER BY r.id, t.record_no");
    // The order matters: synchronous cannot be changed inside a transaction, copyRows needs the
    // runs from copyRuns, and the checkpoint needs the commit behind it to move the log into the
    // main file. ANALYZE comes last, so the planner's statistics describe the full store.
    if (!Exec(q, QStringLiteral("PRAGMA synchronous=OFF")) || !Exec(q, QStringLiteral("BEGIN")) ||
        !Exec(q, copyRuns) || !Exec(q, copyRows) || !Exec(q, QStringLiteral("COMMIT")) ||
        !Exec(q, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) || !Exec(q, QStringLiteral("ANALYZE")))
      return false;
  }
  db.close();
  // Qt wants no handle left on a connection when it is removed, so the local one is emptied first.
  db = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("build"));
  return true;
}

// Times the call alone and keeps the first, possibly cold, repetition among the samples. Needs
// repeats of at least 1, as Summarise does.
template <typename F>
Figures Time(int repeats, F&& work) {
  std::vector<double> ms;
  QElapsedTimer timer;
  for (int i = 0; i < repeats; ++i) {
    timer.start();
    work();
    ms.push_back(Ms(timer.nsecsElapsed()));
  }
  return Summarise(ms);
}

// The target is printed as text for the reader; no figure is compared with it.
void Print(const char* what, const Figures& f, const char* target) {
  std::printf("%-48s median %8.3f ms, p99 %8.3f ms, max %8.3f ms  [target %s]\n", what, f.median, f.p99, f.max,
              target);
}

void BenchLargeStore(const QString& folder, int runs, int repeats) {
  const QString path = folder + QStringLiteral("/million.sqlite");
  const QDateTime firstDay(QDate(2025, 1, 1), QTime(6, 0), Qt::UTC);
  QElapsedTimer built;
  built.start();
  if (!BuildLargeStore(path, runs, firstDay)) return;
  const qint64 rows = qint64(runs) * kStepsPerRun;
  // The log is added because pages may still sit there; QFileInfo gives size 0 when that file does
  // not exist.
  const qint64 bytes = QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
  std::printf("store of %d runs x %d rows built in %.1f s\n", runs, kStepsPerRun, double(built.elapsed()) / 1000);
  std::printf("%-48s %lld bytes, %.1f bytes per row  [target <= 200]\n", "size on disk", static_cast<long long>(bytes),
              double(bytes) / double(rows));

  // Collects a number from the timed calls and is printed at the end, so their results are used.
  std::size_t sink = 0;
  // What the window does when it opens: open the store, count, first page.
  Print("open + count + first page of 100 (history)", Time(repeats, [&] {
          // Opened inside the lambda so that each repetition pays for opening; the measurements
          // below share one open store.
          auto store = SqliteResultStore::Open(path, nullptr);
          sink += std::size_t(store->CountRuns({}, nullptr));
          sink += store->FindRuns({}, 0, 100, nullptr).size();
        }), "<= 300 ms");
  auto store = SqliteResultStore::Open(path, nullptr);
  RunFilter serial;
  // With the default 10,000 runs this is the serial of copy 4711 alone, as the next one to carry
  // it would be 13711.
  serial.dutSerialPart = QStringLiteral("SN-004711");
  Print("runs of one DUT serial (count + page)", Time(repeats, [&] {
          sink += std::size_t(store->CountRuns(serial, nullptr));
          sink += store->FindRuns(serial, 0, 100, nullptr).size();
        }), "<= 20 ms");
  // Day 40 begins with copy 4000 (40 * 86400 / 864), so the window holds about 100 runs and a
  // store of fewer runs leaves it empty.
  const QDateTime day = firstDay.addDays(40);
  Print("one day's yield (CountVerdicts)", Time(repeats, [&] {
          sink += std::size_t(store->CountVerdicts(day, day.addDays(1), QStringLiteral("bench-station"), nullptr).tested);
        }), "<= 50 ms");
  Print("a run opened into its 100 rows (LoadRun)", Time(repeats, [&] {
          // The result is used without a check, so the run in the middle must exist: runs has to
          // be at least 2, as 1 / 2 would ask for id 0.
          sink += store->LoadRun(runs / 2, nullptr)->rows.size();
        }), "-");
  std::printf("(checksum %zu)\n", sink);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  // Takes the argument after the name; a name that is missing or stands last gives the fallback.
  auto option = [&](const char* name, const QString& fallback) {
    const qsizetype at = args.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
  };
  // Created under the chosen folder, so that folder's disk is the one measured, and deleted with
  // its databases when main returns.
  QTemporaryDir temporary(option("--dir", QStringLiteral(".")) + QStringLiteral("/bench-store-XXXXXX"));
  if (!temporary.isValid()) return 1;
  BenchRowWrites(temporary.path(), option("--rows-timed", QStringLiteral("2000")).toInt());
  BenchLargeStore(temporary.path(), option("--runs", QStringLiteral("10000")).toInt(),
                  option("--repeats", QStringLiteral("21")).toInt());
  return 0;
}
