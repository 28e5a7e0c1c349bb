// Forwarding a station's rows to a PostgreSQL server on this machine.
//
// 1. Throughput: a backlog of N rows (default 100,000) waiting in a
//    station's store is forwarded; paired with a baseline that inserts the
//    same number of rows straight into a server table in the same batches
//    (the floor any forwarder pays). Rows per second, and the median ratio.
// 2. Delay: rows written through the recorder every 20 ms while the server
//    is up; from the verdict (the recorder is told) to the server's commit.
// 3. Fleet: S station processes, each with its own store and forwarder,
//    writing a row a second for T seconds; every row must arrive once.
//
// bench_forward [--server URL] [--backlog N] [--repeats N] [--delay-rows N]
//               [--fleet S,S,...] [--seconds T]
// Without --server it starts a server of its own (scripts/pg-test-server.sh).

#include "BenchServer.h"
#include "cli/StderrDialogs.h"
#include "store/OpenResultStore.h"
#include "store/PostgreSqlResultStore.h"
#include "store/SqliteResultStore.h"
#include "store/StoreForwarder.h"
#include "store/StoreRecorder.h"
#include "store/StoreUrl.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

using namespace qvt;

namespace {

// All zeros stand for "no samples", which is what Summarise returns for an empty list.
struct Figures {
  double median = 0;
  double p99 = 0;
  double max = 0;
};

// Sorts its own copy and picks by rank, without interpolation: index q * (n - 1), rounded down.
// For 500 delays the median is index 249 and p99 index 494. With the default 3 repeats p99 falls
// on index 1, the same sample as the median, so it only tells something for the delay lists.
Figures Summarise(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const auto at = [&](double q) { return values[static_cast<std::size_t>(q * double(values.size() - 1))]; };
  return {at(0.5), at(0.99), values.back()};
}

// The same run each time but for the host name and the start time. The hash is taken from
// stepLines itself, so the two agree if the step text is changed.
RunOpening Opening(const QString& host) {
  RunOpening o;
  o.station = {host, QStringLiteral("1.250612")};
  o.instrument = {QStringLiteral("QVT-4104"), QStringLiteral("GEW123456"), QStringLiteral("V3.02")};
  o.procedure.name = QStringLiteral("bench");
  o.procedure.filePath = QStringLiteral("/procs/bench_ProDes.txt");
  o.procedure.stepLines = "         1      ACW-1        ACW         50      1.500 KV      2.000 mA      0.000 mA\r\n";
  o.procedure.sha256Hex = QCryptographicHash::hash(o.procedure.stepLines, QCryptographicHash::Sha256).toHex();
  o.operatorName = QStringLiteral("operator");
  o.dutSerial = QStringLiteral("SN-000001");
  o.loopsSet = 1;
  o.startedUtc = QDateTime::currentDateTimeUtc();
  return o;
}

RunRow Row(int record) {
  RunRow row;
  row.recordNo = record;
  row.cells = {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("ACW-1"), QStringLiteral("ACW"),
               QStringLiteral("50 Hz"), QStringLiteral("1.500 KV"), QStringLiteral("2.000 mA"),
               QStringLiteral("0.000 mA"), QStringLiteral("0.000 mA"), QStringLiteral("0.1 S"),
               QStringLiteral("1.0 S"), QStringLiteral("Off"), QStringLiteral("Off"), QStringLiteral("Stop"),
               QStringLiteral("Off"), QStringLiteral("On"), QStringLiteral("1.500 kV"),
               QStringLiteral("0.%1 mA").arg(100 + record % 900), QStringLiteral("1.0 S"), QStringLiteral("PASS")};
  // Only the first measured current differs from row to row: 100 + record % 900 stays between 100
  // and 999, so the text keeps three decimals. Record 1 gives 0.101 mA, record 899 gives 0.999 mA
  // and record 900 starts over at 0.100 mA.
  return TypedRowFromCells(record, row.cells);
}

StoreRecorder::Opener QueuedOpener() {
  return [](const QString& url, StoreStatus* s) { return OpenLocalStore(url, true, s); };
}

// Runs the statements in order on one connection and stops executing at the first failure, since
// ok is tested before each exec. One session matters to the callers: their leading SET
// client_min_messages holds only for the session that issued it.
bool ServerExec(const QString& url, const QStringList& statements) {
  const StoreUrl u = ParseStoreUrl(url);
  bool ok = true;
  {
    // The handle and its queries live in this inner block because Qt wants every copy of a
    // connection gone before removeDatabase is called on its name.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-admin"));
    db.setHostName(u.host);
    db.setPort(u.port);
    db.setDatabaseName(u.database);
    db.setUserName(u.user);
    ok = db.open();
    for (const QString& sql : statements) {
      QSqlQuery q(db);
      if (ok && !q.exec(sql)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
        ok = false;
      }
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench-admin"));
  return ok;
}

// Drops everything in the public schema, whatever put it there, so a database named with --server
// loses its tables. The SET keeps the server from sending a notice about the objects that CASCADE
// takes along.
bool EmptyServer(const QString& url) {
  return ServerExec(url, {QStringLiteral("SET client_min_messages = warning"),
                          QStringLiteral("DROP SCHEMA public CASCADE"), QStringLiteral("CREATE SCHEMA public")});
}

// Returns the first column of the first row, or -1 when connecting or querying fails, so that a
// failure is not mistaken for the 0 of an empty table.
qint64 ServerCount(const QString& url, const QString& sql) {
  const StoreUrl u = ParseStoreUrl(url);
  qint64 count = -1;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-count"));
    db.setHostName(u.host);
    db.setPort(u.port);
    db.setDatabaseName(u.database);
    db.setUserName(u.user);
    QSqlQuery q(db);
    if (db.open() && q.exec(sql) && q.next()) count = q.value(0).toLongLong();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench-count"));
  return count;
}

// A station file with `rows` rows of one run waiting for the server. The
// rows are copied in SQL; writing them durably one by one would take
// minutes and is not what is measured.
bool BuildBacklog(const QString& path, int rows) {
  {
    // The store writes the tables, the run and its first row, and is closed at the end of this
    // block, before the plain connection below opens the same file.
    auto store = SqliteResultStore::Open(path, nullptr);
    if (!store) return false;
    // Must come before BeginRun: the SQL below queues only rows with record_no above 1, so the
    // run's opening and row 1 have to be queued by the store itself.
    store->SetForwardQueue(true);
    qint64 run = 0;
    if (!store->BeginRun(Opening(QStringLiteral("backlog")), &run).ok || !store->AppendRow(run, Row(1)).ok) return false;
  }
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("backlog"));
  db.setDatabaseName(path);
  bool ok = db.open();
  {
    QSqlQuery q(db);
    // One transaction copies row 1 under the numbers 2 to `rows`, then queues the copies in record
    // order. For 100,000 rows that is 99,999 copies beside the original. The small addition to
    // meas2 keeps the values from being all alike. The join takes every row numbered 1, so the
    // file must hold a single run.
    ok = ok && q.exec(QStringLiteral("BEGIN")) &&
         q.exec(QStringLiteral(
             "WITH RECURSIVE n(k) AS (SELECT 2 UNION ALL SELECT k + 1 FROM n WHERE k < %1) "
             "INSERT INTO run_row (run_id, record_no, loop, step_setting_id, meas1_text, meas1, meas1_unit, "
             "meas2_text, meas2, meas2_unit, meas_time_text, meas_time, verdict) "
             "SELECT r.run_id, n.k, r.loop, r.step_setting_id, r.meas1_text, r.meas1, r.meas1_unit, "
             "r.meas2_text, r.meas2 + n.k * 1e-6, r.meas2_unit, r.meas_time_text, r.meas_time, r.verdict "
             "FROM run_row r, n WHERE r.record_no = 1")
                    .arg(rows)) &&
         q.exec(QStringLiteral("INSERT INTO forward_queue (run_id, record_no) SELECT run_id, record_no FROM run_row "
                               "WHERE record_no > 1 ORDER BY record_no")) &&
         q.exec(QStringLiteral("COMMIT"));
    if (!ok) std::fprintf(stderr, "backlog: %s\n", qPrintable(q.lastError().text()));
  }
  db.close();
  // This handle is declared outside the query's block, so it is emptied by hand before the
  // connection is removed.
  db = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("backlog"));
  return ok;
}

// A failed read can also come back with no items, so the status is checked too; otherwise an error
// would end the waiting loops as if all had been sent.
bool QueueEmpty(SqlResultStore& local) {
  StoreStatus status;
  return local.NextForwardItems(1, &status).empty() && status.ok;
}

// Returns the seconds from starting the forwarder to seeing the queue empty, or -1 if the
// preparation failed. The server holds no tables when the clock starts, so connecting and creating
// them count towards the time. The queue is polled every 20 ms, which is also how coarse the
// result is.
double ForwardBacklog(const QString& server, int rows, const QString& folder) {
  const QString path = folder + QStringLiteral("/backlog.sqlite");
  QFile::remove(path);
  // SQLite's write-ahead log belongs to the file it was written for. Each repeat uses the same
  // path, so the old log has to go together with the old file.
  QFile::remove(path + QStringLiteral("-wal"));
  if (!EmptyServer(server) || !BuildBacklog(path, rows)) return -1;
  // A second opening of the file, used only to watch the queue; the forwarder opens its own from
  // the URL.
  auto local = SqliteResultStore::Open(path, nullptr);
  QElapsedTimer timer;
  timer.start();
  StoreForwarder forwarder(QStringLiteral("sqlite:") + path, server);
  forwarder.Start();
  const QDeadlineTimer deadline(300000);
  while (!QueueEmpty(*local) && !deadline.hasExpired()) QThread::msleep(20);
  const double seconds = double(timer.nsecsElapsed()) / 1e9;
  // An empty queue shows only what the station believes it has sent, so the rows are counted on
  // the server as well. After the 300 s limit the shortfall shows up here.
  const qint64 arrived = ServerCount(server, QStringLiteral("SELECT count(*) FROM run_row"));
  if (arrived != rows) std::fprintf(stderr, "backlog: %lld of %d rows arrived\n", arrived, rows);
  return seconds;
}

// The same rows straight into a server table, in the forwarder's batches.
double BaselineInsert(const QString& server, int rows) {
  if (!ServerExec(server, {QStringLiteral("SET client_min_messages = warning"),
                           QStringLiteral("DROP TABLE IF EXISTS baseline_row"),
                           QStringLiteral("CREATE TABLE baseline_row (run_id BIGINT, record_no INTEGER, meas2 DOUBLE "
                                          "PRECISION, meas2_text TEXT, verdict TEXT, PRIMARY KEY (run_id, record_no))")}))
    return -1;
  const StoreUrl u = ParseStoreUrl(server);
  // Stays -1 if the connection cannot be opened, which makes main stop its repeats. The clock
  // starts after opening, so connecting is not part of the baseline.
  double seconds = -1;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("baseline"));
    db.setHostName(u.host);
    db.setPort(u.port);
    db.setDatabaseName(u.database);
    db.setUserName(u.user);
    if (db.open()) {
      QElapsedTimer timer;
      timer.start();
      QSqlQuery insert(db);
      insert.prepare(QStringLiteral("INSERT INTO baseline_row VALUES (?, ?, ?, ?, ?)"));
      // BEGIN and COMMIT need a query object of their own: running them on `insert` would replace
      // its prepared statement.
      QSqlQuery tx(db);
      for (int r = 1; r <= rows; ++r) {
        // Batches of 500 rows, the last one possibly shorter. With 1,200 rows the transactions
        // open at rows 1, 501 and 1001 and are committed at 500, 1000 and 1200.
        if (r % 500 == 1) tx.exec(QStringLiteral("BEGIN"));
        insert.addBindValue(1);
        insert.addBindValue(r);
        insert.addBindValue(0.1 + r * 1e-6);
        insert.addBindValue(QStringLiteral("0.100 mA"));
        insert.addBindValue(QStringLiteral("PASS"));
        insert.exec();
        if (r % 500 == 0 || r == rows) tx.exec(QStringLiteral("COMMIT"));
      }
      seconds = double(timer.nsecsElapsed()) / 1e9;
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("baseline"));
  return seconds;
}

