// qvt-run over qvt-sim reporting every ended run to an MES the test starts
// itself: a loopback web service (tests/mes/mes_sink.py) and a drop folder
// with a watcher. The messages it takes are checked against the documented
// schema (docs/mes-message.schema.json).

#include "QvtRunProcess.h"
#include "store/SqliteResultStore.h"
#include "support/SimProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>
#include <vector>

#include <signal.h>

using namespace qvt;
using namespace qvt::test;

namespace {

const QString kTestFolder = QStringLiteral(QVT_MES_TEST_FOLDER);
const QString kSchema = QStringLiteral(QVT_MES_SCHEMA);

// The loopback MES: answers the first `failures` requests with
// `failureStatus`, the rest with `status`.
class LoopbackMes {
 public:
  LoopbackMes(int failures, int failureStatus, int status = 200, int port = 0, double delaySeconds = 0) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("python3"),
                   {kTestFolder + QStringLiteral("/mes_sink.py"), folder_.path(), "--fail", QString::number(failures),
                    "--fail-status", QString::number(failureStatus), "--status", QString::number(status), "--port",
                    QString::number(port), "--delay", QString::number(delaySeconds)});
    if (process_.waitForStarted(10000) && process_.waitForReadyRead(10000))
      port_ = process_.readLine().trimmed().toInt();
  }
  ~LoopbackMes() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  bool Started() const { return port_ > 0; }
  int Port() const { return port_; }
  QString Url() const { return QStringLiteral("http://127.0.0.1:%1/results").arg(port_); }
  QString HeldFolder() const { return folder_.filePath(QStringLiteral("held")); }
  QStringList Held() const { return QDir(HeldFolder()).entryList({"*.json"}, QDir::Files, QDir::Name); }
  std::vector<QJsonObject> Requests() const {
    std::vector<QJsonObject> requests;
    QFile log(folder_.filePath(QStringLiteral("requests.jsonl")));
    if (!log.open(QIODevice::ReadOnly)) return requests;
    for (const QByteArray& line : log.readAll().split('\n'))
      if (!line.trimmed().isEmpty()) requests.push_back(QJsonDocument::fromJson(line).object());
    return requests;
  }

 private:
  QTemporaryDir folder_;
  QProcess process_;
  int port_ = 0;
};

// The checker of the documented schema; its output when it fails.
QByteArray SchemaProblems(const QString& fileOrFolder) {
  QProcess check;
  check.setProcessChannelMode(QProcess::MergedChannels);
  check.start(QStringLiteral("python3"), {kTestFolder + QStringLiteral("/validate_messages.py"), kSchema, fileOrFolder});
  if (!check.waitForFinished(60000)) return "the schema check did not end";
  const QByteArray out = check.readAll();
  return check.exitCode() == 0 ? QByteArray() : out;
}

QString LocalStore(const QString& home) {
  return QDir(home).filePath(QStringLiteral("QVT-4000/TestMeasureResult/qvt-results.sqlite"));
}

// The uids of the station's runs in the order they were run.
QStringList RunUids(const QString& home) {
  QStringList uids;
  StoreStatus status;
  auto store = SqliteResultStore::Open(LocalStore(home), &status);
  if (!store) return uids;
  for (const RunSummary& run : store->FindRuns({}, 0, 100, &status))
    if (auto stored = store->LoadRun(run.id, &status)) uids.prepend(stored->opening.uid);
  return uids;
}

// An address where nothing answers now, and a service can be started later.
int FreePort() {
  LoopbackMes probe(0, 503);
  return probe.Port();
}

QString ServiceAt(int port) { return QStringLiteral("http://127.0.0.1:%1/results").arg(port); }

QJsonObject ReadJson(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

}  // namespace

