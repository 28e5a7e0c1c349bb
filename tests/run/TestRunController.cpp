/*
 * Drives the run controller through whole test runs against a scripted instrument, with no real
 * port, timer or window. Start sends the step's commands; an "OK" line from the instrument makes
 * the controller ask "MEAS?"; the reply fills the result row and decides whether the run goes on,
 * holds or ends. RunFixture wires the controller to its fakes, and since events and timer ticks
 * are raised by hand, each test sets their order itself. The tests then read the commands sent,
 * the table, the shared FormState and the buttons. RecordingJournal notes what is reported about a
 * run, so that the order of those calls can be compared too.
 */
#include "RecordingRunView.h"
#include "designer/StepDefaults.h"
#include "run/RunController.h"
#include "run/RunMessages.h"
#include "support/MultiTestMain.h"
#include "support/RecordingPacer.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedLine.h"

#include <deque>

using namespace qvt;
using namespace qvt::test;

namespace {

// A full reply is 38 characters with its line end: 4 + 5 + 9 + 10 + 8 + 2. The blanks after the
// units are padding and count.
const QByteArray kPassReply = "ACW,PASS,1.500kV ,0.123mA  ,T=001.0S\r\n";
const QByteArray kFailReply = "ACW,FAIL,1.500kV ,1.234mA  ,T=001.0S\r\n";
// Also 38 characters, so it is the negative voltage and not the length that makes it unusable.
const QByteArray kBadReply = "ACW,PASS,-1.50kV ,0.123mA  ,T=001.0S\r\n";

// A scripted instrument that confirms every run exchange and answers "MEAS?"
// from a queue; the test delivers the received-characters events itself.
struct RunFixture {
  // Members are built in this order, and the channel and the controller are given the ones above
  // them. Moving one below its user would hand out something not yet constructed.
  ScriptedLine line;
  RecordingPacer pacer;
  ScriptedDialogs dialogs;
  FormState state;
  int offlineCalls = 0;
  // Called when the port is lost. It puts the shared state to offline before it resets the
  // controller. The lambda names "run", which is declared further down; that works because it
  // isn't called until the fixture is complete.
  CommandChannel channel{line, pacer, dialogs, state, [this] {
                           ++offlineCalls;
                           state.Connected = false;
                           state.TestRunning = false;
                           state.RunFinished = true;
                           state.RunIdle = true;
                           run.ResetForOffline();
                         }};
  StepTable steps;
  ResultTable results;
  RecordingRunView view;
  // A count and not a flag, so that arming the timer twice for one decision would show as 2.
  int timerArmed = 0;
  QByteArrayList shownReceived;
  RunController run{state, channel, dialogs, steps, results, view, [this] { ++timerArmed; },
                    [this](const QByteArray& text) { shownReceived << text; }};
  std::deque<QByteArray> measReplies;
  int measRequests = 0;

  // Steps: "PassHold/FailMode" per step, ACW defaults otherwise.
  explicit RunFixture(const QStringList& stepModes = {QStringLiteral("Off/Continue")}) {
    // Connected and with its parameters loaded, the fixture is ready for Start; a test that needs
    // another state changes it afterwards.
    state.Connected = true;
    state.ParamsLoaded = true;
    state.ModelName = "QVT-4104";
    // One more than the number of steps, as row 0 is the heading.
    steps.SetRowCount(static_cast<int>(stepModes.size()) + 1);
    for (int r = 1; r <= stepModes.size(); ++r) {
      FillDefaultStep(steps, r);
      // "Off/Stop" gives Pass_Hold "Off" and Fail_Mode "Stop".
      const QStringList pf = stepModes[r - 1].split(u'/');
      steps.SetCell(r, kPassHold, pf[0]);
      steps.SetCell(r, kFailMode, pf[1]);
    }
    steps.RenumberSteps();
    // Called with each text the controller sends; what it returns are the pieces that then wait on
    // the line. Commands not listed, such as "*CLS", get no reply.
    line.responder = [this](const QByteArray& sent) -> QByteArrayList {
      // The prefix is 10 characters long, so mid(10, 3) echoes the step: "MANU:STEP
      // 003;:MANU:STEP?" is answered with "003".
      if (sent.startsWith("MANU:STEP ")) return {sent.mid(10, 3) + "\r\n"};
      if (sent == "TEST:RET ON;:TEST:RET?") return {"ON\r\n"};
      if (sent == "FUNC:TEST ON;:FUNC:TEST?") return {"TEST ON\r\n"};
      // An "OK" comes ahead of the confirmation, so the stop exchange has to get past it to "TEST
      // OFF".
      if (sent == "FUNC:TEST OFF;:FUNC:TEST?") return {"OK\r\nTEST OFF\r\n"};
      if (sent == "MEAS?") {
        ++measRequests;
        // With the queue empty the request is counted but stays unanswered, which lets a test see
        // a second request without having to supply a reply.
        if (measReplies.empty()) return {};
        QByteArray reply = measReplies.front();
        measReplies.pop_front();
        return {reply};
      }
      return {};
    };
  }