// Rows through the recorder at `intervalMs`; the delay of each from the
// recorder being told to the server having committed it.
std::vector<double> MeasureDelays(const QString& server, const QString& path, const QString& host, int rows,
                                  int intervalMs, bool jitterStart) {
  qvt::cli::StderrDialogs dialogs;
  const QString local = QStringLiteral("sqlite:") + path;
  StoreRecorder recorder(local, dialogs, QStringLiteral("Warning"), QueuedOpener());
  StoreForwarder forwarder(local, server);
  QMutex mutex;
  // Indexed by queue mark, not by row: row r is at r + 1, so 500 rows use the indexes 2 to 501 and
  // index 0 is never used. A zero means that the row has not been handed over yet.
  std::vector<qint64> toldNs(std::size_t(rows) + 2, 0);
  std::vector<double> delays;
  QElapsedTimer clock;
  clock.start();
  qint64 arrivedUpTo = 0;
  // In the forwarder's thread, at the server's commit.
  QObject::connect(&forwarder, &StoreForwarder::forwarded, &forwarder, [&](qint64 lastSeq) {
    // Read before taking the mutex, so that waiting for the main thread does not lengthen the
    // delay.
    const qint64 now = clock.nsecsElapsed();
    const QMutexLocker lock(&mutex);
    // Mark 1 is the run's opening; mark k + 1 is row k.
    for (qint64 seq = arrivedUpTo + 1; seq <= lastSeq && seq <= rows + 1; ++seq)
      if (seq >= 2 && toldNs[std::size_t(seq)] != 0) delays.push_back(double(now - toldNs[std::size_t(seq)]) / 1e6);
    // One signal may cover several marks: if marks up to 1 were done and 4 arrives, rows 1 to 3
    // each get a delay against the same commit time. Keeping the highest mark ensures that no row
    // is counted twice.
    arrivedUpTo = std::max(arrivedUpTo, lastSeq);
  }, Qt::DirectConnection);
  // Set before RunStarted, so the opening's write nudges the forwarder too. The signal handler is
  // likewise connected before Start, so no commit goes unseen.
  recorder.SetAfterWrite([&] { forwarder.Nudge(); });
  forwarder.Start();
  recorder.RunStarted(Opening(host));
  if (jitterStart) {
    // Fleet starts its stations almost together. A random wait of up to one interval, seeded
    // separately in each process, spreads their writes instead of having them all hit the server
    // at the same moment.
    std::mt19937 random(std::random_device{}());
    QThread::msleep(std::uniform_int_distribution<int>(0, intervalMs)(random));
  }
  QElapsedTimer pace;
  pace.start();
  for (int r = 1; r <= rows; ++r) {
    {
      const QMutexLocker lock(&mutex);
      // Stamped before RowFinished, because the forwarder's thread may report the commit before
      // that call has returned. The same mutex guards the read in the handler.
      toldNs[std::size_t(r) + 1] = clock.nsecsElapsed();
    }
    recorder.RowFinished(Row(r));
    // The due time is counted from the start of the pace, not from the previous row, so one slow
    // write does not push back all the later ones. At 20 ms, row 3 is followed by a wait until 60
    // ms. Events are processed meanwhile.
    const qint64 next = qint64(r) * intervalMs;
    while (pace.elapsed() < next) {
      QCoreApplication::processEvents();
      QThread::msleep(1);
    }
  }
  recorder.RunEnded({RunVerdict::Pass, QDateTime::currentDateTimeUtc()});
  // The cast gives null if the recorder has no SQL store, and the wait is then skipped. Otherwise
  // up to 60 s are allowed for the last rows to leave the queue.
  auto* store = dynamic_cast<SqlResultStore*>(recorder.Store());
  const QDeadlineTimer deadline(60000);
  while (store && !QueueEmpty(*store) && !deadline.hasExpired()) QThread::msleep(5);
  // The forwarder's thread may still be in the handler, which appends to delays under this mutex.
  const QMutexLocker lock(&mutex);
  return delays;
}

