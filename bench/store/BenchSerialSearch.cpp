// Finding a DUT's runs by serial in a store of 1,000,000 runs x 5 rows, on
// SQLite and on a PostgreSQL server of the bench's own: what the history
// does for a typed serial (count the runs, read the first page of 100), for
// an exact serial, a prefix and a part from the middle. Paired with the
// query the store made before the serial index (every run read), the two
// alternating, on the same store: medians, the median ratio and its spread.
// Both must find the same runs.
//
// bench_serial_search [--runs N] [--repeats N] [--dir FOLDER] [--server URL | --no-server]

#include "BenchServer.h"
#include "store/PostgreSqlResultStore.h"
#include "store/SqlDialect.h"
#include "store/SqliteResultStore.h"
#include "store/StoreUrl.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qvt;

namespace {

constexpr int kRowsPerRun = 5;
constexpr int kDevices = 600000;  // most devices tested once, some twice

struct Search {
  const char* what;
  // The text typed into the search. Among device numbers 0000000 to 0599999 the exact serial fits
  // one, the prefix fits the hundred from 0123400 to 0123499, and 12345 fits sixteen: 0123450 to
  // 0123459, and 0012345, 0112345 and so on up to 0512345.
  QString part;
};

// The device number 123457, as the bench's serials spell it.
const Search kSearches[] = {{"exact serial", QStringLiteral("QVT-25-0123457")},
                            {"prefix", QStringLiteral("QVT-25-01234")},
                            {"part from the middle", QStringLiteral("12345")}};

RunOpening Opening() {
  RunOpening o;
  o.station = {QStringLiteral("bench-station"), QStringLiteral("1.250612")};
  o.instrument = {QStringLiteral("QVT-4104"), QStringLiteral("GEW123456"), QStringLiteral("V3.02")};
  o.procedure.name = QStringLiteral("five-steps");
  o.procedure.filePath = QStringLiteral("/procs/five-steps_ProDes.txt");
  o.procedure.stepLines = "         1      ACW-1        ACW         50      1.500 KV      2.000 mA      0.000 mA\r\n";
  o.procedure.sha256Hex = QCryptographicHash::hash(o.procedure.stepLines, QCryptographicHash::Sha256).toHex();
  o.operatorName = QStringLiteral("operator");
  // The serial of run 1 by the rule that Fill continues in SQL: run number * 7919 % 600000. As
  // 7919 shares no factor with 600000, all device numbers come up once before one repeats. Run 1
  // is 0007919, run 100 is 0191900 and run 600001 is 0007919 again.
  o.dutSerial = QStringLiteral("QVT-25-%1").arg(7919 % kDevices, 7, 10, QLatin1Char('0'));
  o.loopsSet = 1;
  // A fixed start, from which the copies are spaced 30 seconds apart.
  o.startedUtc = QDateTime(QDate(2025, 1, 1), QTime(6, 0), Qt::UTC);
  return o;
}

RunRow Row(int record) {
  RunRow row;
  row.recordNo = record;
  row.cells = {QStringLiteral("1"), QString::number(record), QStringLiteral("ACW-%1").arg(record),
               QStringLiteral("ACW"), QStringLiteral("50 Hz"), QStringLiteral("1.500 KV"),
               QStringLiteral("2.000 mA"), QStringLiteral("0.000 mA"), QStringLiteral("0.000 mA"),
               QStringLiteral("0.1 S"), QStringLiteral("1.0 S"), QStringLiteral("Off"),
               QStringLiteral("Off"), QStringLiteral("Stop"), QStringLiteral("Off"),
               QStringLiteral("On"), QStringLiteral("1.500 kV"), QStringLiteral("0.%1 mA").arg(100 + record),
               QStringLiteral("1.0 S"), QStringLiteral("PASS")};
  return row;
}

bool Exec(QSqlQuery& q, const QString& sql) {
  if (q.exec(sql)) return true;
  // The filling statements are long, so only their first 120 characters are printed with the
  // error.
  std::fprintf(stderr, "%s: %s\n", qPrintable(sql.left(120)), qPrintable(q.lastError().text()));
  return false;
}

// One run of five rows through the store (the template: its settings, its
// station), then copied in SQL into `runs` runs with their own serials and
// times: the rows go in as a block, not one durable write each.
bool Fill(ResultStore& store, QSqlDatabase db, SqlBackEnd backEnd, int runs) {
  qint64 run = 0;
  // The SQL below takes the template to be run id 1 and gives rows to every run with a higher id,
  // so this must be the first run of a new store.
  if (!store.BeginRun(Opening(), &run).ok) return false;
  for (int r = 1; r <= kRowsPerRun; ++r) store.AppendRow(run, Row(r));
  // Ended before the copying, because the copies take their verdict from the template.
  store.EndRun(run, {RunVerdict::Pass, Opening().startedUtc.addSecs(60)});
  // The order must match the SELECT lists of both back ends below, which fill these columns by
  // position. The uid comes last and is generated for each copy, since the template's own would
  // repeat.
  const QString columns = QStringLiteral(
      "station_id, instrument_id, procedure_id, procedure_name, procedure_file, operator_name, dut_serial, "
      "mode, loops_set, started_utc, ended_utc, verdict, uid");
  // Used twice in each row insert: as it stands for the target columns, and with "t." put before
  // each name for the source. The replacement relies on the names being separated by exactly a
  // comma and one space.
  const QString rowColumns = QStringLiteral(
      "loop, step_setting_id, meas1_text, meas1, meas1_unit, meas2_text, meas2, meas2_unit, meas_time_text, "
      "meas_time, verdict");
  QStringList sql;
  if (backEnd == SqlBackEnd::Sqlite) {
    // SQLite does not accept a change of synchronous inside a transaction, so it comes before
    // BEGIN. It affects this connection only. After the COMMIT the checkpoint moves the
    // write-ahead log into the database file, so the searches don't read through a huge log, and
    // ANALYZE gives the planner its statistics. Run 2 gets serial QVT-25-0015838 and starts at
    // 06:01:00.
    sql << QStringLiteral("PRAGMA synchronous=OFF") << QStringLiteral("BEGIN")
        << QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                          "INSERT INTO run (%2) SELECT t.station_id, t.instrument_id, t.procedure_id, "
                          "t.procedure_name, t.procedure_file, t.operator_name, "
                          "printf('QVT-25-%07d', (n.i * 7919) % %3), t.mode, t.loops_set, "
                          "strftime('%Y-%m-%dT%H:%M:%f', t.started_utc, '+' || (n.i * 30) || ' seconds') || 'Z', "
                          "strftime('%Y-%m-%dT%H:%M:%f', t.started_utc, '+' || (n.i * 30 + 20) || ' seconds') || 'Z', "
                          "t.verdict, lower(hex(randomblob(16))) FROM n, run t WHERE t.id = 1")
               .arg(runs)
               .arg(columns)
               .arg(kDevices)
        << QStringLiteral("INSERT INTO run_row (run_id, record_no, %1) SELECT r.id, t.record_no, t.%2 FROM run r, "
                          "run_row t WHERE r.id > 1 AND t.run_id = 1 ORDER BY r.id, t.record_no")
               .arg(rowColumns, QString(rowColumns).replace(QStringLiteral(", "), QStringLiteral(", t.")))
        << QStringLiteral("COMMIT") << QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)") << QStringLiteral("ANALYZE");
  } else {
    // The series is bigint because the product outgrows 32 bits: 1,000,000 * 7919 is
    // 7,919,000,000. There is no BEGIN here, as PostgreSQL refuses VACUUM inside a transaction;
    // each statement commits by itself. arg() fills the lowest marker first, so the arguments
    // stand in another order than in the SQLite branch.
    sql << QStringLiteral("INSERT INTO run (%1) SELECT t.station_id, t.instrument_id, t.procedure_id, "
                          "t.procedure_name, t.procedure_file, t.operator_name, "
                          "'QVT-25-' || lpad(((n.i * 7919) % %2)::text, 7, '0'), t.mode, t.loops_set, "
                          "t.started_utc + n.i * interval '30 seconds', t.started_utc + n.i * interval '50 seconds', "
                          "t.verdict, md5(n.i::text || random()::text) "
                          "FROM generate_series(2::bigint, %3) n(i), run t WHERE t.id = 1")
               .arg(columns)
               .arg(kDevices)
               .arg(runs)
        << QStringLiteral("INSERT INTO run_row (run_id, record_no, %1) SELECT r.id, t.record_no, t.%2 FROM run r "
                          "JOIN run_row t ON t.run_id = 1 WHERE r.id > 1")
               .arg(rowColumns, QString(rowColumns).replace(QStringLiteral(", "), QStringLiteral(", t.")))
        // What autovacuum does soon after such a load: the statistics, and
        // the index's list of pending entries merged.
        << QStringLiteral("VACUUM ANALYZE run") << QStringLiteral("VACUUM ANALYZE run_row");
  }
  QSqlQuery q(db);
  for (const QString& statement : sql)
    if (!Exec(q, statement)) return false;
  return true;
}