  // Raises the received-characters event while anything waits on the line.
  void Deliver() {
    while (!line.pieces.empty()) run.QVTComRxChar(static_cast<int>(line.pieces.front().size()));
  }
  // The instrument ends the running step and answers the measurement.
  void FinishStep(const QByteArray& reply) {
    // The reply has to be queued first: handling "OK" sends "MEAS?" at once, and the responder
    // looks in the queue at that moment. Deliver then goes on until the reply has been read too.
    measReplies.push_back(reply);
    line.Inject("OK\r\n");
    Deliver();
  }
  // The main window's timer fires after a decision to go on.
  bool Tick() {
    // False means that no decision to go on was made, which is how tests check that a run has held
    // or ended.
    if (timerArmed == 0) return false;
    // Cleared before the call so that arming during the tick is counted afresh.
    timerArmed = 0;
    run.StepTimerTimer();
    return true;
  }
  QString Verdict(int row) const { return results.Cell(row, kResultVerdict); }
  QString Loop(int row) const { return results.Cell(row, kResultLoop); }
  QString Step(int row) const { return results.Cell(row, kResultStep); }
};

// Every journal call as one line: "start 2 loops", "row 1 PASS", "end STOP".
class RecordingJournal final : public RunJournal {
 public:
  void RunStarted(const RunOpening& opening) override {
    events << QStringLiteral("start %1 loops %2").arg(opening.loopsSet).arg(opening.dutSerial);
    QVERIFY(opening.startedUtc.isValid());
  }
  void RowFinished(const RunRow& row) override {
    // A row without a verdict would end in a blank; trimmed() makes it plain "row 1".
    events << QStringLiteral("row %1 %2").arg(row.recordNo).arg(row.cells[kResultVerdict]).trimmed();
    // The values handed with the row are the ones its texts show: this
    // row's, never a row's before it.
    QCOMPARE(row.outcome, RowOutcomeFromText(row.cells[kResultVerdict]));
    for (int column = kResultMeasured1; column <= kResultTime; ++column) {
      const QString& text = row.cells[static_cast<std::size_t>(column)];
      const std::optional<Reading>& reading = row.ReadingOf(column);
      // A reading is there exactly when its cell has text, in both directions. This catches a
      // value left over from the previous row as well as one that was lost.
      QCOMPARE(reading.has_value(), !text.isEmpty());
      if (reading) QCOMPARE(reading->text, text);
    }
  }
  void RunEnded(const RunClosing& closing) override {
    events << QStringLiteral("end ") + RunVerdictText(closing.verdict);
  }
  // Kept in a list of its own, so the expected events need not mention each started step.
  void StepStarted(const StepUnderTest& p) override {
    positions << QStringLiteral("step %1/%2 loop %3/%4").arg(p.step).arg(p.stepCount).arg(p.loop).arg(p.loopCount);
  }
  QStringList events;
  QStringList positions;
};

// Supplies the serial number and nothing else. The number of loops and the start time that the
// journal checks must therefore be filled in by the controller.
class FixedContext final : public RunContextSource {
 public:
  RunOpening CurrentContext() const override {
    RunOpening opening;
    opening.dutSerial = QStringLiteral("SN-1");
    return opening;
  }
};

// The three states a run can show. While it is held, Start is enabled again to resume and Stop
// stays enabled; idle is simply the default RunButtons.
const RunButtons kRunningButtons{.start = false, .stop = true, .save = false, .clear = false, .testMode = false};
const RunButtons kHeldButtons{.start = true, .stop = true, .save = false, .clear = false, .testMode = false};
const RunButtons kIdleButtons{};

}  // namespace

// Lets the expected buttons travel as a column of the test table.
Q_DECLARE_METATYPE(qvt::RunButtons)

class TestRunController : public QObject {
  Q_OBJECT
 private slots:
  void startBeforeLoadingOnlyWarns() {
    RunFixture f;
    f.state.ParamsLoaded = false;
    f.run.StartBtnClick();
    QCOMPARE(f.dialogs.Warnings(),
             QStringList{QStringLiteral("The ''Test Parameter'' has not been Loading to QVT-4104")});
    QCOMPARE(f.dialogs.shown.front().caption, QStringLiteral("Warning"));
    // Refusing must come before anything is sent, so the instrument sees no half-begun start.
    QVERIFY(f.line.written.isEmpty());
    QVERIFY(!f.state.TestRunning);
  }

