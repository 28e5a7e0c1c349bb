// Two real starts of the program: the second one is refused while the first runs.

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestTwoProcesses : public QObject {
  Q_OBJECT
 private slots:
  void secondStartIsRefusedAndFirstKeepsRunning() {
    QTemporaryDir home;
    QTemporaryDir runtime;
    QVERIFY(home.isValid() && runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(QVT_PROGRAM_BINARY), {});
    QVERIFY(first.waitForStarted(5000));
    QDeadlineTimer ready(10000);
    while (QDir(runtime.path()).entryList({QStringLiteral("*.lock")}).isEmpty() && !ready.hasExpired())
      QTest::qWait(50);
    QVERIFY(!QDir(runtime.path()).entryList({QStringLiteral("*.lock")}).isEmpty());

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
