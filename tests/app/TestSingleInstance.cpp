#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

using namespace qvt;

class TestSingleInstance : public QObject {
  Q_OBJECT
 private slots:
  void secondStartAsksTheRunningCopyToComeForward() {
    const QString key = QStringLiteral("qvt-test-") + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance running(key);
    QVERIFY(running.Acquire());
    QSignalSpy comeForward(&running, &SingleInstance::ActivationRequested);

    SingleInstance second(key);
    QVERIFY(!second.Acquire());
    QVERIFY(comeForward.wait(2000));
  }

  void lockOfACrashedCopyDoesNotBlock() {
    const QString key = QStringLiteral("qvt-test-") + QUuid::createUuid().toString(QUuid::Id128);
    // A process that has ended leaves its lock file behind, as a crash would.
    QProcess gone;
    gone.start(QStringLiteral("true"));
    QVERIFY(gone.waitForFinished());
    const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty()) user = QStringLiteral("user");
    QFile stale(QDir(folder).filePath(key + u'-' + user + QStringLiteral(".lock")));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray::number(deadPid) + "\nqvt-4000\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();

    SingleInstance next(key);
    QVERIFY(next.Acquire());
  }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