  void startSendsTheStepExchangesAndFillsTheRow() {
    RunFixture f;
    f.run.StartBtnClick();
    // The order matters: the step is chosen and "TEST:RET ON" confirmed before the test itself is
    // switched on, so its result can't arrive ahead of that setting.
    QCOMPARE(f.line.written, (QByteArrayList{"*CLS", "MANU:STEP 001;:MANU:STEP?",
                                             "TEST:RET ON;:TEST:RET?", "FUNC:TEST ON;:FUNC:TEST?"}));
    // The pacer records the pauses, so their lengths and order can be compared.
    QCOMPARE(f.pacer.sleeps, (std::vector<int>{150, 150, 150, 150, 300}));
    QVERIFY(f.state.TestRunning);
    QCOMPARE(f.view.buttons, kRunningButtons);
    QVERIFY(f.view.runningSelection);
    QCOMPARE(f.view.selectedRow, 1);
    QVERIFY(f.view.statusPanelEnabled);
    QCOMPARE(f.results.Cell(1, kResultLoop), QStringLiteral("1"));
    QCOMPARE(f.results.Cell(1, kResultFreq), QStringLiteral("50 Hz"));
    // The table shows the step's text as it stands, "KV" included, and doesn't respell the unit.
    QCOMPARE(f.results.Cell(1, kResultTestValue), QStringLiteral("0.100 KV"));
    QCOMPARE(f.results.Cell(1, kResultRamp), QStringLiteral("0.1 S"));
    QCOMPARE(f.results.Cell(1, kResultArc), QStringLiteral("Off"));
    // A one-step procedure has neither Pass_Hold nor Fail_Mode for the run.
    QVERIFY(f.state.StepPassHold.isEmpty() && f.state.StepFailMode.isEmpty());
  }

  void stepHundredIsSelectedAsHundred() {
    QStringList modes;
    for (int i = 0; i < 100; ++i) modes << QStringLiteral("Off/Continue");
    RunFixture f(modes);
    // RunStep is called directly, so the state that Start would have set up is put in place by
    // hand.
    f.state.CurLoop = 1;
    f.state.ResultRow = 1;
    f.state.TestRunning = true;
    f.run.RunStep(100);
    // Entry 0 is "*CLS", which makes the step command entry 1. Step numbers are sent with three
    // digits, and 100 is the first to need all of them.
    QCOMPARE(f.line.written.at(1), QByteArray("MANU:STEP 100;:MANU:STEP?"));
    QCOMPARE(f.results.Cell(1, kResultStep), QStringLiteral("100"));
  }

