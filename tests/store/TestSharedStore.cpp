// Stations sharing one PostgreSQL server through their own store files and
// forwarders: several at once, an outage of the server, its faults, and a
// station killed while rows wait.

#include "StoreFixture.h"
#include "TestServer.h"
#include "store/OpenResultStore.h"
#include "store/SqliteResultStore.h"
#include "store/StoreForwarder.h"
#include "store/StoreRecorder.h"
#include "support/MultiTestMain.h"
#include "support/ScriptedDialogs.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

using namespace qvt;
using namespace qvt::test;

namespace {

// These short waits let a case see several failed attempts within a few hundred milliseconds: a
// spin of 300 ms has room for at least two waits at the 100 ms ceiling.
StoreForwarder::Options FastRetries() {
  StoreForwarder::Options options;
  options.firstRetryMs = 20;
  options.maxRetryMs = 100;
  options.pollMs = 200;
  return options;
}

// One station in this process: its recorder writes its file, its forwarder
// sends it on.
struct Station {
  // The order of the members matters, since they are built from top to bottom: the path needs the
  // folder, and the recorder and forwarder both need the path. Destruction runs in reverse, so the
  // folder is deleted only after both of its users are gone.
  QTemporaryDir dir;
  QString local = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("qvt-results.sqlite"));
  ScriptedDialogs dialogs;
  // The recorder is handed the local path only. The server's address goes to the forwarder alone,
  // so recording a row does not depend on reaching the server.
  StoreRecorder recorder{local, dialogs, QStringLiteral("Warning"),
                         [](const QString& url, StoreStatus* s) { return OpenLocalStore(url, true, s); }};
  StoreForwarder forwarder;
  QStringList problems;

  Station(const QString& server, StoreForwarder::Options options = FastRetries()) : forwarder(local, server, options) {
    QObject::connect(&forwarder, &StoreForwarder::problem, [this](const QString& text) { problems << text; });
    // A nudge after a write spares the forwarder from waiting for its next poll.
    recorder.SetAfterWrite([this] { forwarder.Nudge(); });
  }

  // Whether every mark has left the station's file.
  bool Sent() {
    // A missing store or one of another type gives a null pointer here, which counts as not sent.
    // The status is checked as well, so that a failed read with an empty result is not mistaken
    // for an empty queue. One item is enough to prove that something still waits.
    auto* store = dynamic_cast<SqlResultStore*>(recorder.Store());
    StoreStatus status;
    return store && store->NextForwardItems(1, &status).empty() && status.ok;
  }
  // Keeps the event loop turning while it waits, so that queued signals and timers on this thread
  // are still served. The answer comes from a last look at the file, so marks that clear just as
  // the deadline passes still count.
  bool WaitUntilSent(int ms) {
    const QDeadlineTimer deadline(ms);
    while (!Sent() && !deadline.hasExpired()) {
      QCoreApplication::processEvents();
      QThread::msleep(10);
    }
    return Sent();
  }
};

// A plain sleep would hold up events on this thread; this passes the time in 5 ms naps and handles
// events between them.
void Spin(int ms) {
  const QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
}

}  // namespace

