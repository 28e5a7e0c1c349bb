// Signals that ask the process to end arrive as one Qt signal from the event
// loop; a signal the starter ignored stays ignored.

#include "platform/TerminationRequests.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

using qvt::TerminationRequests;

class TestTerminationRequests : public QObject {
  Q_OBJECT
 private slots:
  void eachEndSignalIsDeliveredOnce_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("name");
    QTest::newRow("SIGTERM") << SIGTERM << QStringLiteral("SIGTERM");
    QTest::newRow("SIGHUP") << SIGHUP << QStringLiteral("SIGHUP");
    QTest::newRow("SIGINT") << SIGINT << QStringLiteral("SIGINT");
  }
  void eachEndSignalIsDeliveredOnce() {
    QFETCH(int, signalNumber);
    QFETCH(QString, name);
    TerminationRequests requests;
    QVERIFY(requests.IsListening());
    QSignalSpy ends(&requests, &TerminationRequests::EndRequested);
    std::raise(signalNumber);
    QCOMPARE(ends.count(), 0);  // not from inside the handler
    QVERIFY(ends.wait(2000));
    QCOMPARE(ends.first().first().toString(), name);
    // The program is ending: a second request changes nothing.
    std::raise(SIGTERM);
    QTest::qWait(50);
    QCOMPARE(ends.count(), 1);
    // A second listener cannot take the handlers while the first has them.
    TerminationRequests second;
    QVERIFY(!second.IsListening());
  }

  void signalIgnoredByTheStarterStaysIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ::sigaction(SIGHUP, &ignore, &before);
    {
      TerminationRequests requests;
      QSignalSpy ends(&requests, &TerminationRequests::EndRequested);
      std::raise(SIGHUP);
      QTest::qWait(50);
      QCOMPARE(ends.count(), 0);
    }
    struct sigaction after {};
    ::sigaction(SIGHUP, &before, &after);
    QVERIFY(after.sa_handler == SIG_IGN);
  }
};

QTEST_GUILESS_MAIN(TestTerminationRequests)
#include "TestTerminationRequests.moc"
