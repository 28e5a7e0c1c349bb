#include "app/InstancePlace.h"
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <pwd.h>
#include <unistd.h>

using namespace qvt;

namespace {
QString FreshKey() { return QStringLiteral("qvt-test-") + QUuid::createUuid().toString(QUuid::Id128); }

QString TmpFolder(const QString& key) { return QStringLiteral("/tmp/%1-%2").arg(key).arg(getuid()); }
QString HomeFolder(const QString& key) {
  return QStringLiteral("%1/.%2-%3").arg(QString::fromLocal8Bit(getpwuid(getuid())->pw_dir), key).arg(getuid());
}

// The folders a test key leaves behind.
struct KeyCleanup {
  QString key;
  ~KeyCleanup() {
    QFile::remove(TmpFolder(key));  // a link
    QDir(TmpFolder(key)).removeRecursively();
    QDir(HomeFolder(key)).removeRecursively();
  }
};
}  // namespace

class TestSingleInstance : public QObject {
  Q_OBJECT
 private slots:
  void secondStartAsksTheRunningCopyToComeForward() {
    const KeyCleanup key{FreshKey()};
    SingleInstance running(key.key);
    QVERIFY(running.Acquire());
    QSignalSpy comeForward(&running, &SingleInstance::ActivationRequested);

    SingleInstance second(key.key);
    QVERIFY(!second.Acquire());
    QVERIFY(comeForward.wait(2000));
    QCOMPARE(QFileInfo(TmpFolder(key.key)).permissions() & 0x0077, QFileDevice::Permissions());
  }

  // The lock goes with the process that holds it, however that ends.
  void lockOfAKilledCopyDoesNotBlock() {
    const KeyCleanup key{FreshKey()};
    const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock"));
    if (flock.isEmpty()) QSKIP("needs the flock command");
    const QString lockPath = PrepareInstancePlace(key.key).lockPath;
    // One process holds the lock itself, so killing it really ends the
    // holder: "flock FILE COMMAND" forks, and a child that has not yet let go
    // of the inherited descriptor keeps the lock after its parent is killed.
    // The helper that takes the lock has exited before the shell says "held".
    QProcess holder;
    holder.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("exec 9>>\"$0\" && flock --exclusive 9 && echo held && exec sleep 30"),
                  lockPath});
    QVERIFY(holder.waitForStarted());
    QDeadlineTimer locked(5000);
    while (!holder.canReadLine() && !locked.hasExpired()) holder.waitForReadyRead(100);
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
    {
      SingleInstance probe(key.key);
      QVERIFY(!probe.Acquire());
    }

    holder.kill();
    QVERIFY(holder.waitForFinished());
    SingleInstance next(key.key);
    QVERIFY(next.Acquire());
  }

  // A name in /tmp that is not this user's own private folder is never
  // used: the place moves to the home directory, the same for every start.
  void foreignFolderIsNotUsed_data() {
    QTest::addColumn<bool>("link");
    QTest::newRow("a link to another folder") << true;
    QTest::newRow("another user's folder") << false;
  }
  void foreignFolderIsNotUsed() {
    QFETCH(bool, link);
    const KeyCleanup key{FreshKey()};
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    if (link) {
      QVERIFY(QFile::link(elsewhere.path(), TmpFolder(key.key)));
    } else {
      if (getuid() != 0) QSKIP("making another user's folder needs root");
      QVERIFY(QDir().mkdir(TmpFolder(key.key)));
      QVERIFY(chown(QFile::encodeName(TmpFolder(key.key)).constData(), 65534, 65534) == 0);
    }
    const InstancePlace place = PrepareInstancePlace(key.key);
    QVERIFY2(place.problem.isEmpty(), qPrintable(place.problem));
    QCOMPARE(QFileInfo(place.lockPath).path(), HomeFolder(key.key));
    SingleInstance running(key.key);
    QVERIFY(running.Acquire());
    QVERIFY(QDir(elsewhere.path()).isEmpty());
    SingleInstance second(key.key);
    QVERIFY(!second.Acquire());
  }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