class TestSharedStore : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    // Runs before each case and each data row. Find also sets PGPASSFILE again, so a case that
    // stopped early with its own password file in place does not affect the next one.
    server_ = TestServer::Find();
    if (!server_) QSKIP("no PostgreSQL server programs installed");
    QVERIFY(server_->Reset());
  }

  // The database is empty when the children start, and nothing here creates the tables first, so
  // setting up the schema is part of what the stations do side by side.
  void threeStationsWriteAtOnce() {
    constexpr int kRows = 1000;
    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> stations;
    for (int s = 0; s < 3; ++s) {
      auto child = std::make_unique<QProcess>();
      child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
      // All three are started before the first wait below; waiting inside this loop would run them
      // one after another.
      child->start(QStringLiteral(QVT_STATION_CHILD),
                   {dir.filePath(QStringLiteral("station-%1").arg(s)), server_->url, QString::number(kRows),
                    QStringLiteral("station-%1").arg(s), QStringLiteral("forward")});
      stations.push_back(std::move(child));
    }
    for (auto& child : stations) {
      QVERIFY(child->waitForFinished(180000));
      // An exit code means something only after a normal exit, so a crash is ruled out first.
      QCOMPARE(child->exitStatus(), QProcess::NormalExit);
      QCOMPARE(child->exitCode(), 0);
    }
    PeekConnection peek(server_->url);
    QCOMPARE(peek.Value(QStringLiteral("SELECT count(*) FROM run")).toInt(), 3);
    QCOMPARE(peek.Value(QStringLiteral("SELECT count(*) FROM run_row")).toInt(), 3 * kRows);
    // Every station's run holds its rows 1..1000, each once; one setting row
    // serves all three.
    const QVariantList perStation = peek.Column(QStringLiteral(
        "SELECT count(DISTINCT rr.record_no) || ':' || min(rr.record_no) || ':' || max(rr.record_no) "
        "FROM run r JOIN station s ON s.id = r.station_id JOIN run_row rr ON rr.run_id = r.id "
        "GROUP BY s.host_name ORDER BY s.host_name"));
    // The text is distinct count, lowest and highest record number. 1000 distinct numbers between
    // 1 and 1000 leave no gap, and the total of 3000 above leaves no room for duplicates.
    QCOMPARE(perStation, QVariantList(3, QStringLiteral("1000:1:1000")));
    QCOMPARE(peek.Value(QStringLiteral("SELECT count(*) FROM step_setting")).toInt(), 1);
    QCOMPARE(peek.Value(QStringLiteral("SELECT count(*) FROM station")).toInt(), 3);
    // The history on the server: all stations, or one.
    auto store = OpenResultStore(server_->url, nullptr);
    QVERIFY(store);
    QCOMPARE(store->CountRuns({}, nullptr), 3);
    RunFilter one;
    one.hostName = QStringLiteral("station-1");
    const auto runs = store->FindRuns(one, 0, 10, nullptr);
    QCOMPARE(runs.size(), std::size_t{1});
    QCOMPARE(runs.front().verdict, RunVerdict::Pass);
    QCOMPARE(store->LoadRun(runs.front().id, nullptr)->rows.size(), std::size_t(kRows));
    QCOMPARE(dynamic_cast<SqlResultStore&>(*store).HostNames(nullptr),
             QStringList({QStringLiteral("station-0"), QStringLiteral("station-1"), QStringLiteral("station-2")}));
  }

  // Rows 1 to 14 are written with the server up, 15 to 34 while it is stopped and 35 to 50 after
  // it is back. The trigger's log then shows whether they reached the server complete, once each
  // and in order.
  void anOutageOfTheServerLosesNothing() {
    // The schema first, then a log of every row as it arrives.
    QVERIFY(OpenResultStore(server_->url, nullptr));
    PeekConnection peek(server_->url);
    // The serial number records the order of insertion, which run_row alone need not reveal.
    QVERIFY(peek.Exec(QStringLiteral("CREATE TABLE arrival (n BIGSERIAL PRIMARY KEY, record_no INTEGER)")));
    QVERIFY(peek.Exec(QStringLiteral(
        "CREATE FUNCTION log_arrival() RETURNS trigger LANGUAGE plpgsql AS "
        "$$BEGIN INSERT INTO arrival (record_no) VALUES (NEW.record_no); RETURN NEW; END$$")));
    QVERIFY(peek.Exec(QStringLiteral(
        "CREATE TRIGGER arrived AFTER INSERT ON run_row FOR EACH ROW EXECUTE FUNCTION log_arrival()")));
    Station station(server_->url);
    station.forwarder.Start();
    RunOpening opening = SampleOpening();
    // This is 2026-03-01 09:00:00.125 UTC; the odd 125 ms shows below that fractions of a second
    // survive the trip.
    opening.release = {QStringLiteral("e1"), QDateTime::fromMSecsSinceEpoch(1772355600125, QTimeZone::utc())};
    station.recorder.RunStarted(opening);
    bool paused = false;
    bool resumed = false;
    for (int record = 1; record <= 50; ++record) {
      if (record == 15) QVERIFY(paused = server_->Pause());
      if (record == 35) QVERIFY(resumed = server_->Resume());
      station.recorder.RowFinished(SampleRow(record));
      Spin(20);
    }
    station.recorder.RunEnded({RunVerdict::Pass, QDateTime::currentDateTimeUtc()});
    if (paused && !resumed) server_->Resume();
    QVERIFY(station.WaitUntilSent(30000));
    QVERIFY(station.dialogs.shown.empty());  // the run itself never noticed
    // Twenty rows at 20 ms each keep the server away for at least 400 ms, long enough for repeated
    // attempts, yet the outage may be reported only once.
    QCOMPARE(station.problems.size(), 1);
    QVERIFY2(station.problems.front().contains(QStringLiteral("cannot be reached")), qPrintable(station.problems.front()));
    QVariantList inOrder;
    for (int record = 1; record <= 50; ++record) inOrder << record;
    // A new connection, because stopping the server ended the one that peek held.
    PeekConnection after(server_->url);
    // Comparing the whole list catches a lost, doubled or misplaced row in one check.
    QCOMPARE(after.Column(QStringLiteral("SELECT record_no FROM arrival ORDER BY n")), inOrder);
    QCOMPARE(after.Value(QStringLiteral("SELECT count(*) FROM run_row")).toInt(), 50);
    QCOMPARE(after.Value(QStringLiteral("SELECT verdict FROM run")).toString(), QStringLiteral("PASS"));
    QCOMPARE(after.Value(QStringLiteral("SELECT released_by FROM run")).toString(), QStringLiteral("e1"));
    QCOMPARE(after.Value(QStringLiteral("SELECT released_utc FROM run")).toString(),
             QStringLiteral("2026-03-01T09:00:00.125Z"));
    QCOMPARE(station.forwarder.WaitingRows(), 0);
  }

  void aServerFaultIsToldOnceAndTheRunGoesOn_data() {
    QTest::addColumn<bool>("wrongPassword");
    QTest::addColumn<QString>("reason");
    QTest::newRow("wrong password") << true << "the server refused the user name or password";
    QTest::newRow("unreachable host") << false << "the server cannot be reached";
  }
  void aServerFaultIsToldOnceAndTheRunGoesOn() {
    QFETCH(bool, wrongPassword);
    QFETCH(QString, reason);
    const QByteArray goodPassFile = qgetenv("PGPASSFILE");
    QTemporaryDir dir;
    QString url = server_->url;
    if (wrongPassword) {
      QFile wrong(dir.filePath(QStringLiteral("pgpass")));
      QVERIFY(wrong.open(QIODevice::WriteOnly));
      wrong.write(QStringLiteral("127.0.0.1:%1:*:qvt:not-the-password\n").arg(server_->port).toUtf8());
      wrong.close();
      // On Unix, libpq ignores a password file that group or others can read. The fault would then
      // be a missing password instead of a wrong one.
      wrong.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
      qputenv("PGPASSFILE", wrong.fileName().toLocal8Bit());
    } else {
      url = QStringLiteral("postgresql://qvt@127.0.0.1:1/qvt_test");  // nothing listens there
    }
    // Declared outside the block so that it outlives the station whose signal writes to it.
    int waiting = 0;
    {
      Station station(url);
      QObject::connect(&station.forwarder, &StoreForwarder::waitingRowsChanged, [&](int rows) { waiting = rows; });
      station.forwarder.Start();
      station.recorder.RunStarted(SampleOpening());
      for (int record = 1; record <= 10; ++record) {
        station.recorder.RowFinished(SampleRow(record));
        Spin(30);
      }
      Spin(300);  // several more attempts
      // About 600 ms of spinning covers many attempts, and still only one message may appear.
      QCOMPARE(station.problems.size(), 1);
      const QString text = station.problems.front();
      QVERIFY2(text.contains(reason) && text.contains(QStringLiteral("127.0.0.1")) &&
                   text.contains(QStringLiteral("kept in this station's own store")) &&
                   !text.contains(QStringLiteral("not-the-password")),
               qPrintable(text));
      QVERIFY(station.dialogs.shown.empty());
      QCOMPARE(waiting, 10);
      QCOMPARE(station.forwarder.WaitingRows(), 10);
    }
    // Restored only after the block has destroyed the station, so its forwarder no longer needs
    // the altered setting.
    qputenv("PGPASSFILE", goodPassFile);
  }

  // No password file: the prompt is asked once, and the session keeps the
  // answer in memory for the next connection.
  void aPasswordIsAskedOncePerSession() {
    QFile passFile(server_->passFile);
    QVERIFY(passFile.open(QIODevice::ReadOnly));
    // Fields count from 0, so field 4 onwards is the password, and one that contains colons stays
    // whole: "h:1:*:u:a:b" gives "a:b".
    const QString password = QString::fromUtf8(passFile.readAll().trimmed()).section(u':', 4);
    const QByteArray goodPassFile = qgetenv("PGPASSFILE");
    // With no file to read, libpq finds no password there, and the prompt has to supply it.
    qputenv("PGPASSFILE", "/nonexistent/pgpass");
    QStringList asked;
    const PasswordPrompt prompt = [&](const QString& server) -> std::optional<QString> {
      asked << server;
      return password;
    };
    StoreStatus status;
    QVERIFY2(OpenResultStore(server_->url, &status, prompt), qPrintable(status.message));
    QVERIFY2(OpenResultStore(server_->url, &status, prompt), qPrintable(status.message));
    QCOMPARE(asked, QStringList{ParseStoreUrl(server_->url).Display()});
    // The remembered password is filed under the same text that the prompt was shown. Once it is
    // dropped, opening without a prompt must fail, which proves that the second opening above
    // relied on memory.
    sessionpasswords::Forget(asked.front());
    QVERIFY(!OpenResultStore(server_->url, &status));
    QCOMPARE(status.fault, StoreFault::NeedsPassword);
    QVERIFY2(status.message.contains(QStringLiteral("asks for a password")), qPrintable(status.message));
    qputenv("PGPASSFILE", goodPassFile);
  }

  // Killed with rows waiting: the next start sends them; sending a batch
  // again stores it once.
  void rowsOfAKilledStationGoAtTheNextStart() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("station/qvt-results.sqlite"));
    QProcess child;
    child.start(QStringLiteral(QVT_STATION_CHILD), {dir.filePath(QStringLiteral("station")), QStringLiteral("postgresql://qvt@127.0.0.1:1/qvt_test"),
                                                    QStringLiteral("20"), QStringLiteral("killed"), QStringLiteral("hang")});
    QByteArray said;
    // Output can arrive in pieces, so it is gathered until the whole line is there or the child
    // has ended.
    while (!said.contains("written 20\n") && child.state() != QProcess::NotRunning)
      if (child.waitForReadyRead(10000)) said += child.readAllStandardOutput();
    QVERIFY2(said.contains("written 20\n"), said.constData());
    child.kill();
    // The child must be gone before its file is opened here, so that it no longer holds the
    // database.
    QVERIFY(child.waitForFinished());
    std::vector<ForwardItem> items;
    {
      auto local = SqliteResultStore::Open(file, nullptr);
      QVERIFY(local);
      QCOMPARE(local->WaitingRows(nullptr), 20);
      // A copy of the queue is kept from before anything is sent, to be delivered a second time
      // below.
      items = local->NextForwardItems(100, nullptr);
      // One item more than the 20 rows: WaitingRows counts rows, while the queue holds other items
      // too.
      QCOMPARE(items.size(), std::size_t{21});
    }
    {
      // No recorder and no nudge here: the forwarder must find the leftover items in the file by
      // itself.
      StoreForwarder forwarder(QStringLiteral("sqlite:") + file, server_->url, FastRetries());
      forwarder.Start();
      auto local = SqliteResultStore::Open(file, nullptr);
      const QDeadlineTimer deadline(20000);
      while (!local->NextForwardItems(1, nullptr).empty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
      }
      QVERIFY(local->NextForwardItems(1, nullptr).empty());
    }
    PeekConnection peek(server_->url);
    QCOMPARE(peek.Value(QStringLiteral("SELECT count(*) FROM run_row")).toInt(), 20);
    auto server = PostgreSqlResultStore::Open(ParseStoreUrl(server_->url), QString(), nullptr);
    QVERIFY(server);
    // The server already holds all these items. Accepting them again must succeed and leave the
    // counts at 20 rows and one run.
    QVERIFY(server->StoreForwarded(items).ok);
    QCOMPARE(peek.Value(QStringLiteral("SELECT count(*) FROM run_row")).toInt(), 20);
    QCOMPARE(peek.Value(QStringLiteral("SELECT count(*) FROM run")).toInt(), 1);
    QCOMPARE(peek.Value(QStringLiteral("SELECT verdict FROM run")).toString(), QStringLiteral("INCOMPLETE"));
  }

 private:
  // Set by init before each case. The cases use it unchecked, because a skip in init keeps their
  // bodies from running.
  std::optional<TestServer> server_;
};

QVT_REGISTER_TEST(TestSharedStore);

#include "TestSharedStore.moc"