// The query of before, on a connection of its own: every run read.
struct ScanQuery {
  // QSqlDatabase is a handle, so copies of this struct share one connection, and all of them must
  // be gone before main removes it.
  QSqlDatabase db;
  SqlDialect dialect;

  // Asks the same two things as FindThroughStore: the number of matches, then the newest 100.
  // Lowering both sides makes the match ignore case. A failed count gives -1, which cannot pass
  // for "no runs found".
  std::vector<qint64> Find(const QString& part, int* count) {
    const QString contains = dialect.Expand(QStringLiteral("{contains:lower(r.dut_serial),lower(?)}"));
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT count(*) FROM run r WHERE ") + contains);
    query.addBindValue(part);
    *count = query.exec() && query.next() ? query.value(0).toInt() : -1;
    query.finish();
    QSqlQuery page(db);
    page.setForwardOnly(true);
    // Only the id is kept, but the other columns and both joins are part of what a history page
    // costs. The id as second sort key fixes the order of runs with equal start times, so the two
    // lists can be compared one by one.
    page.prepare(QStringLiteral("SELECT r.id, r.started_utc, r.ended_utc, r.dut_serial, r.operator_name, "
                                "r.procedure_name, i.model, s.host_name, r.verdict FROM run r "
                                "JOIN instrument i ON i.id = r.instrument_id "
                                "JOIN station s ON s.id = r.station_id WHERE ") +
                 contains + QStringLiteral(" ORDER BY r.started_utc DESC, r.id DESC LIMIT 100 OFFSET 0"));
    page.addBindValue(part);
    std::vector<qint64> ids;
    if (page.exec())
      while (page.next()) ids.push_back(page.value(0).toLongLong());
    return ids;
  }
};

