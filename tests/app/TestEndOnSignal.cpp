// Real processes asked to end from outside: the program ends by itself at
// once, and a test it was running is stopped before the instrument is handed
// back to its front panel.

#include "support/SimProcess.h"

#include "app/InstancePlace.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <signal.h>

using qvt::test::SimProcess;

namespace {

constexpr int kEndWithinMs = 2000;

QProcessEnvironment PrivateEnvironment(const QTemporaryDir& home, const QTemporaryDir& runtime) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false"));
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  return env;
}

bool WaitFor(const std::function<bool()>& condition, int ms) {
  const QDeadlineTimer deadline(ms);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(20);
  }
  return true;
}

// Sends the signal and reports how the process ended; false if it did not
// end within the limit (it is then killed).
bool EndsBySignalAlone(QProcess& process, int signalNumber, qint64* tookMs) {
  QElapsedTimer clock;
  clock.start();
  ::kill(static_cast<pid_t>(process.processId()), signalNumber);
  const bool ended = process.waitForFinished(kEndWithinMs);
  *tookMs = clock.elapsed();
  if (!ended) {
    process.kill();
    process.waitForFinished(3000);
  }
  return ended;
}

}  // namespace

class TestEndOnSignal : public QObject {
  Q_OBJECT
 private slots:
  void programEndsOnRequest_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
  }
  // The program, idle: it ends normally (not killed by the signal). A copy
  // of the installed program that the same user has open meanwhile is
  // neither met nor signalled.
  void programEndsOnRequest() {
    QFETCH(int, signalNumber);
    QTemporaryDir home;
    QTemporaryDir runtime;
    QTemporaryDir bystanderHome;
    QVERIFY(home.isValid() && runtime.isValid() && bystanderHome.isValid());
    QProcess bystander;
    bystander.setProcessEnvironment(PrivateEnvironment(bystanderHome, runtime));
    bystander.start(QStringLiteral(QVT_INSTALLED_BINARY), {});
    QVERIFY(bystander.waitForStarted(5000));
    const QString workingCopy = qvt::PrepareInstancePlace(QStringLiteral("QVT-4000")).serverName;
    WaitFor(
        [&] {
          QLocalSocket socket;
          socket.connectToServer(workingCopy);
          return socket.waitForConnected(100) || bystander.state() != QProcess::Running;
        },
        10000);

    QProcess program;
    program.setProcessEnvironment(PrivateEnvironment(home, runtime));
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(QVT_PROGRAM_BINARY), {});
    QVERIFY(program.waitForStarted(5000));
    // The copy listens once it holds the lock, which is after the handlers
    // are installed (a killed copy may have left the socket file, so only an
    // answer counts).
    const QString socketPath = qvt::PrepareInstancePlace(QStringLiteral(QVT_INSTANCE_KEY)).serverName;
    QVERIFY(WaitFor(
        [&] {
          QLocalSocket socket;
          socket.connectToServer(socketPath);
          return socket.waitForConnected(100);
        },
        10000));
    qint64 took = 0;
    QVERIFY2(EndsBySignalAlone(program, signalNumber, &took), "still running");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QByteArray said = program.readAllStandardError();
    QVERIFY2(!said.contains("has already been opened"), said.constData());
    QCOMPARE(bystander.state(), QProcess::Running);
    bystander.kill();
    bystander.waitForFinished(3000);
  }

  // A test with a timer of minutes is running when SIGTERM comes.
  void runningTestIsStoppedBeforeTheProgramEnds() {
    SimProcess sim({"--model", "QVT-4104", "--time-scale", "200"});
    QVERIFY(sim.Started());
    QTemporaryDir home;
    QTemporaryDir runtime;
    QVERIFY(home.isValid() && runtime.isValid());
    QProcessEnvironment env = PrivateEnvironment(home, runtime);
    env.insert(QStringLiteral("QVT_COM_PATTERN"),
               QFileInfo(sim.LinkPath()).absolutePath() + QStringLiteral("/COM%d"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(QVT_OPERATED_BINARY), {});
    QVERIFY(program.waitForStarted(5000));
    QByteArray said;
    WaitFor(
        [&] {
          said += program.readAllStandardOutput();
          return said.contains('\n') || program.state() == QProcess::NotRunning;
        },
        60000);
    QCOMPARE(said.trimmed(), QByteArray("started"));
    const qsizetype linesBefore = sim.ReceivedLines().size();
    QCOMPARE(sim.ReceivedLines().last(), QStringLiteral("FUNC:TEST ON;:FUNC:TEST?"));

    qint64 took = 0;
    QVERIFY2(EndsBySignalAlone(program, SIGTERM, &took), "still running 2 s after SIGTERM");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(sim.ReceivedLines().mid(linesBefore),
             QStringList({"FUNC:TEST OFF;:FUNC:TEST?", "*RMTOFF"}));
    qInfo("ended %lld ms after SIGTERM", took);
  }
};

QTEST_GUILESS_MAIN(TestEndOnSignal)
#include "TestEndOnSignal.moc"
