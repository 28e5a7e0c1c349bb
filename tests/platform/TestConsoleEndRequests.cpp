// Windows: the console's Ctrl+Break arrives as one request from the event
// loop, the way a signal does elsewhere; a second listener gets nothing.

#include "platform/TerminationRequests.h"

#include <QSignalSpy>
#include <QTest>

#include <windows.h>

using qvt::TerminationRequests;

class TestConsoleEndRequests : public QObject {
  Q_OBJECT
 private slots:
  void ctrlBreakIsDeliveredOnce() {
    TerminationRequests requests;
    QVERIFY(requests.IsListening());
    TerminationRequests second;
    QVERIFY(!second.IsListening());
    QSignalSpy ends(&requests, &TerminationRequests::EndRequested);
    if (!GetConsoleWindow() && !AttachConsole(ATTACH_PARENT_PROCESS) && !AllocConsole())
      QSKIP("no console to send the event on");
    QVERIFY(GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0));
    QVERIFY(ends.wait(5000));
    QCOMPARE(ends.first().first().toString(), QStringLiteral("console Ctrl+Break"));
    requests.Deliver(QStringLiteral("log-off"));
    QTest::qWait(50);
    QCOMPARE(ends.count(), 1);
  }
};

QTEST_GUILESS_MAIN(TestConsoleEndRequests)
#include "TestConsoleEndRequests.moc"