class TestMesEndToEnd : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir dir_;
  QString procedure_;

  Outcome Run(const QString& home, const QStringList& more, const QString& dut) {
    SimProcess sim(SimArgs({"--verdicts", "PASS,FAIL"}));
    if (!sim.Started()) return {};
    return RunQvtRun(QStringList{"run", procedure_, "--device", sim.LinkPath(), "--json", "--dut", dut} + more,
                     IsolatedEnvironment(home));
  }

 private slots:
  void initTestCase() {
    procedure_ = WriteProcedure(dir_, "line", Procedure({"ACW", "IR/Off/Continue", "GB"}));
    QVERIFY(!procedure_.isEmpty());
  }

  // Three 503s, then 200: five runs, each message held exactly once under
  // its run uid, sent with the token from the file and never with it
  // anywhere else; what was held is a message of the documented schema.
  void aServiceThatFailsFirstHoldsEachRunOnce() {
    LoopbackMes mes(3, 503);
    QVERIFY(mes.Started());
    QTemporaryDir home;
    const QString token = QStringLiteral("tok-%1").arg(QDateTime::currentMSecsSinceEpoch());
    const QString tokenFile = home.filePath(QStringLiteral("mes.token"));
    {
      QFile file(tokenFile);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(token.toUtf8() + "\n");
    }
    for (int i = 1; i <= 5; ++i) {
      const Outcome run = Run(home.path(),
                              {"--mes-url", mes.Url(), "--mes-token-file", tokenFile, "--forward-wait", "60"},
                              QStringLiteral("SN-%1").arg(i));
      QCOMPARE(run.exitCode, 1);  // the IR step fails in the simulator
      QVERIFY2(!run.out.contains(token.toUtf8()) && !run.err.contains(token.toUtf8()), run.err.constData());
      const QJsonObject summary = SummaryOf(run.out);
      QCOMPARE(summary.value("mesWaiting").toInt(-1), 0);
      QCOMPARE(summary.value("mesDelivered").toInt(), 1);
      if (i == 1) QVERIFY2(run.err.contains("answered 503"), run.err.constData());
    }
    const QStringList uids = RunUids(home.path());
    QCOMPARE(uids.size(), 5);
    QStringList expected;
    for (const QString& uid : uids) expected << uid + QStringLiteral(".json");
    expected.sort();
    QCOMPARE(mes.Held(), expected);
    const std::vector<QJsonObject> requests = mes.Requests();
    QCOMPARE(requests.size(), std::size_t{8});
    QStringList taken;
    for (std::size_t i = 0; i < requests.size(); ++i) {
      QCOMPARE(requests[i].value("status").toInt(), i < 3 ? 503 : 200);
      QCOMPARE(requests[i].value("authorization").toString(), QStringLiteral("Bearer ") + token);
      QCOMPARE(requests[i].value("contentType").toString(), QStringLiteral("application/json"));
      QVERIFY(!requests[i].value("duplicate").toBool());
      if (i >= 3) taken << requests[i].value("key").toString();
    }
    QCOMPARE(taken, uids);  // in the order the runs ended
    const QByteArray problems = SchemaProblems(mes.HeldFolder());
    QVERIFY2(problems.isEmpty(), problems.constData());
    // What the message says is what the run is on record as.
    const QJsonObject message = ReadJson(QDir(mes.HeldFolder()).filePath(uids[1] + QStringLiteral(".json")));
    QCOMPARE(message.value("runUid").toString(), uids[1]);
    QCOMPARE(message.value("dutSerial").toString(), QStringLiteral("SN-2"));
    QCOMPARE(message.value("verdict").toString(), QStringLiteral("FAIL"));
    const QJsonArray rows = message.value("rows").toArray();
    QCOMPARE(rows.size(), 3);
    const QJsonObject acw = rows[0].toObject();
    QCOMPARE(acw.value("function").toString(), QStringLiteral("ACW"));
    QCOMPARE(acw.value("verdict").toString(), QStringLiteral("PASS"));
    QCOMPARE(acw.value("setValue").toObject().value("unit").toString(), QStringLiteral("kV"));
    QVERIFY(acw.value("setValue").toObject().value("value").toDouble() > 0);
    const QJsonObject voltage = acw.value("readings").toArray()[0].toObject();
    QCOMPARE(voltage.value("quantity").toString(), QStringLiteral("voltage"));
    QCOMPARE(voltage.value("unit").toString(), QStringLiteral("kV"));
    QVERIFY(voltage.value("value").isDouble());
    QCOMPARE(rows[1].toObject().value("verdict").toString(), QStringLiteral("FAIL"));
  }

  // A station killed while three results wait (the service down) loses
  // none: the next start sends all three, in the order of the runs.
  void resultsLeftByAKilledStationGoAtTheNextStart() {
    QTemporaryDir home;
    int port = 0;
    {
      LoopbackMes down(1000, 503);
      QVERIFY(down.Started());
      port = down.Port();
      for (int i = 1; i <= 2; ++i) {
        const Outcome run = Run(home.path(), {"--mes-url", down.Url(), "--forward-wait", "0"},
                                QStringLiteral("K-%1").arg(i));
        QCOMPARE(run.exitCode, 1);
      }
      // The third is killed while it waits for the service.
      SimProcess sim(SimArgs({"--verdicts", "PASS,FAIL"}));
      QVERIFY(sim.Started());
      QProcess station;
      station.setProcessEnvironment(IsolatedEnvironment(home.path()));
      station.start(QStringLiteral(QVT_RUN_BINARY), {"run", procedure_, "--device", sim.LinkPath(), "--dut", "K-3",
                                                     "--json", "--mes-url", down.Url(), "--forward-wait", "120"});
      QVERIFY(station.waitForStarted());
      station.closeWriteChannel();
      // Killed once its run has ended and its result waits with the others:
      // the last row is printed once it is on record, the end follows at
      // once. (The station's file is not looked into meanwhile: a reader
      // of its own would be one more program on it.)
      QByteArray out;
      for (int waited = 0; waited < 240 && out.count("\"record\"") < 3; ++waited) {
        QTest::qWait(500);
        out += station.readAllStandardOutput();
      }
      QVERIFY2(out.count("\"record\"") == 3, out.constData());
      QTest::qWait(3000);
      ::kill(static_cast<pid_t>(station.processId()), SIGKILL);
      QVERIFY(station.waitForFinished(10000));
      QCOMPARE(station.exitStatus(), QProcess::CrashExit);
    }
    // The same address, its service back.
    LoopbackMes up(0, 503, 200, port);
    QVERIFY(up.Started());
    const Outcome forward =
        RunQvtRun({"forward", "--mes-url", up.Url(), "--forward-wait", "60"}, IsolatedEnvironment(home.path()));
    QCOMPARE(forward.exitCode, 0);
    QVERIFY2(forward.err.contains("3 results delivered to the MES; none waits"), forward.err.constData());
    QStringList keys;
    for (const QJsonObject& request : up.Requests()) keys << request.value("key").toString();
    QCOMPARE(keys, RunUids(home.path()));
  }

  // A 400 is the service's last word on that message: said once, not sent
  // again, neither by this run nor by a later forward.
  void aRefusalIsToldOnceAndNeverRetried() {
    LoopbackMes refusing(0, 503, 400);
    QVERIFY(refusing.Started());
    QTemporaryDir home;
    const Outcome run = Run(home.path(), {"--mes-url", refusing.Url(), "--forward-wait", "10"}, "R-1");
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err.count("refused the result of run"), 1);
    QVERIFY2(run.err.contains("400"), run.err.constData());
    QCOMPARE(refusing.Requests().size(), std::size_t{1});
    const Outcome forward =
        RunQvtRun({"forward", "--mes-url", refusing.Url(), "--forward-wait", "5"}, IsolatedEnvironment(home.path()));
    QCOMPARE(forward.exitCode, 0);
    QVERIFY2(forward.err.contains("none waits"), forward.err.constData());
    QCOMPARE(refusing.Requests().size(), std::size_t{1});
  }

  // A waiting message goes only where it was queued for: another address
  // or folder set later takes none of them, and every one that waits is
  // counted and named whatever sink is set now (exit 4 while any waits).
  void aMessageGoesOnlyWhereItWasQueuedFor() {
    QTemporaryDir home;
    const QString folderA = home.filePath(QStringLiteral("drop-a"));
    const QString folderB = home.filePath(QStringLiteral("drop-b"));
    QVERIFY(QDir().mkpath(folderB));
    QCOMPARE(Run(home.path(), {"--mes-dir", folderA, "--forward-wait", "0"}, "Q-1").exitCode, 1);
    const QString serviceA = ServiceAt(FreePort());
    QCOMPARE(Run(home.path(), {"--mes-url", serviceA, "--forward-wait", "0"}, "Q-2").exitCode, 1);
    const QStringList uids = RunUids(home.path());
    QCOMPARE(uids.size(), 2);

    LoopbackMes other(0, 503);
    QVERIFY(other.Started());
    struct Case {
      QStringList sink;
      QStringList named;
    };
    const std::vector<Case> cases{
        {{"--mes-url", other.Url()}, {QDir::toNativeSeparators(folderA), serviceA}},
        {{"--mes-dir", folderB}, {QDir::toNativeSeparators(folderA), serviceA}},
        // Nothing set here at all: what waits is still told, never hidden.
        {{}, {QDir::toNativeSeparators(folderA), serviceA}},
    };
    for (const Case& c : cases) {
      const Outcome forward =
          RunQvtRun(QStringList{"forward", "--forward-wait", "3"} + c.sink, IsolatedEnvironment(home.path()));
      QCOMPARE(forward.exitCode, 4);
      QVERIFY2(!forward.err.contains("none waits"), forward.err.constData());
      QVERIFY2(forward.err.contains("2 results still wait"), forward.err.constData());
      for (const QString& destination : c.named)
        QVERIFY2(forward.err.contains("1 results wait for " + destination.toUtf8()), forward.err.constData());
    }
    QVERIFY(other.Requests().empty());
    QVERIFY(QDir(folderB).entryList(QDir::Files).isEmpty());

    // Named again, each destination takes its own message and no other.
    QVERIFY(QDir().mkpath(folderA));
    const Outcome toFolder = RunQvtRun({"forward", "--mes-dir", folderA, "--forward-wait", "10"},
                                       IsolatedEnvironment(home.path()));
    QCOMPARE(toFolder.exitCode, 4);
    QCOMPARE(QDir(folderA).entryList(QDir::Files), QStringList{uids[0] + QStringLiteral(".json")});
    LoopbackMes serviceBack(0, 503, 200, QUrl(serviceA).port());
    QVERIFY(serviceBack.Started());
    const Outcome toService = RunQvtRun({"forward", "--mes-url", serviceA, "--forward-wait", "10"},
                                        IsolatedEnvironment(home.path()));
    QCOMPARE(toService.exitCode, 0);
    QVERIFY2(toService.err.contains("none waits"), toService.err.constData());
    QCOMPARE(serviceBack.Held(), QStringList{uids[1] + QStringLiteral(".json")});
  }

  // Two forwarders on one station's file (two qvt-run forward at once, as
  // the window and qvt-run may be) send each message once between them.
  void twoForwardersSendEachMessageOnce() {
    QTemporaryDir home;
    const int port = FreePort();
    for (int i = 1; i <= 3; ++i)
      QCOMPARE(Run(home.path(), {"--mes-url", ServiceAt(port), "--forward-wait", "0"}, QStringLiteral("T-%1").arg(i))
                   .exitCode,
               1);
    // Slow answers, so that both are at work while the other sends.
    LoopbackMes slow(0, 503, 200, port, 0.7);
    QVERIFY(slow.Started());
    std::vector<std::unique_ptr<QProcess>> forwarders;
    for (int i = 0; i < 2; ++i) {
      auto forwarder = std::make_unique<QProcess>();
      forwarder->setProcessEnvironment(IsolatedEnvironment(home.path()));
      forwarder->start(QStringLiteral(QVT_RUN_BINARY),
                       {"forward", "--mes-url", ServiceAt(port), "--forward-wait", "60"});
      QVERIFY(forwarder->waitForStarted());
      forwarders.push_back(std::move(forwarder));
    }
    for (const auto& forwarder : forwarders) {
      QVERIFY(forwarder->waitForFinished(90000));
      QCOMPARE(forwarder->exitCode(), 0);
    }
    QStringList keys;
    for (const QJsonObject& request : slow.Requests()) keys << request.value("key").toString();
    QCOMPARE(keys, RunUids(home.path()));
  }

  // Forwarding where the station never stored anything makes nothing.
  void forwardingWithoutAStoreMakesNone() {
    QTemporaryDir home;
    const QString drop = home.filePath(QStringLiteral("drop"));
    QVERIFY(QDir().mkpath(drop));
    // With a sink set, and with nothing set at all.
    for (const QStringList& sink : {QStringList{"--mes-dir", drop}, QStringList{}}) {
      const Outcome forward =
          RunQvtRun(QStringList{"forward", "--forward-wait", "1"} + sink, IsolatedEnvironment(home.path()));
      QCOMPARE(forward.exitCode, 0);
      QVERIFY2(forward.err.contains("nothing to forward"), forward.err.constData());
      QVERIFY(!QFileInfo::exists(LocalStore(home.path())));
      QVERIFY(!QFileInfo::exists(QFileInfo(LocalStore(home.path())).path()));
    }
  }

  // A watcher that reads every new file of the drop folder at once never
  // finds half a message; a folder that is missing keeps the result waiting
  // until it is there.
  void theDropFolderOnlyEverHoldsWholeMessages() {
    QTemporaryDir home;
    const QString drop = home.filePath(QStringLiteral("drop"));
    const QString stop = home.filePath(QStringLiteral("stop-watching"));
    const Outcome early = Run(home.path(), {"--mes-dir", drop, "--forward-wait", "0"}, "D-0");
    QCOMPARE(early.exitCode, 1);
    QVERIFY2(early.err.contains("is not there"), early.err.constData());
    QVERIFY(QDir().mkpath(drop));
    QProcess watcher;
    watcher.start(QStringLiteral("python3"), {kTestFolder + QStringLiteral("/watch_folder.py"), drop, stop});
    QVERIFY(watcher.waitForStarted());
    for (int i = 1; i <= 5; ++i) {
      const Outcome run = Run(home.path(), {"--mes-dir", drop}, QStringLiteral("D-%1").arg(i));
      QCOMPARE(run.exitCode, 1);
    }
    QFile(stop).open(QIODevice::WriteOnly);
    QVERIFY(watcher.waitForFinished(30000));
    const QList<QByteArray> seen = watcher.readAllStandardOutput().split('\n');
    QCOMPARE(seen.value(0).trimmed(), QByteArray("6 0"));  // the waiting one went with the next run
    QStringList expected;
    for (const QString& uid : RunUids(home.path())) expected << uid + QStringLiteral(".json");
    expected.sort();
    QCOMPARE(QDir(drop).entryList(QDir::Files, QDir::Name), expected);
    QVERIFY(QDir(drop + QStringLiteral("/.partial")).entryList(QDir::Files).isEmpty());
    const QByteArray problems = SchemaProblems(drop);
    QVERIFY2(problems.isEmpty(), problems.constData());
  }

  // An address that is no web address or carries a user or password is
  // refused before the instrument is touched, and never repeated whole.
  void anUnusableAddressIsRefusedBeforeAnythingIsSent_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("message");
    QTest::newRow("user and password") << "https://line3:s3cret@mes.invalid/results" << "holds a user or password";
    QTest::newRow("user") << "https://s3cret@mes.invalid/results" << "holds a user or password";
    QTest::newRow("not http") << "ftp://mes.invalid/results" << "is no http:// or https:// address";
  }
  void anUnusableAddressIsRefusedBeforeAnythingIsSent() {
    QFETCH(QString, url);
    QFETCH(QString, message);
    QTemporaryDir home;
    SimProcess sim(SimArgs({}));
    QVERIFY(sim.Started());
    const Outcome run = RunQvtRun({"run", procedure_, "--device", sim.LinkPath(), "--mes-url", url},
                                  IsolatedEnvironment(home.path()));
    QCOMPARE(run.exitCode, 64);
    QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
    QVERIFY(!run.err.contains("s3cret"));
    QVERIFY(sim.ReceivedLines().isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestMesEndToEnd)
#include "TestMesEndToEnd.moc"
