// Where qvt-run records a run, chosen as the window chooses it, and how its
// rows reach a result server: through the station's own store, waiting out
// an outage, sent later by `qvt-run forward`.

#include "QvtRunProcess.h"
#include "TestServer.h"
#include "store/OpenResultStore.h"
#include "store/SqliteResultStore.h"
#include "StoreFixture.h"
#include "support/SimProcess.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace qvt;
using namespace qvt::test;

namespace {

std::optional<StoredRun> OnlyRun(const QString& url) {
  auto store = OpenResultStore(url, nullptr);
  if (!store) return std::nullopt;
  const std::vector<RunSummary> runs = store->FindRuns({}, 0, 10, nullptr);
  if (runs.size() != 1) return std::nullopt;
  return store->LoadRun(runs.front().id, nullptr);
}

}  // namespace

class TestQvtRunRecording : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir dir_;
  std::optional<TestServer> server_;

 private slots:
  void initTestCase() { server_ = TestServer::Find(); }

  // Every way of choosing the store: refused before the instrument or any
  // server is touched, with the address shown without its password.
  void aPasswordInTheAddressIsRefusedBeforeAnythingConnects_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("--store") << "option";
    QTest::newRow("QVT_STORE") << "environment";
    QTest::newRow("station setting") << "setting";
  }
  void aPasswordInTheAddressIsRefusedBeforeAnythingConnects() {
    QFETCH(QString, path);
    const QString url = QStringLiteral("postgresql://qvt:s3cret@127.0.0.1:1/results");
    QTemporaryDir home;
    QProcessEnvironment environment = IsolatedEnvironment(home.path());
    QStringList arguments{"run", WriteProcedure(dir_, "refused", Procedure({"ACW"}))};
    SimProcess sim(SimArgs({}));
    QVERIFY(sim.Started());
    arguments << "--device" << sim.LinkPath();
    if (path == "option") arguments << "--store" << url;
    if (path == "environment") environment.insert(QStringLiteral("QVT_STORE"), url);
    if (path == "setting") {
#ifdef Q_OS_WIN
      QSKIP("On Windows the station settings are the account's registry, not a file of the isolated home");
#endif
      QSettings settings(home.filePath(QStringLiteral(".config/QVT-4000/QVT-4000.conf")), QSettings::IniFormat);
      settings.setValue(QStringLiteral("store/url"), url);
    }
    const Outcome run = RunQvtRun(arguments, environment);
    QCOMPARE(run.exitCode, 64);
    QVERIFY2(run.err.contains("\"postgresql://qvt@127.0.0.1:1/results\" holds a password"), run.err.constData());
    QVERIFY(!run.err.contains("s3cret") && !run.out.contains("s3cret"));
    QVERIFY(sim.ReceivedLines().isEmpty());
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("QVT-4000"))));
  }

  // The station's store and name come from the same places as the window's.
  void theEnvironmentChoosesTheStore() {
    QTemporaryDir home;
    QProcessEnvironment environment = IsolatedEnvironment(home.path());
    {
      QSettings settings(home.filePath(QStringLiteral(".config/QVT-4000/QVT-4000.conf")), QSettings::IniFormat);
      settings.setValue(QStringLiteral("station/name"), QStringLiteral("Line 3 / Hipot A"));
    }
    const QString file = home.filePath(QStringLiteral("chosen.sqlite"));
    environment.insert(QStringLiteral("QVT_STORE"), QStringLiteral("sqlite:") + file);
    SimProcess sim(SimArgs({}));
    QVERIFY(sim.Started());
    const Outcome run = RunQvtRun(
        {"run", WriteProcedure(dir_, "env", Procedure({"ACW", "GB"})), "--device", sim.LinkPath(), "--dut", "E-1"},
        environment);
    QCOMPARE(run.exitCode, 0);
    const std::optional<StoredRun> stored = OnlyRun(QStringLiteral("sqlite:") + file);
    QVERIFY(stored);
    QCOMPARE(stored->rows.size(), std::size_t{2});
    QCOMPARE(stored->opening.dutSerial, QStringLiteral("E-1"));
#ifndef Q_OS_WIN  // there the station name is in the account's registry
    QCOMPARE(stored->opening.station.hostName, QStringLiteral("Line 3 / Hipot A"));
#endif
  }

  // A server that is down costs the run nothing: the rows wait in the
  // station's own store, the summary says how many, the exit code is the
  // device's; `qvt-run forward` sends them once the server is back.
  void rowsWaitOutAnOutageAndGoLater() {
    if (!server_) QSKIP("no PostgreSQL server programs installed");
    QVERIFY(server_->Reset());
    QTemporaryDir home;
    const QProcessEnvironment environment = IsolatedEnvironment(home.path());
    const QString local = home.filePath(QStringLiteral("QVT-4000/TestMeasureResult/qvt-results.sqlite"));
    const QString path = WriteProcedure(dir_, "outage", Procedure({"ACW", "DCW/Off/Continue"}));
    SimProcess sim(SimArgs({"--verdicts", "PASS,FAIL"}));
    QVERIFY(sim.Started());
    QVERIFY(server_->Pause());
    const Outcome during = RunQvtRun({"run", path, "--device", sim.LinkPath(), "--json", "--store", server_->url,
                                      "--forward-wait", "1"},
                                     environment);
    QVERIFY(server_->Resume());
    QCOMPARE(during.exitCode, 1);  // the device failed; the outage is no verdict
    QJsonObject summary = SummaryOf(during.out);
    QCOMPARE(summary.value("waiting").toInt(), 2);
    QCOMPARE(summary.value("forwarded").toInt(), 0);
    QVERIFY2(during.err.contains("2 rows still wait for the result server"), during.err.constData());
    const std::optional<StoredRun> kept = OnlyRun(QStringLiteral("sqlite:") + local);
    QVERIFY(kept);
    QCOMPARE(kept->rows.size(), std::size_t{2});

    const Outcome forward = RunQvtRun({"forward", "--store", server_->url}, environment);
    QCOMPARE(forward.exitCode, 0);
    std::optional<StoredRun> onServer = OnlyRun(server_->url);
    QVERIFY(onServer);
    QCOMPARE(onServer->rows.size(), std::size_t{2});
    QCOMPARE(onServer->closing.verdict, RunVerdict::Fail);

    // With the server up the rows are there by the end of the run.
    QVERIFY(server_->Reset());
    const Outcome after = RunQvtRun({"run", path, "--device", sim.LinkPath(), "--json", "--store", server_->url},
                                    environment);
    QCOMPARE(after.exitCode, 1);
    summary = SummaryOf(after.out);
    QCOMPARE(summary.value("waiting").toInt(), 0);
    QCOMPARE(summary.value("forwarded").toInt(), 2);
    onServer = OnlyRun(server_->url);
    QVERIFY(onServer);
    QCOMPARE(onServer->rows.size(), std::size_t{2});
  }
};

QTEST_GUILESS_MAIN(TestQvtRunRecording)
#include "TestQvtRunRecording.moc"
