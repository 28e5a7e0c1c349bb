/*
 * Tests two choices of the run control as plain function calls, with no instrument or page: what
 * follows a step once its verdict is in, and how a typed loop count is judged. Each slot ending in
 * _data fills a table, and the slot named like it runs once per row and fetches the columns by
 * name, so the names in addColumn and QFETCH must match.
 */
#include "run/LoopEntry.h"
#include "run/RunDecision.h"
#include "support/MultiTestMain.h"

using namespace qvt;

// Lets RunNext travel through the test table as a QVariant; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(qvt::RunNext)

class TestRunDecision : public QObject {
  Q_OBJECT
 private slots:
  // Step 1 of 3 in loop 1 of 1: every Pass_Hold x Fail_Mode x verdict case.
  void reactionOfAStepBeforeTheLast_data() {
    QTest::addColumn<QByteArray>("passHold");
    QTest::addColumn<QByteArray>("failMode");
    QTest::addColumn<QByteArray>("verdict");
    QTest::addColumn<RunNext>("next");
    const RunNext on = RunNext::NextStep, hold = RunNext::Hold, end = RunNext::EndRun;
    struct Case { const char* p; const char* f; RunNext pass; RunNext fail; };
    // The pass result depends on Pass_Hold alone and the fail result on Fail_Mode alone: On/Stop
    // expects Hold after PASS but EndRun after FAIL.
    const Case cases[] = {
        {"Off", "Continue", on, on}, {"Off", "Stop", on, end},  {"Off", "Hold", on, hold},
        {"On", "Continue", hold, on}, {"On", "Stop", hold, end}, {"On", "Hold", hold, hold},
    };
    for (const Case& c : cases) {
      for (const char* verdict : {"PASS", "FAIL", "FAIL(HI)", "", "STOP", "pass"}) {
        // Only the exact text PASS counts as passed. An empty verdict, STOP and lower-case pass
        // must take the Fail_Mode branch.
        const bool passed = QByteArray(verdict) == "PASS";
        QTest::addRow("%s/%s/%s", c.p, c.f, verdict)
            << QByteArray(c.p) << QByteArray(c.f) << QByteArray(verdict) << (passed ? c.pass : c.fail);
      }
    }
    QTest::newRow("pair outside the table holds") << QByteArray("On") << QByteArray("")
                                                 << QByteArray("PASS") << hold;
  }
  void reactionOfAStepBeforeTheLast() {
    QFETCH(QByteArray, passHold);
    QFETCH(QByteArray, failMode);
    QFETCH(QByteArray, verdict);
    QFETCH(RunNext, next);
    // Order in the braces: step, loop, last step, loop count, run finished.
    QCOMPARE(DecideAfterStep(passHold, failMode, verdict, {1, 1, 3, 1, false}), next);
  }

  // The last step (and a one-step procedure) carries no Pass_Hold or Fail_Mode.
  void lastStepGoesOnOrEnds_data() {
    QTest::addColumn<int>("curStep");
    QTest::addColumn<int>("curLoop");
    QTest::addColumn<int>("lastStep");
    QTest::addColumn<int>("loop");
    QTest::addColumn<bool>("runFinished");
    QTest::addColumn<QByteArray>("verdict");
    QTest::addColumn<RunNext>("next");
    QTest::newRow("last step, more loops") << 3 << 1 << 3 << 2 << false << QByteArray("FAIL") << RunNext::NextLoop;
    QTest::newRow("last step of last loop") << 3 << 2 << 3 << 2 << false << QByteArray("PASS") << RunNext::EndRun;
    QTest::newRow("one step, loop 1 of 3") << 1 << 1 << 1 << 3 << false << QByteArray("FAIL") << RunNext::NextLoop;
    QTest::newRow("one step, loop 3 of 3") << 1 << 3 << 1 << 3 << false << QByteArray("PASS") << RunNext::EndRun;
    // Loop 5 of 2 must end the run, so the check cannot be a test for equality with the loop
    // count.
    QTest::newRow("loop lowered below the current") << 3 << 5 << 3 << 2 << false << QByteArray("PASS") << RunNext::EndRun;
    // Same position as the first row; only the finished flag turns NextLoop into EndRun.
    QTest::newRow("finished run starts no loop") << 3 << 1 << 3 << 2 << true << QByteArray("PASS") << RunNext::EndRun;
    QTest::newRow("10000 loops, last") << 100 << 10000 << 100 << 10000 << false << QByteArray("PASS") << RunNext::EndRun;
  }
  void lastStepGoesOnOrEnds() {
    QFETCH(int, curStep);
    QFETCH(int, curLoop);
    QFETCH(int, lastStep);
    QFETCH(int, loop);
    QFETCH(bool, runFinished);
    QFETCH(QByteArray, verdict);
    QFETCH(RunNext, next);
    QCOMPARE(DecideAfterStep({}, {}, verdict, {curStep, curLoop, lastStep, loop, runFinished}), next);
  }

  void loopEntry_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("check");
    // The check travels as int, so LoopCheck needs no meta-type. Rows sit on both sides of each
    // limit: 0 and 1, 10000 and 10001.
    QTest::newRow("empty") << QString() << int(LoopCheck::Empty);
    QTest::newRow("0") << QStringLiteral("0") << int(LoopCheck::OutOfRange);
    QTest::newRow("1") << QStringLiteral("1") << int(LoopCheck::InRange);
    QTest::newRow("10000") << QStringLiteral("10000") << int(LoopCheck::InRange);
    QTest::newRow("10001") << QStringLiteral("10001") << int(LoopCheck::OutOfRange);
    QTest::newRow("letters") << QStringLiteral("1a") << int(LoopCheck::OutOfRange);
    QTest::newRow("negative") << QStringLiteral("-5") << int(LoopCheck::OutOfRange);
  }
  void loopEntry() {
    QFETCH(QString, text);
    QFETCH(int, check);
    QCOMPARE(int(CheckLoopText(text, nullptr)), check);
  }
};

QVT_REGISTER_TEST(TestRunDecision);

#include "TestRunDecision.moc"
