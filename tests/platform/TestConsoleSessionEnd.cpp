// Windows: after a console close, log-off or shut-down the system ends the
// process as soon as the control handler returns, so the handler holds it
// until the program has confirmed its stop, or at most a bound inside the
// system's limit. Wine does not send these events: the handler is called
// here the way the system calls it, on a thread of its own.

#include "platform/TerminationRequests.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <thread>

#include <windows.h>

using qvt::TerminationRequests;

namespace {

struct ConsoleThread {
  explicit ConsoleThread(DWORD type)
      : thread([this, type] {
          QElapsedTimer clock;
          clock.start();
          result = TerminationRequests::HandleConsoleEvent(type);
          heldMs = clock.elapsed();
          returned = true;
        }) {}
  ~ConsoleThread() {
    if (thread.joinable()) thread.join();
  }
  std::atomic<bool> returned{false};
  std::atomic<qint64> heldMs{0};
  std::atomic<int> result{0};
  std::thread thread;
};

}  // namespace

class TestConsoleSessionEnd : public QObject {
  Q_OBJECT
 private slots:
  void returnsOnlyOnceTheStopIsConfirmed_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("how");
    QTest::newRow("close") << int(CTRL_CLOSE_EVENT) << "console closed";
    QTest::newRow("log-off") << int(CTRL_LOGOFF_EVENT) << "log-off";
    QTest::newRow("shut-down") << int(CTRL_SHUTDOWN_EVENT) << "shut-down";
  }
  void returnsOnlyOnceTheStopIsConfirmed() {
    QFETCH(int, type);
    QFETCH(QString, how);
    TerminationRequests requests;
    QVERIFY(requests.IsListening());
    QSignalSpy ends(&requests, &TerminationRequests::EndRequested);
    ConsoleThread console(static_cast<DWORD>(type));
    QVERIFY(ends.wait(2000));
    QCOMPARE(ends.first().first().toString(), how);
    // The request was heard, the stop is still under way (qvt-run only
    // schedules it): returning now would end the process mid-test.
    QTest::qWait(600);
    QVERIFY(!console.returned);
    requests.ConfirmEnded();
    QTRY_VERIFY_WITH_TIMEOUT(console.returned, 2000);
    QCOMPARE(console.result.load(), TRUE);
    QVERIFY(console.heldMs < qint64(TerminationRequests::kSessionEndWaitMs));
  }

  void unconfirmedStopIsHeldOnlyUpToTheBound() {
    TerminationRequests requests;
    QSignalSpy ends(&requests, &TerminationRequests::EndRequested);
    ConsoleThread console(CTRL_CLOSE_EVENT);
    QVERIFY(ends.wait(2000));
    QTRY_VERIFY_WITH_TIMEOUT(console.returned, 8000);
    QCOMPARE(console.result.load(), TRUE);
    // Windows' own limit for a close is five seconds.
    QVERIFY2(console.heldMs >= qint64(TerminationRequests::kSessionEndWaitMs) - 50 && console.heldMs < 5000,
             qPrintable(QString::number(console.heldMs)));
  }

  // After Ctrl+C the process goes on: the handler returns once the request
  // was handed over, with no confirmation to wait for.
  void ctrlCWaitsOnlyForTheHandOver() {
    TerminationRequests requests;
    QSignalSpy ends(&requests, &TerminationRequests::EndRequested);
    ConsoleThread console(CTRL_C_EVENT);
    QVERIFY(ends.wait(2000));
    QTRY_VERIFY_WITH_TIMEOUT(console.returned, 2000);
    QCOMPARE(console.result.load(), TRUE);
  }

  void eventsNotForTheProcessAreLeftToOthers() {
    TerminationRequests requests;
    QCOMPARE(TerminationRequests::HandleConsoleEvent(0x1234), FALSE);
  }
};

QTEST_GUILESS_MAIN(TestConsoleSessionEnd)
#include "TestConsoleSessionEnd.moc"
