// Windows: one copy per log-on session, kept by the session's named mutex; a
// second start asks the running copy to come forward, and the mutex goes
// with the copy that held it.

#include "app/InstancePlace.h"
#include "app/SingleInstance.h"

#include <QSignalSpy>
#include <QTest>
#include <QUuid>

using namespace qvt;

class TestSessionInstance : public QObject {
  Q_OBJECT
 private slots:
  void secondStartAsksTheRunningCopyToComeForward() {
    const QString key = QStringLiteral("qvt-test-") + QUuid::createUuid().toString(QUuid::Id128);
    const InstancePlace place = PrepareInstancePlace(key);
    QVERIFY2(place.problem.isEmpty(), qPrintable(place.problem));
    QCOMPARE(place.mutexName, QStringLiteral("Local\\") + key);
    {
      SingleInstance running(key);
      QVERIFY(running.Acquire());
      QSignalSpy comeForward(&running, &SingleInstance::ActivationRequested);
      SingleInstance second(key);
      QVERIFY(!second.Acquire());
      QVERIFY(comeForward.wait(5000));
    }
    SingleInstance next(key);
    QVERIFY(next.Acquire());
  }
};

QTEST_GUILESS_MAIN(TestSessionInstance)
#include "TestSessionInstance.moc"
