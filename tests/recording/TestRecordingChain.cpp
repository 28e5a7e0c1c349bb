// The station's journal chain as both programs build it: the order in which
// its followers hear of a row, an address that must not be used, the count
// of rows waiting for the server, and an end that never waits on the server.

#include "StoreFixture.h"
#include "TestServer.h"
#include "recording/RecordingChain.h"
#include "store/OpenResultStore.h"
#include "store/SqliteResultStore.h"
#include "support/ScriptedDialogs.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

using namespace qvt;
using namespace qvt::test;

namespace {

[[maybe_unused]] void Spin(int ms) {
  const QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
}

// A follower after the store: what the store file holds when it is told.
class StoreWatcher final : public RunJournal {
 public:
  explicit StoreWatcher(QString path) : path_(std::move(path)) {}
  void RunStarted(const RunOpening&) override { runsSeen << Runs(); }
  void RowFinished(const RunRow&) override { rowsSeen << Rows(); }
  void RunEnded(const RunClosing&) override {}
  QList<int> runsSeen;
  QList<int> rowsSeen;

 private:
  int Runs() const { return PeekConnection(path_).Value(QStringLiteral("SELECT count(*) FROM run")).toInt(); }
  int Rows() const { return PeekConnection(path_).Value(QStringLiteral("SELECT count(*) FROM run_row")).toInt(); }
  QString path_;
};

[[maybe_unused]] int WaitingInFile(const QString& path) {
  auto store = SqliteResultStore::Open(path, nullptr);
  return store ? store->WaitingRows(nullptr) : -1;
}

// Every process of the server (the postmaster and its backends).
[[maybe_unused]] QList<pid_t> ServerProcesses(const QString& folder) {
  QFile pidFile(folder + QStringLiteral("/data/postmaster.pid"));
  if (!pidFile.open(QIODevice::ReadOnly)) return {};
  const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toInt());
  QList<pid_t> pids{postmaster};
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 1 && fields[1].toInt() == postmaster) pids << pid_t(entry.toInt());
  }
  return pids;
}

}  // namespace

class TestRecordingChain : public QObject {
  Q_OBJECT
 private:
  std::optional<TestServer> server_;

 private slots:
  void init() {
    server_ = TestServer::Find();
  }