// The indexed side of the pair: the count and the page from offset 0 with 100 runs, as in
// ScanQuery::Find. Any change to one has to be made in the other, or Measure will compare
// different work.
std::vector<qint64> FindThroughStore(ResultStore& store, const QString& part, int* count) {
  RunFilter filter;
  filter.dutSerialPart = part;
  *count = store.CountRuns(filter, nullptr);
  std::vector<qint64> ids;
  for (const RunSummary& run : store.FindRuns(filter, 0, 100, nullptr)) ids.push_back(run.id);
  return ids;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // With an even number of samples this is the upper of the two middle ones: index 2 of 4. The
  // default 15 repeats give index 7, the true middle.
  return v.empty() ? 0 : v[v.size() / 2];
}

void Measure(const char* backEndName, SqlResultStore& store, ScanQuery scan, int repeats) {
  std::printf("%s: serial index %s\n", backEndName, store.HasSerialIndex() ? "present" : "MISSING");
  constexpr std::size_t kCases = std::size(kSearches);
  std::vector<double> indexed[kCases], scanned[kCases];
  bool same[kCases];
  int found[kCases];
  // Starts true and is only ever ANDed, so a single round with different runs marks the whole
  // case.
  std::fill(std::begin(same), std::end(same), true);
  QElapsedTimer timer;
  // Case after case in each round, so every search plans anew as a typed one does.
  for (int round = 0; round < repeats; ++round) {
    for (std::size_t c = 0; c < kCases; ++c) {
      int storeCount = 0;
      int scanCount = 0;
      std::vector<qint64> storeIds, scanIds;
      for (int half = 0; half < 2; ++half) {
        // The second of two equal searches may profit from pages the first one brought into the
        // cache, so the order swaps each round. In round 0 the store goes first; in round 1, half
        // 0 compares true with false and the scan goes first.
        const bool storeFirst = round % 2 == 0;
        timer.start();
        if ((half == 0) == storeFirst) {
          storeIds = FindThroughStore(store, kSearches[c].part, &storeCount);
          indexed[c].push_back(double(timer.nsecsElapsed()) / 1e6);
        } else {
          scanIds = scan.Find(kSearches[c].part, &scanCount);
          scanned[c].push_back(double(timer.nsecsElapsed()) / 1e6);
        }
      }
      // The ids must agree in order as well as in number, and so must the full counts, which can
      // exceed the 100 ids of the page.
      same[c] = same[c] && storeIds == scanIds && storeCount == scanCount;
      found[c] = storeCount;
    }
  }
  for (std::size_t c = 0; c < kCases; ++c) {
    std::vector<double> ratios;
    // Both lists gain one time per round, so index i pairs two searches made right after each
    // other. 2 ms against 200 ms gives 0.01; below 1 the index wins.
    for (std::size_t i = 0; i < indexed[c].size(); ++i) ratios.push_back(indexed[c][i] / scanned[c][i]);
    // Sorted so that the first and last ratio are the spread printed below.
    std::sort(ratios.begin(), ratios.end());
    std::printf("  %-22s (%4d runs) count + first page: median %7.2f ms (%.2f-%.2f) against %7.2f ms before; "
                "ratio %.4f (%.4f-%.4f); %s  [target <= 20 ms]\n",
                kSearches[c].what, found[c], Median(indexed[c]),
                *std::min_element(indexed[c].begin(), indexed[c].end()),
                *std::max_element(indexed[c].begin(), indexed[c].end()), Median(scanned[c]), Median(ratios),
                ratios.front(), ratios.back(), same[c] ? "same runs" : "DIFFERENT RUNS");
  }
}