// The body of one fleet process: a row a second, so `seconds` is also the number of rows. Standard
// output carries a single line, "delays" followed by the milliseconds, which Fleet splits at the
// spaces; printing anything else there would upset it. The exit code is 0 only if every row has a
// delay.
int Station(const QString& server, const QString& path, const QString& host, int seconds) {
  const std::vector<double> delays = MeasureDelays(server, path, host, seconds, 1000, true);
  std::printf("delays");
  for (double d : delays) std::printf(" %.3f", d);
  std::printf("\n");
  return delays.size() == std::size_t(seconds) ? 0 : 1;
}

void Fleet(const QString& self, const QString& server, int stations, int seconds, const QString& folder) {
  EmptyServer(server);
  // The schema once, before the stations come.
  OpenResultStore(server, nullptr);
  std::vector<std::unique_ptr<QProcess>> children;
  QElapsedTimer timer;
  timer.start();
  for (int s = 0; s < stations; ++s) {
    auto child = std::make_unique<QProcess>();
    // Errors of the stations go straight to the bench's own stderr, while standard output stays
    // captured for the delay line.
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The file name carries both the fleet size and the station number, so with --fleet 2,4 the
    // first stations use fleet-2-0 and fleet-4-0 and no station finds an old store.
    child->start(self, {QStringLiteral("--station"), server,
                        folder + QStringLiteral("/fleet-%1-%2.sqlite").arg(stations).arg(s),
                        QStringLiteral("station-%1").arg(s), QString::number(seconds)});
    children.push_back(std::move(child));
  }
  std::vector<double> delays;
  int failed = 0;
  for (auto& child : children) {
    // Allows two minutes beyond the writing time, which leaves room for the 60 s a station may
    // spend emptying its queue: 180 s for a 60 s run.
    child->waitForFinished(seconds * 1000 + 120000);
    if (child->exitCode() != 0) ++failed;
    const QList<QByteArray> words = child->readAllStandardOutput().trimmed().split(' ');
    // Word 0 is the label "delays". A station that printed only the label, or nothing, adds no
    // samples.
    for (qsizetype i = 1; i < words.size(); ++i) delays.push_back(words[i].toDouble());
  }
  const double wall = double(timer.elapsed()) / 1000;
  const qint64 rows = ServerCount(server, QStringLiteral("SELECT count(*) FROM run_row"));
  // Together the two counts tell loss from duplication: fewer distinct rows than stations *
  // seconds means rows are missing, more rows than distinct ones means some arrived twice. For 10
  // stations and 60 s both should be 600.
  const qint64 distinct =
      ServerCount(server, QStringLiteral("SELECT count(*) FROM (SELECT DISTINCT run_id, record_no FROM run_row) d"));
  const Figures f = Summarise(delays);
  std::printf("fleet %3d stations x %d s: %lld rows arrived (%lld distinct, %d expected), %d stations failed; "
              "delay median %.1f ms, p99 %.1f ms, max %.1f ms  [target p99 <= 200 ms]; wall %.1f s\n",
              stations, seconds, rows, distinct, stations * seconds, failed, f.median, f.p99, f.max, wall);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments();
  // Fleet starts this same program with --station and four values, six arguments counting the
  // program's name. It is handled before the options, so a child never starts a server or runs the
  // other parts.
  if (args.size() == 6 && args[1] == QLatin1String("--station"))
    return Station(args[2], args[3], args[4], args[5].toInt());
  // Returns the word after the option's name, or the fallback if the name is absent or is the last
  // word.
  auto option = [&](const char* name, const QString& fallback) {
    const qsizetype at = args.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
  };
  const int backlog = option("--backlog", QStringLiteral("100000")).toInt();
  const int repeats = option("--repeats", QStringLiteral("3")).toInt();
  const int delayRows = option("--delay-rows", QStringLiteral("500")).toInt();
  const int seconds = option("--seconds", QStringLiteral("60")).toInt();
  const QStringList fleets = option("--fleet", QStringLiteral("10")).split(u',', Qt::SkipEmptyParts);
  QTemporaryDir dir(QStringLiteral("/tmp/qvt-bench-forward.XXXXXX"));
  // A QTemporaryDir can be entered by its owner only. The bench's server has its folder inside and
  // runs as its own user, so others need read and enter rights.
  QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                        QFileDevice::ReadOther | QFileDevice::ExeOther);
  QString server = option("--server", QString());
  const bool ownServer = server.isEmpty();
  if (ownServer) server = bench::StartOwnServer(dir.filePath(QStringLiteral("server")));
  if (server.isEmpty()) return 1;

  std::vector<double> forward, base, ratios;
  for (int i = 0; i < repeats; ++i) {
    const double f = ForwardBacklog(server, backlog, dir.path());
    const double b = BaselineInsert(server, backlog);
    // Either function returns -1 on failure. The whole pair is then dropped, so the three lists
    // keep the same length and ratio i belongs to times i.
    if (f <= 0 || b <= 0) break;
    forward.push_back(f);
    base.push_back(b);
    ratios.push_back(f / b);
  }
  const Figures f = Summarise(forward);
  const Figures b = Summarise(base);
  const Figures r = Summarise(ratios);
  std::printf("backlog of %d rows forwarded (%d runs): median %.2f s (%.0f rows/s), max %.2f s  [target <= 30 s]\n",
              backlog, int(forward.size()), f.median, backlog / f.median, f.max);
  // The ratios can be empty if the first pair failed; min_element would then return the end of the
  // list, which must not be read, hence the 0.
  std::printf("  baseline plain batched insert: median %.2f s (%.0f rows/s); paired ratio forward/baseline: "
              "median %.2f, spread %.2f..%.2f\n",
              b.median, backlog / b.median, r.median, ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end()),
              r.max);

  // Clears the last backlog and the baseline table before the delay part starts.
  EmptyServer(server);
  const std::vector<double> delays =
      MeasureDelays(server, dir.filePath(QStringLiteral("delay.sqlite")), QStringLiteral("delay"), delayRows, 20, false);
  const Figures d = Summarise(delays);
  std::printf("delay verdict -> server commit (%d rows, one every 20 ms): median %.2f ms, p99 %.2f ms, max %.2f ms  "
              "[target <= 100 ms]\n",
              int(delays.size()), d.median, d.p99, d.max);

  for (const QString& stations : fleets) Fleet(app.applicationFilePath(), server, stations.toInt(), seconds, dir.path());

  if (ownServer) bench::StopOwnServer(dir.filePath(QStringLiteral("server")));
  return 0;
}
