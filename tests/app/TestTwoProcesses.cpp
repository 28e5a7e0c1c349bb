// Two real starts of the program: the second one is refused while the first
// runs, even when it was started with another USER value, without
// XDG_RUNTIME_DIR and with another TMPDIR.

#include "app/InstancePlace.h"
#include "app/SingleInstance.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestTwoProcesses : public QObject {
  Q_OBJECT
 private slots:
  void secondStartIsRefusedAndFirstKeepsRunning() {
    const QString socketPath = qvt::PrepareInstancePlace(QStringLiteral(QVT_INSTANCE_KEY)).serverName;
    {
      qvt::SingleInstance probe(QStringLiteral(QVT_INSTANCE_KEY));
      if (!probe.Acquire()) QSKIP("a copy of the program already runs for this user");
    }
    QTemporaryDir home;
    QTemporaryDir runtime;
    QTemporaryDir otherTemp;
    QVERIFY(home.isValid() && runtime.isValid() && otherTemp.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("USER"), QStringLiteral("first"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(QVT_PROGRAM_BINARY), {});
    QVERIFY(first.waitForStarted(5000));
    QDeadlineTimer ready(10000);
    // The running copy listens once it holds the lock (a killed copy may
    // have left the socket file, so only an answer counts).
    auto listening = [&] {
      QLocalSocket socket;
      socket.connectToServer(socketPath);
      return socket.waitForConnected(100);
    };
    while (!listening() && !ready.hasExpired()) QTest::qWait(50);
    QVERIFY(listening());

    env.insert(QStringLiteral("USER"), QStringLiteral("someone-else"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), otherTemp.path());
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(QVT_PROGRAM_BINARY), {});
    QVERIFY(second.waitForStarted(5000));
    QByteArray said;
    QDeadlineTimer told(10000);
    while (!said.contains("has already been opened") && !told.hasExpired()) {
      second.waitForReadyRead(100);
      said += second.readAllStandardError();
    }
    QVERIFY2(said.contains("qvt-4000: '' QVT-4000 '' has already been opened!"), said.constData());
    QCOMPARE(first.state(), QProcess::Running);

    second.kill();
    second.waitForFinished(3000);
    first.kill();
    first.waitForFinished(3000);
  }
};

QTEST_GUILESS_MAIN(TestTwoProcesses)
#include "TestTwoProcesses.moc"