QSqlDatabase Connection(const QString& name, const QString& driver) {
  return QSqlDatabase::addDatabase(driver, name);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  auto option = [&](const char* name, const QString& fallback) {
    const qsizetype at = args.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
  };
  const int runs = option("--runs", QStringLiteral("1000000")).toInt();
  const int repeats = option("--repeats", QStringLiteral("15")).toInt();
  // The X's are replaced to make a unique name, and the folder is deleted when main returns. --dir
  // puts the store on another disk, which changes what is measured.
  QTemporaryDir dir(option("--dir", QStringLiteral("/tmp")) + QStringLiteral("/qvt-bench-serial-XXXXXX"));
  if (!dir.isValid()) return 1;
  QElapsedTimer built;

  {
    const QString path = dir.filePath(QStringLiteral("runs.sqlite"));
    // Opened before the plain connection, because the store creates the tables that Fill then
    // writes to through db. Both close at the end of this block, ahead of removeDatabase.
    auto store = SqliteResultStore::Open(path, nullptr);
    QSqlDatabase db = Connection(QStringLiteral("bench-sqlite"), QStringLiteral("QSQLITE"));
    db.setDatabaseName(path);
    built.start();
    if (!store || !db.open() || !Fill(*store, db, SqlBackEnd::Sqlite, runs)) return 1;
    std::printf("SQLite store of %d runs x %d rows built in %.1f s\n", runs, kRowsPerRun, double(built.elapsed()) / 1000);
    Measure("SQLite", *store, {db, SqlDialect(SqlBackEnd::Sqlite)}, repeats);
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench-sqlite"));

  // Ends here with success; the SQLite figures are already printed.
  if (args.contains(QLatin1String("--no-server"))) return 0;
  // The server runs as its own user, which must reach its folder.
  QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                        QFileDevice::ReadOther | QFileDevice::ExeOther);
  const QString serverFolder = dir.filePath(QStringLiteral("server"));
  // Without --server the bench starts a server in its temporary folder and stops it again at the
  // end. A server given by URL is left running.
  const bool ownServer = !args.contains(QLatin1String("--server"));
  const QString url = ownServer ? bench::StartOwnServer(serverFolder) : option("--server", QString());
  if (url.isEmpty()) return 1;
  {
    const StoreUrl parsed = ParseStoreUrl(url);
    StoreStatus status;
    auto store = PostgreSqlResultStore::Open(parsed, QString(), &status);
    QSqlDatabase db = Connection(QStringLiteral("bench-server"), QStringLiteral("QPSQL"));
    db.setHostName(parsed.host);
    db.setPort(parsed.port);
    db.setDatabaseName(parsed.database);
    db.setUserName(parsed.user);
    built.start();
    if (!store) std::fprintf(stderr, "%s\n", qPrintable(status.message));
    // A failure here skips the measurement but does not return, so that the bench's own server is
    // still stopped below.
    if (store && db.open() && Fill(*store, db, SqlBackEnd::PostgreSql, runs)) {
      std::printf("PostgreSQL store of %d runs x %d rows built in %.1f s\n", runs, kRowsPerRun,
                  double(built.elapsed()) / 1000);
      Measure("PostgreSQL", *store, {db, SqlDialect(SqlBackEnd::PostgreSql)}, repeats);
    }
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench-server"));
  if (ownServer) bench::StopOwnServer(serverFolder);
  return 0;
}