  // Step 1 of 2 with every Pass_Hold x Fail_Mode and a passed or failed step.
  void decisionAfterStepOne_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("pass");
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<RunButtons>("buttons");
    QTest::addColumn<bool>("finished");
    struct Case { const char* mode; char pass; char fail; };  // g go on, h hold, e end
    // The first letter is for a passed step and the second for a failed one. Pass_Hold decides the
    // first and Fail_Mode the second: "On/Stop" holds after PASS and ends after FAIL.
    const Case cases[] = {{"Off/Continue", 'g', 'g'}, {"Off/Stop", 'g', 'e'}, {"Off/Hold", 'g', 'h'},
                          {"On/Continue", 'h', 'g'},  {"On/Stop", 'h', 'e'},  {"On/Hold", 'h', 'h'}};
    for (const Case& c : cases) {
      for (bool pass : {true, false}) {
        const char what = pass ? c.pass : c.fail;
        QTest::addRow("%s %s", c.mode, pass ? "PASS" : "FAIL")
            << QString::fromLatin1(c.mode) << pass << (what == 'g')
            << (what == 'g' ? kRunningButtons : what == 'h' ? kHeldButtons : kIdleButtons) << (what == 'e');
      }
    }
  }
  void decisionAfterStepOne() {
    QFETCH(QString, mode);
    QFETCH(bool, pass);
    QFETCH(bool, goesOn);
    QFETCH(RunButtons, buttons);
    QFETCH(bool, finished);
    // The second step is needed because a one-step procedure ignores both modes, as
    // oneStepProcedureRunsEveryLoop shows.
    RunFixture f({mode, QStringLiteral("Off/Continue")});
    f.run.StartBtnClick();
    f.FinishStep(pass ? kPassReply : kFailReply);
    QCOMPARE(f.Verdict(1), pass ? QStringLiteral("PASS") : QStringLiteral("FAIL"));
    QCOMPARE(f.timerArmed, goesOn ? 1 : 0);
    QCOMPARE(f.state.TestRunning, goesOn);
    QCOMPARE(f.view.buttons, buttons);
    // Held and ended both clear TestRunning; RunFinished tells them apart, and with it whether the
    // next Start resumes or begins anew.
    QCOMPARE(f.state.RunFinished, finished);
    QCOMPARE(f.view.runningSelection, goesOn);
  }

  void oneStepProcedureRunsEveryLoop() {
    // Both modes would hold the run if they applied. With a single step they don't, so a FAIL in
    // loop 1 still leads on to loops 2 and 3.
    RunFixture f({QStringLiteral("On/Hold")});
    f.view.loopText = QStringLiteral("3");
    f.run.StartBtnClick();
    f.FinishStep(kFailReply);
    QVERIFY(f.Tick());
    f.FinishStep(kPassReply);
    QVERIFY(f.Tick());
    f.FinishStep(kFailReply);
    // No timer is armed after the third loop. The table then has the heading and one row per loop,
    // 4 in all.
    QVERIFY(!f.Tick());
    QCOMPARE(f.results.RowCount(), 4);
    QCOMPARE((QStringList{f.Loop(1), f.Loop(2), f.Loop(3)}), (QStringList{"1", "2", "3"}));
    QCOMPARE((QStringList{f.Step(1), f.Step(2), f.Step(3)}), (QStringList{"1", "1", "1"}));
    QVERIFY(f.state.RunFinished);
    QCOMPARE(f.view.buttons, kIdleButtons);
  }

  void holdThenResumeThenFreshStart() {
    RunFixture f({QStringLiteral("Off/Continue"), QStringLiteral("On/Continue"), QStringLiteral("Off/Continue")});
    f.run.StartBtnClick();
    f.FinishStep(kPassReply);
    QVERIFY(f.Tick());
    f.FinishStep(kPassReply);  // step 2 passes with Pass_Hold "On"
    QVERIFY(!f.Tick());
    QCOMPARE(f.view.buttons, kHeldButtons);
    // Not finished, so the next Start goes on with step 3 and not with step 1.
    QVERIFY(!f.state.RunFinished);

    f.line.written.clear();
    f.run.StartBtnClick();  // resume with step 3 in a new row
    QCOMPARE(f.line.written.at(1), QByteArray("MANU:STEP 003;:MANU:STEP?"));
    QCOMPARE(f.state.ResultRow, 3);
    QCOMPARE(f.Step(3), QStringLiteral("3"));
    f.FinishStep(kPassReply);
    QVERIFY(f.state.RunFinished);

    f.line.written.clear();
    f.run.StartBtnClick();  // a fresh start appends from step 1 ("Sequence")
    QCOMPARE(f.line.written.at(1), QByteArray("MANU:STEP 001;:MANU:STEP?"));
    // Rows 1 to 3 belong to the run before, and the new one goes on below them in row 4.
    QCOMPARE(f.state.ResultRow, 4);
    QCOMPARE(f.results.RowCount(), 5);
  }

  void stopDuringHoldMarksTheRowAndResumesAfterHold() {
    RunFixture f({QStringLiteral("Off/Hold"), QStringLiteral("Off/Continue"), QStringLiteral("Off/Continue")});
    f.run.StartBtnClick();
    f.FinishStep(kFailReply);  // held
    f.line.written.clear();
    f.run.StopBtnClick();
    // Stop replaces the FAIL already shown in the row, although the step itself was over.
    QCOMPARE(f.Verdict(1), QStringLiteral("STOP"));
    QCOMPARE(f.line.written, QByteArrayList{"FUNC:TEST OFF;:FUNC:TEST?"});
    QCOMPARE(f.view.buttons, kIdleButtons);
    // Stopping a held run leaves it resumable: the next Start takes step 2 in row 2. A stop in the
    // middle of a step has no such hold to go back to and starts again at step 1.
    QVERIFY(!f.state.RunFinished);
    f.line.written.clear();
    f.run.StartBtnClick();
    QCOMPARE(f.line.written.at(1), QByteArray("MANU:STEP 002;:MANU:STEP?"));
    QCOMPARE(f.state.ResultRow, 2);
  }

  void stopWhileWaitingForOkLeavesNoPendingStep() {
    RunFixture f({QStringLiteral("Off/Continue"), QStringLiteral("Off/Continue")});
    f.run.StartBtnClick();
    // Stopped between Start and the instrument's "OK", while the step still waits for its end.
    f.run.StopBtnClick();
    QCOMPARE(f.Verdict(1), QStringLiteral("STOP"));
    // A late "OK" after the stop neither measures nor overwrites the row.
    f.line.written.clear();
    f.line.Inject("OK\r\n");
    f.Deliver();
    QVERIFY(f.line.written.isEmpty());
    QCOMPARE(f.Verdict(1), QStringLiteral("STOP"));
    // A fresh start: step 1 had Fail_Mode "Continue", so nothing resumes.
    f.run.StartBtnClick();
    QCOMPARE(f.state.CurStep, 1);
  }

  void badRepliesAreRequestedAgainThenEndTheRun_data() {
    QTest::addColumn<int>("badReplies");
    QTest::addColumn<bool>("error");
    // The fifth request is the last one allowed. Four bad replies leave it for the good one, while
    // a fifth bad reply ends the run.
    QTest::newRow("four bad, then good") << 4 << false;
    QTest::newRow("five bad") << 5 << true;
  }
  void badRepliesAreRequestedAgainThenEndTheRun() {
    QFETCH(int, badReplies);
    QFETCH(bool, error);
    RunFixture f({QStringLiteral("Off/Continue"), QStringLiteral("Off/Continue")});
    f.run.StartBtnClick();
    for (int i = 0; i < badReplies; ++i) f.measReplies.push_back(kBadReply);
    if (!error) f.measReplies.push_back(kPassReply);
    f.line.Inject("OK\r\n");
    // One call covers all the retries: reading a bad reply sends the next "MEAS?", whose reply is
    // then waiting on the line, so the loop goes on.
    f.Deliver();
    QCOMPARE(f.measRequests, 5);  // the first request and four more at most
    if (error) {
      QCOMPARE(f.dialogs.Warnings(), QStringList{QStringLiteral("Receive ''Measure'' Error !")});
      QVERIFY(f.state.RunFinished);
      QCOMPARE(f.view.buttons, kIdleButtons);
      QCOMPARE(f.timerArmed, 0);
    } else {
      QVERIFY(f.dialogs.Warnings().isEmpty());
      QCOMPARE(f.timerArmed, 1);
      // The counter returns to 0 after a good reply, which gives the next step its full number of
      // tries.
      QCOMPARE(f.state.MeasRetry, 0);
    }
  }

  // The failed run used up all its retries. A new start must not inherit that count, or its first
  // step would begin at the limit.
  void freshStartAfterMeasureErrorAsksOnce() {
    RunFixture f;
    f.run.StartBtnClick();
    for (int i = 0; i < 5; ++i) f.measReplies.push_back(kBadReply);
    f.line.Inject("OK\r\n");
    f.Deliver();
    QCOMPARE(f.dialogs.Warnings(), QStringList{QStringLiteral("Receive ''Measure'' Error !")});

    f.measRequests = 0;
    f.run.StartBtnClick();
    f.FinishStep(kPassReply);
    QCOMPARE(f.measRequests, 1);
    QCOMPARE(f.Verdict(f.state.ResultRow), QStringLiteral("PASS"));
    QVERIFY(f.state.RunFinished);
    QCOMPARE(f.dialogs.Warnings().size(), 1);
  }

  // Actions: p (step passes), f (fails), b (five unusable replies), t (timer
  // tick), s (Stop), u (Stop the instrument never confirms), l (the line is
  // lost), g (Start).
  void journalFollowsTheRun_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("loops");
    QTest::addColumn<QString>("actions");
    QTest::addColumn<QStringList>("events");
    const QStringList two{QStringLiteral("Off/Continue"), QStringLiteral("Off/Continue")};
    QTest::newRow("pass, two loops")
        << QStringList{QStringLiteral("Off/Continue")} << "2" << "gptp"
        << QStringList{"start 2 loops SN-1", "row 1 PASS", "row 2 PASS", "end PASS"};
    // The last step passes, but one failed row is enough to fail the run.
    QTest::newRow("a failed step fails the run")
        << two << "1" << "gftp" << QStringList{"start 1 loops SN-1", "row 1 FAIL", "row 2 PASS", "end FAIL"};
    QTest::newRow("stop while testing") << two << "1" << "gs"
                                        << QStringList{"start 1 loops SN-1", "row 1 STOP", "end STOP"};
    QTest::newRow("stop before the second step measured")
        << two << "1" << "gpts" << QStringList{"start 1 loops SN-1", "row 1 PASS", "row 2 STOP", "end STOP"};
    // Row 1 is reported twice, first as measured and then rewritten by Stop. The run still ends as
    // FAIL, since the failure outranks the stop. The Start after it opens a new run on record,
    // although it goes on with step 2.
    QTest::newRow("stop during a hold, then go on")
        << QStringList{QStringLiteral("Off/Hold"), QStringLiteral("Off/Continue")} << "1" << "gfsgp"
        << QStringList{"start 1 loops SN-1", "row 1 FAIL", "row 1 STOP", "end FAIL",
                       "start 1 loops SN-1", "row 2 PASS", "end PASS"};
    // A Start that resumes a hold reports no second "start".
    QTest::newRow("a resumed hold is the same run")
        << QStringList{QStringLiteral("On/Continue"), QStringLiteral("Off/Continue")} << "1" << "gpgp"
        << QStringList{"start 1 loops SN-1", "row 1 PASS", "row 2 PASS", "end PASS"};
    // The row is reported without a verdict, and the run ends as ERROR because nothing was
    // measured.
    QTest::newRow("measurement error") << two << "1" << "gb"
                                       << QStringList{"start 1 loops SN-1", "row 1", "end ERROR"};
    // A failed device stays failed, whatever ended the run after the failure.
    QTest::newRow("stop after a failed step") << two << "1" << "gfts"
        << QStringList{"start 1 loops SN-1", "row 1 FAIL", "row 2 STOP", "end FAIL"};
    // Losing the line reports no row for the step under way, in contrast to Stop, which marks it.
    QTest::newRow("line lost after a failed step") << two << "1" << "gftl"
        << QStringList{"start 1 loops SN-1", "row 1 FAIL", "end FAIL"};
    QTest::newRow("line lost before any failure") << two << "1" << "gptl"
        << QStringList{"start 1 loops SN-1", "row 1 PASS", "end ERROR"};
    // The row says STOP because that was asked for; the run says ERROR because the instrument
    // never confirmed that it had stopped.
    QTest::newRow("stop not confirmed") << two << "1" << "gu"
        << QStringList{"start 1 loops SN-1", "row 1 STOP", "end ERROR"};
    // The second run's row is number 2: records follow the table's rows and don't restart with the
    // run.
    QTest::newRow("sequence: two runs, record numbers go on")
        << QStringList{QStringLiteral("Off/Continue")} << "1" << "gpgp"
        << QStringList{"start 1 loops SN-1", "row 1 PASS", "end PASS", "start 1 loops SN-1",
                       "row 2 PASS", "end PASS"};
  }
  void journalFollowsTheRun() {
    QFETCH(QStringList, steps);
    QFETCH(QString, loops);
    QFETCH(QString, actions);
    QFETCH(QStringList, events);
    RunFixture f(steps);
    RecordingJournal journal;
    FixedContext context;
    // Set before the first action, so that the first "start" is heard as well.
    f.run.SetJournal(&journal, &context);
    f.view.loopText = loops;
    for (const QChar action : actions) {
      switch (action.toLatin1()) {
        case 'g': f.run.StartBtnClick(); break;
        case 'p': f.FinishStep(kPassReply); break;
        case 'f': f.FinishStep(kFailReply); break;
        case 'b':
          for (int i = 0; i < 5; ++i) f.measReplies.push_back(kBadReply);
          f.line.Inject("OK\r\n");
          f.Deliver();
          break;
        // A tick listed where no timer is armed fails the test, so the action strings also state
        // where the run goes on.
        case 't': QVERIFY(f.Tick()); break;
        case 's': f.run.StopBtnClick(); break;
        case 'u':
          // From here on nothing is answered, and the stop exchange gets no confirmation.
          f.line.responder = [](const QByteArray&) { return QByteArrayList{}; };
          f.run.StopBtnClick();
          break;
        case 'l':
          // Closing the line isn't noticed by itself; the next command finds it closed and sets
          // off the offline handling.
          f.line.open = false;
          f.channel.SendCommand("*CLS");
          break;
      }
    }
    QCOMPARE(journal.events, events);
  }

  // Every started step is told where the run stands, the resumed step of a
  // hold too; a step that is never started (stopped before) is not.
  void journalHearsWhichStepOfHowMany() {
    RunFixture f({QStringLiteral("On/Continue"), QStringLiteral("Off/Continue")});
    RecordingJournal journal;
    FixedContext context;
    f.run.SetJournal(&journal, &context);
    f.view.loopText = QStringLiteral("2");
    f.run.StartBtnClick();
    f.FinishStep(kPassReply);  // step 1 holds
    f.run.StartBtnClick();     // resumes with step 2
    f.FinishStep(kPassReply);
    QVERIFY(f.Tick());         // loop 2, step 1
    // The step numbers start again in loop 2, and the resumed step keeps the loop it was held in.
    QCOMPARE(journal.positions, (QStringList{"step 1/2 loop 1/2", "step 2/2 loop 1/2", "step 1/2 loop 2/2"}));
  }

  void longLinesAreCutAtTheLineFeed_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("verdict");
    // The first 38 characters are the complete reply with its line feed at the end. The extra line
    // end is cut off and one request is enough.
    QTest::newRow("40 characters, line feed at 38") << (kPassReply + "\r\n") << 1 << QStringLiteral("PASS");
    // Position 38 holds a blank here, so the line can't be cut to a valid reply and is asked for
    // again. That second request finds the queue empty, hence no verdict.
    QTest::newRow("40 characters, no line feed at 38")
        << QByteArray("ACW,PASS,1.500kV ,0.123mA  ,T=001.0S  \r\n") << 2 << QString();
    // Six characters are too few for a reply, yet the line isn't asked for again; the row just
    // stays without a verdict.
    QTest::newRow("short line reaches the decision") << QByteArray("-100\r\n") << 1 << QString();
    // The total length is right, 8 + 30 = 38, but a line end in the middle shows that these are
    // two lines. Going by length alone would accept them.
    QTest::newRow("two lines of 38 characters together")
        << QByteArray("ACW,PA\r\nSS,1.500kV,0.123mA ,T=001.0S\r\n") << 2 << QString();
  }
  void longLinesAreCutAtTheLineFeed() {
    QFETCH(QByteArray, line);
    QFETCH(int, requests);
    QFETCH(QString, verdict);
    RunFixture f({QStringLiteral("Off/Continue"), QStringLiteral("Off/Continue")});
    f.run.StartBtnClick();
    f.FinishStep(line);
    QCOMPARE(f.measRequests, requests);
    QCOMPARE(f.Verdict(1), verdict);
  }

  void replyInPiecesIsCollected() {
    RunFixture f({QStringLiteral("Off/Continue"), QStringLiteral("Off/Continue")});
    f.run.StartBtnClick();
    f.line.Inject("OK\r\n");
    // The first 20 characters have no line end, so they must be kept and joined with the rest.
    f.measReplies.push_back(kPassReply.left(20));
    f.Deliver();
    f.line.Inject(kPassReply.mid(20));
    f.Deliver();
    QCOMPARE(f.Verdict(1), QStringLiteral("PASS"));
    // The text is shown once it is complete, as one reply and not as its second piece.
    QCOMPARE(f.shownReceived.last(), kPassReply);
  }

  void tickLeftFromAStoppedRunStartsNothing() {
    RunFixture f({QStringLiteral("Off/Continue"), QStringLiteral("Off/Continue")});
    f.run.StartBtnClick();
    f.FinishStep(kPassReply);  // the timer is armed for step 2
    f.run.StopBtnClick();
    f.run.StartBtnClick();  // a fresh run at step 1 before the old tick arrives
    f.line.written.clear();
    // Called directly and not through Tick, as this stands for the tick armed by the first run.
    // The new run is busy with step 1, and acting on the old decision would start step 2 in the
    // middle of it.
    f.run.StepTimerTimer();
    QCOMPARE(f.line.written, QByteArrayList{});
    QCOMPARE(f.state.CurStep, 1);
  }

  void endlessTextWithoutLineEndIsDropped() {
    RunFixture f;
    f.run.StartBtnClick();
    // 6000 characters in two pieces with no line end. The buffer must not grow without bound, and
    // dropping the text must leave the run able to take the next "OK".
    f.line.Inject(QByteArray(3000, 'x'));
    f.line.Inject(QByteArray(3000, 'y'));
    f.Deliver();
    QVERIFY(f.state.RxBuffer.isEmpty());
    f.FinishStep(kPassReply);  // and the next report is understood again
    QCOMPARE(f.Verdict(1), QStringLiteral("PASS"));
  }

  void lineThatIsNeitherOkNorMeasurementIsDropped() {
    RunFixture f;
    f.run.StartBtnClick();
    f.line.written.clear();
    // A confirmation that comes late, outside its own exchange. It is neither "OK" nor a
    // measurement, so it asks for nothing and leaves the run going.
    f.line.Inject("TEST ON\r\n");
    f.Deliver();
    QVERIFY(f.line.written.isEmpty());
    QVERIFY(f.state.RxBuffer.isEmpty());
    QVERIFY(f.state.TestRunning);
  }

  void singleModeClearsSequenceAppends_data() {
    QTest::addColumn<bool>("single");
    QTest::addColumn<int>("rowCount");
    // After three runs the single mode has the heading and one row, and the sequence has the
    // heading and three.
    QTest::newRow("Single") << true << 2;
    QTest::newRow("Sequence") << false << 4;
  }
  void singleModeClearsSequenceAppends() {
    QFETCH(bool, single);
    QFETCH(int, rowCount);
    RunFixture f;
    f.view.single = single;
    for (int run = 0; run < 3; ++run) {
      f.run.StartBtnClick();
      f.FinishStep(kPassReply);
    }
    QCOMPARE(f.results.RowCount(), rowCount);
    QCOMPARE(f.Verdict(rowCount - 1), QStringLiteral("PASS"));
    f.run.ClearTestResultBtnClick();
    QCOMPARE(f.results.RowCount(), 2);
    // Index 0 is the heading, so no result row is current after clearing.
    QCOMPARE(f.state.ResultRow, 0);
    QVERIFY(f.results.IsRowEmpty(1));
  }

  void clearIsRefusedWhileHeld() {
    RunFixture f({QStringLiteral("On/Continue"), QStringLiteral("Off/Continue")});
    f.run.StartBtnClick();
    f.FinishStep(kPassReply);
    // The handler is called directly here, so it must refuse by itself and can't rely on the
    // button being disabled.
    f.run.ClearTestResultBtnClick();
    QCOMPARE(f.Verdict(1), QStringLiteral("PASS"));
  }

  void loopEntryChecks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rejected");
    QTest::addColumn<QString>("after");
    // The limits 1 and 10000 are both allowed. A rejected text stays in the field for correction,
    // while an empty one becomes "1" without a warning.
    QTest::newRow("0") << QStringLiteral("0") << true << QStringLiteral("0");
    QTest::newRow("10001") << QStringLiteral("10001") << true << QStringLiteral("10001");
    QTest::newRow("10000") << QStringLiteral("10000") << false << QStringLiteral("10000");
    QTest::newRow("empty") << QString() << false << QStringLiteral("1");
  }
  void loopEntryChecks() {
    QFETCH(QString, text);
    QFETCH(bool, rejected);
    QFETCH(QString, after);
    for (bool onExit : {true, false}) {
      RunFixture f;
      // Starts as the opposite of what leaving the field should set, so that both a missing change
      // on exit and an unwanted one on Enter show up.
      f.state.InputError = !rejected;  // Enter must leave it as it was
      f.view.loopText = text;
      if (onExit)
        f.run.LoopEditExit();
      else
        f.run.LoopEditKeyDown(Qt::Key_Return);
      QCOMPARE(f.dialogs.Warnings(),
               rejected ? QStringList{QStringLiteral(" ''Loop'' over  range!  1 <= Loop  <= 10000 !")}
                        : QStringList{});
      QCOMPARE(f.view.loopFocus, rejected ? 1 : 0);
      QCOMPARE(f.view.loopText, after);
      QCOMPARE(f.state.InputError, onExit ? rejected : !rejected);
    }
  }

  void startWithLoopOutOfRangeIsRefused() {
    RunFixture f;
    // Start checks the number of loops itself, since it can be clicked without the field having
    // been checked before.
    f.view.loopText = QStringLiteral("0");
    f.run.StartBtnClick();
    QCOMPARE(f.dialogs.Warnings().size(), 1);
    QVERIFY(f.line.written.isEmpty());
    QVERIFY(!f.state.TestRunning);
  }

  void gridSelectionFollowsTheRunningRow() {
    RunFixture f({QStringLiteral("Off/Continue"), QStringLiteral("Off/Continue")});
    f.run.StartBtnClick();
    // During a run a click doesn't move the selection, which stays on the row being measured.
    f.run.TestResultGridMouseDown(0, 3, true);
    QCOMPARE(f.view.selectedRow, 1);
    f.run.StopBtnClick();
    // Makes rows 2 and 3 exist so that there is something else to select once the run has stopped.
    f.results.SetRowCount(4);
    f.run.TestResultGridMouseDown(3, 5, false);
    QCOMPARE(f.view.selectedRow, 1);  // only the left button selects
    f.run.TestResultGridMouseDown(3, 5, true);
    QCOMPARE(f.view.selectedRow, 3);
    f.run.TestResultGridMouseDown(0, 5, true);
    QCOMPARE(f.view.selectedRow, 3);  // the header row is never selected
    f.run.TestResultGridClick(2);
    QCOMPARE(f.view.selectedRow, 3);  // a click without arrow keys
    // An arrow key lets the click event that follows move the selection; the same event without a
    // key before it was ignored just above.
    f.run.TestResultGridKeyDown(Qt::Key_Up);
    f.run.TestResultGridClick(2);
    QCOMPARE(f.view.selectedRow, 2);
  }

  void resumeBeyondTheLastStepEndsTheRun() {
    RunFixture f({QStringLiteral("Off/Hold"), QStringLiteral("Off/Continue")});
    f.run.StartBtnClick();
    f.FinishStep(kFailReply);  // held at step 1
    // The hold remembers a position in a procedure that can change meanwhile, so resuming has to
    // compare it with the steps there are now.
    f.steps.SetRowCount(2);    // the procedure shrank to one step under the held run
    f.line.written.clear();
    f.run.StartBtnClick();  // resume would be step 2, which no longer exists
    // The missing step must not be sent to the instrument; the run ends as finished and the
    // buttons return to idle.
    QVERIFY(f.line.written.isEmpty());
    QVERIFY(f.state.RunFinished);
    QVERIFY(f.view.statusPanelEnabled);
    QCOMPARE(f.view.buttons, kIdleButtons);
  }

  void portLostDuringStartWarnsOnceAndKeepsRows() {
    RunFixture f;
    f.run.StartBtnClick();
    f.FinishStep(kPassReply);
    // The port goes after a finished run, so the next Start is the first to notice.
    f.line.open = false;
    f.run.StartBtnClick();
    // A start sends several commands, but the first failure must end it: one warning and one call
    // of the offline handler, not one per command.
    QCOMPARE(f.dialogs.Warnings(), QStringList{QStringLiteral("''QVT-4104'' ComPort Off_Line !")});
    QCOMPARE(f.offlineCalls, 1);
    QVERIFY(!f.state.TestRunning);
    QCOMPARE(f.view.buttons, kIdleButtons);
    QVERIFY(!f.view.runningSelection);
    // The earlier result must outlast the failed start.
    QCOMPARE(f.Verdict(1), QStringLiteral("PASS"));
  }
};

QVT_REGISTER_TEST(TestRunController);

#include "TestRunController.moc"
