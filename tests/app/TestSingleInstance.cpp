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
    QProcess holder;
    holder.start(flock, {QStringLiteral("--exclusive"), QStringLiteral("--close"), lockPath, QStringLiteral("sleep"), QStringLiteral("30")});
    QVERIFY(holder.waitForStarted());
    QDeadlineTimer held(5000);
    bool refused = false;
    while (!refused && !held.hasExpired()) {
      SingleInstance probe(key.key);
      refused = !probe.Acquire();
      if (!refused) QTest::qWait(20);
    }
    QVERIFY(refused);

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