  // The store first, the rest after: a follower is told of a row only when
  // another connection can read it from the file.
  void aRowIsOnRecordBeforeAnyFollowerHearsOfIt() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qvt-results.sqlite"));
    ScriptedDialogs dialogs;
    RecordingChain chain(QStringLiteral("sqlite:") + path, dir.path(), dialogs, QStringLiteral("Warning"));
    QVERIFY(chain.Refusal().isEmpty());
    StoreWatcher watcher(path);
    chain.AddSink(&watcher);
    chain.RunStarted(SampleOpening());
    for (int record = 1; record <= 3; ++record) chain.RowFinished(SampleRow(record));
    chain.RunEnded({RunVerdict::Pass, QDateTime::currentDateTimeUtc()});
    QCOMPARE(watcher.runsSeen, QList<int>{1});
    QCOMPARE(watcher.rowsSeen, (QList<int>{1, 2, 3}));
    QVERIFY(dialogs.shown.empty());
  }

  void nothingChosenRecordsNothing() {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    RecordingChain chain(QString(), dir.path(), dialogs, QStringLiteral("Warning"));
    QVERIFY(!chain.Records());
    QVERIFY(!chain.Forwarder());
    struct Counter final : RunJournal {
      void RunStarted(const RunOpening&) override { ++calls; }
      void RowFinished(const RunRow&) override { ++calls; }
      void RunEnded(const RunClosing&) override { ++calls; }
      int calls = 0;
    } counter;
    chain.AddSink(&counter);
    chain.RunStarted(SampleOpening());
    chain.RowFinished(SampleRow(1));
    chain.RunEnded({RunVerdict::Pass, QDateTime::currentDateTimeUtc()});
    QCOMPARE(counter.calls, 3);
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
  }

  // Refused as chosen, before anything connects: no forwarder, no file, and
  // the message names the server but never the password.
  void anAddressWithAPasswordIsRefused_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown");
    QTest::newRow("in the user part") << "postgresql://qvt:s3cret@db.plant:5433/results"
                                      << "postgresql://qvt@db.plant:5433/results";
    QTest::newRow("as an option") << "postgresql://qvt@db.plant:5433/results?password=s3cret"
                                  << "postgresql://qvt@db.plant:5433/results";
    QTest::newRow("with TLS options") << "postgresql://op:s3cret@10.0.0.7/qvt?sslmode=verify-full"
                                      << "postgresql://op@10.0.0.7/qvt";
  }
  void anAddressWithAPasswordIsRefused() {
    QFETCH(QString, url);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    RecordingChain chain(url, dir.path(), dialogs, QStringLiteral("Warning"));
    QVERIFY2(chain.Refusal().contains(shown) && chain.Refusal().contains(QStringLiteral("holds a password")),
             qPrintable(chain.Refusal()));
    QVERIFY(!chain.Refusal().contains(QStringLiteral("s3cret")));
    QVERIFY(!chain.Forwarder());
    QVERIFY(!chain.Stores().HasServer());
    // Still on record in the station's own file.
    chain.RunStarted(SampleOpening());
    chain.RowFinished(SampleRow(1));
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.sqlite")}, QDir::Files),
             QStringList{QStringLiteral("qvt-results.sqlite")});
  }

  // The status bar's count is told of every row as it is queued, during an
  // outage too, and of every batch sent.
  void theWaitingCountFollowsEveryRow() {
    if (!server_) QSKIP("no PostgreSQL server programs installed");
    QVERIFY(server_->Reset());
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    auto chain = std::make_unique<RecordingChain>(server_->url, dir.path(), dialogs, QStringLiteral("Warning"));
    QList<int> told;
    QObject::connect(chain->Forwarder(), &StoreForwarder::waitingRowsChanged, [&told](int rows) { told << rows; });
    QVERIFY(server_->Pause());
    chain->StartForwarding();
    chain->RunStarted(SampleOpening());
    for (int record = 1; record <= 4; ++record) {
      chain->RowFinished(SampleRow(record));
      QTRY_COMPARE_WITH_TIMEOUT(chain->Forwarder()->WaitingRows(), record, 2000);
    }
    QCOMPARE(told, (QList<int>{1, 2, 3, 4}));
    QVERIFY(server_->Resume());
    QCOMPARE(chain->Forwarder()->WaitUntilSent(20000), 0);
    QCOMPARE(told.last(), 0);
    QCOMPARE(chain->Forwarder()->SentRows(), 4);
  }

  // A device failed at one station has had that attempt at every station of
  // the server; each run counted once, whether only the station's own file
  // or the server too holds it. Engineers' runs, stopped runs and other
  // parts do not count; a run that recorded no part may have been of any.
  void attemptsAreCountedOverEveryStation() {
    if (!server_) QSKIP("no PostgreSQL server programs installed");
    QVERIFY(server_->Reset());
    QTemporaryDir a;
    QTemporaryDir b;
    ScriptedDialogs dialogs;
    RecordingChain stationA(server_->url, a.path(), dialogs, QStringLiteral("Warning"));
    RecordingChain stationB(server_->url, b.path(), dialogs, QStringLiteral("Warning"));
    stationA.StartForwarding();
    stationB.StartForwarding();
    auto test = [](RecordingChain& chain, const char* station, const char* part, RunVerdict verdict,
                   bool engineering = false) {
      RunOpening opening = SampleOpening(QStringLiteral("SN-7"));
      opening.station.hostName = QString::fromLatin1(station);
      opening.partNumber = QString::fromLatin1(part);
      opening.engineering = engineering;
      chain.RunStarted(opening);
      chain.RowFinished(SampleRow(1));
      chain.RunEnded({verdict, opening.startedUtc.addSecs(5)});
    };
    auto soFar = [](RecordingChain& chain, const char* part) {
      StoreStatus status;
      const int runs = chain.Attempts().RunsSoFar(QString::fromLatin1(part), QStringLiteral("SN-7"), &status);
      return status.ok ? runs : -1;
    };

    test(stationA, "line-3", "P-1", RunVerdict::Fail);
    QCOMPARE(stationA.Forwarder()->WaitUntilSent(20000), 0);
    QCOMPARE(soFar(stationB, "P-1"), 1);
    test(stationB, "line-4", "P-1", RunVerdict::Fail);
    QCOMPARE(soFar(stationB, "P-1"), 2);
    QCOMPARE(stationB.Forwarder()->WaitUntilSent(20000), 0);
    QCOMPARE(soFar(stationB, "P-1"), 2);
    QCOMPARE(soFar(stationA, "P-1"), 2);

    test(stationA, "line-3", "P-2", RunVerdict::Pass);
    test(stationA, "line-3", "P-1", RunVerdict::Fail, /*engineering=*/true);
    test(stationA, "line-3", "P-1", RunVerdict::Stop);
    test(stationA, "line-3", "", RunVerdict::Fail);
    QCOMPARE(stationA.Forwarder()->WaitUntilSent(20000), 0);
    struct Case {
      const char* part;
      int runs;
    };
    for (const Case& c : {Case{"P-1", 3}, Case{"P-2", 2}, Case{"P-3", 1}, Case{"", 4}})
      QVERIFY2(soFar(stationB, c.part) == c.runs, c.part);

    // A server that cannot be read is said, with the station's own count.
    QVERIFY(server_->Pause());
    StoreStatus status;
    QCOMPARE(stationB.Attempts().RunsSoFar(QStringLiteral("P-1"), QStringLiteral("SN-7"), &status), 1);
    QVERIFY(!status.ok);
    QVERIFY2(status.message.contains(ParseStoreUrl(server_->url).Display()), qPrintable(status.message));
    QVERIFY(server_->Resume());
  }

  // The end of the program never waits on the server: a table locked by
  // another session, or a server that stopped answering in the middle of a
  // call. The rows in flight stay queued and go at the next start.
  void theEndDoesNotWaitOnAServerThatDoesNotAnswer_data() {
    QTest::addColumn<bool>("stopServer");
    QTest::newRow("a table locked elsewhere") << false;
    QTest::newRow("the server stopped (SIGSTOP)") << true;
  }
  void theEndDoesNotWaitOnAServerThatDoesNotAnswer() {
#ifdef Q_OS_WIN
    QSKIP("the suite's own PostgreSQL server runs on Linux only");
#else
    QFETCH(bool, stopServer);
    if (!server_) QSKIP("no PostgreSQL server programs installed");
    QVERIFY(server_->Reset());
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    const QString local = dir.filePath(QStringLiteral("qvt-results.sqlite"));
    auto chain = std::make_unique<RecordingChain>(server_->url, dir.path(), dialogs, QStringLiteral("Warning"));
    chain->StartForwarding();
    chain->RunStarted(SampleOpening());
    chain->RowFinished(SampleRow(1));
    QCOMPARE(chain->Forwarder()->WaitUntilSent(20000), 0);

    PeekConnection locker(server_->url);
    QList<pid_t> stopped;
    if (stopServer) {
      stopped = ServerProcesses(server_->folder);
      QVERIFY(stopped.size() > 1);
      for (pid_t pid : stopped) ::kill(pid, SIGSTOP);
    } else {
      QVERIFY(locker.Exec(QStringLiteral("BEGIN")));
      QVERIFY(locker.Exec(QStringLiteral("LOCK TABLE run_row IN ACCESS EXCLUSIVE MODE")));
    }
    for (int record = 2; record <= 5; ++record) chain->RowFinished(SampleRow(record));
    Spin(500);  // the forwarder is inside its call now
    QElapsedTimer ending;
    ending.start();
    chain.reset();
    const qint64 endedAfterMs = ending.elapsed();
    for (pid_t pid : stopped) ::kill(pid, SIGCONT);
    if (!stopServer) locker.Exec(QStringLiteral("ROLLBACK"));
    QVERIFY2(endedAfterMs < 2000, qPrintable(QString::number(endedAfterMs)));
    QCOMPARE(WaitingInFile(local), 4);

    // The next start sends them, each once.
    RecordingChain next(server_->url, dir.path(), dialogs, QStringLiteral("Warning"));
    next.StartForwarding();
    QCOMPARE(next.Forwarder()->WaitUntilSent(30000), 0);
    PeekConnection after(server_->url);
    QCOMPARE(after.Value(QStringLiteral("SELECT count(*) FROM run_row")).toInt(), 5);
    QCOMPARE(after.Value(QStringLiteral("SELECT count(DISTINCT record_no) FROM run_row")).toInt(), 5);
#endif
  }
};

QTEST_GUILESS_MAIN(TestRecordingChain)
#include "TestRecordingChain.moc"
