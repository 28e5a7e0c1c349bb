// The run control of the program against qvt-sim over a real pseudo-terminal,
// with the real serial line and real sleeps; the simulator's test times are
// scaled down (never below its 0.6 s).

#include "designer/StepDefaults.h"
#include "link/SystemSerialLine.h"
#include "loader/ProcedureLoader.h"
#include "run_ui/TestStatusPage.h"
#include "support/MultiTestMain.h"
#include "support/ScriptedDialogs.h"
#include "support/SimProcess.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace qvt;
using namespace qvt::test;

namespace {

// Upper limit of a wait, not a delay: QTRY_VERIFY_WITH_TIMEOUT returns as soon as its condition
// holds. Some tests that wait for several steps multiply it.
constexpr int kStepTimeoutMs = 8000;

class NoProgress final : public LoadProgress {
 public:
  void LoadStarting() override {}
  void StepStarting(int) override {}
  void HidePanel() override {}
  void SelectFailedField(int, int, int) override {}
  void LoadEnded(bool) override {}
};

// Plays the main window: owns state, channel, step table and the 10 ms step
// timer, connects the line's events and goes off line as the window does.
struct Bench {
  // The order of the members matters: they are destroyed from the last to the first, so the page
  // goes before the channel, table and state it was built on, and the line before its simulator.
  SimProcess sim;
  SystemSerialLine line;
  BlockingPacer pacer;
  ScriptedDialogs dialogs;
  FormState state;
  StepTable steps;
  QTimer stepTimer;
  std::unique_ptr<CommandChannel> channel;
  std::unique_ptr<TestStatusPage> page;
  int offlineCount = 0;

  // The arguments of a test follow the fixed ones, so a second --time-scale relies on the later
  // value taking effect.
  explicit Bench(const QStringList& simArgs)
      : sim(QStringList{QStringLiteral("--model"), QStringLiteral("QVT-4104"),
                        QStringLiteral("--time-scale"), QStringLiteral("0.01")} + simArgs) {
    // The channel may call GoOffline, which uses page, and page is created only below; so no
    // exchange may run before the constructor is through.
    channel = std::make_unique<CommandChannel>(line, pacer, dialogs, state, [this] { GoOffline(); });
    // Single shot: each start by the page gives one StepTimerTimer call, made from the event loop
    // and not from inside the page's own call.
    stepTimer.setSingleShot(true);
    stepTimer.setInterval(10);
    page = std::make_unique<TestStatusPage>(state, *channel, dialogs, steps,
                                            [this] { stepTimer.start(); }, nullptr);
    // The page is the context object of all three connections, so they end with it and no late
    // event reaches a destroyed page.
    QObject::connect(&stepTimer, &QTimer::timeout, page.get(), [this] { page->StepTimerTimer(); });
    QObject::connect(&line, &SerialLine::CharactersReceived, page.get(),
                     [this](int count) { page->QVTComRxChar(count); });
    QObject::connect(&line, &SerialLine::LineLost, page.get(), [this] {
      // A failed exchange may already have gone off line through the channel; Connected is then
      // false and no second warning is shown.
      if (state.Connected && !line.IsOpen()) {
        dialogs.ShowWarning(channel->OfflineMessage(), state.MsgCaption);
        GoOffline();
      }
    });
  }

  // Marks the run as finished, so Finished() turns true after a lost line too. The page is reset
  // last, when the state already reads off line.
  void GoOffline() {
    ++offlineCount;
    state.RunFinished = true;
    state.TestRunning = false;
    state.RunIdle = true;
    state.CurStep = 1;
    state.Connected = false;
    state.RxBuffer.clear();
    page->ResetForOffline();
  }

  // Connects and loads steps given as "PassHold/FailMode" or
  // "PassHold/FailMode/Function", the function's defaults otherwise (ACW).
  bool Prepare(const QStringList& stepModes) {
    // The order is fixed: open the line, send the two set-up commands, fill the step table, then
    // load it over the channel.
    if (!sim.Started() || !line.Open(sim.LinkPath())) return false;
    state.ModelName = "QVT-4104";
    state.Connected = true;
    channel->SetAndVerify("TEST:RET ON", "TEST:RET?", "ON");
    channel->SetAndVerify("MAIN:FUNC MANU", "MAIN:FUNC?", "MANU MODE");
    // Row 0 is the heading, so two steps need three rows and step r takes its text from
    // stepModes[r - 1].
    steps.SetRowCount(static_cast<int>(stepModes.size()) + 1);
    for (int r = 1; r <= stepModes.size(); ++r) {
      FillDefaultStep(steps, r);
      // "Off/Continue/GB" gives three parts and selects GB; two parts keep the default function.
      // The modes are written after the defaults, so those of the test stand.
      const QStringList pf = stepModes[r - 1].split(u'/');
      if (pf.size() > 2) {
        ApplyFunctionDefaults(steps, r, pf[2], state.ModelName);
        steps.SetCell(r, kFunction, pf[2]);
      }
      steps.SetCell(r, kPassHold, pf[0]);
      steps.SetCell(r, kFailMode, pf[1]);
    }
    steps.RenumberSteps();
    NoProgress progress;
    LoaderContext context{*channel, steps, state, dialogs, progress};
    LoadProcedure(context);
    // A load counts only without a failed exchange, and a warning fails Prepare too; so tests
    // start with an empty warning list and can compare it whole.
    state.ParamsLoaded = !state.ExchangeFailed;
    return state.ParamsLoaded && dialogs.Warnings().isEmpty();
  }

  // A hold leaves both buttons enabled, Start to go on and Stop to give up; after an ended run
  // Stop is disabled.
  bool Held() const {
    return !state.TestRunning && page->StartBtn->isEnabled() && page->StopBtn->isEnabled();
  }
  bool Finished() const { return !state.TestRunning && state.RunFinished; }
  QString Verdict(int row) const { return page->Results().Cell(row, kResultVerdict); }
  int Count(const QString& line) const { return sim.ReceivedLines().count(line); }
};

}  // namespace

// Each test builds its own Bench and so its own simulator and state. Line events and timer ticks
// need the event loop, which runs during the QTRY waits and qWait; checks right after a click see
// what was done before it returned.
class TestRunEndToEnd : public QObject {
  Q_OBJECT
 private slots:
  void threeStepsWithHoldAndResume() {
    Bench b({});
    QVERIFY(b.Prepare({"Off/Continue", "On/Continue", "Off/Continue"}));
    b.page->StartBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(b.Held(), 2 * kStepTimeoutMs);
    // Heading plus two rows: step 2 passed with Pass_Hold On. The second click must go on with
    // step 3 in the same table rather than start over.
    QCOMPARE(b.page->Results().RowCount(), 3);
    QCOMPARE(b.Verdict(1), QStringLiteral("PASS"));
    QCOMPARE(b.Verdict(2), QStringLiteral("PASS"));
    QVERIFY(!b.page->MeasSaveBtn->isEnabled());
    b.page->StartBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(b.Finished(), kStepTimeoutMs);
    QCOMPARE(b.page->Results().RowCount(), 4);
    QCOMPARE(b.page->Results().Cell(3, kResultStep), QStringLiteral("3"));
    QCOMPARE(b.Verdict(3), QStringLiteral("PASS"));
    QCOMPARE(b.page->Results().Cell(3, kResultMeasured2), QStringLiteral("0.500 mA"));
    QCOMPARE(b.page->Results().Cell(3, kResultTime), QStringLiteral("1.0 S"));
    QCOMPARE(b.Count(QStringLiteral("MANU:STEP 003;:MANU:STEP?")), 1 + 1);  // loaded, then run
    QCOMPARE(b.Count(QStringLiteral("MEAS?")), 3);
    QVERIFY(b.dialogs.Warnings().isEmpty());
    QVERIFY(b.page->MeasSaveBtn->isEnabled());
  }

  // The simulator's reply layout for every function, read back by the parser.
  void everyFunctionIsMeasured() {
    Bench b({});
    QVERIFY(b.Prepare({"Off/Continue/DCW", "Off/Continue/IR", "Off/Continue/GB"}));
    b.page->StartBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(b.Finished(), 3 * kStepTimeoutMs);
    const ResultTable& r = b.page->Results();
    QCOMPARE(r.RowCount(), 4);
    QCOMPARE(r.Cell(1, kResultMeasured1), QStringLiteral("0.100 kV"));
    QCOMPARE(r.Cell(1, kResultMeasured2), QStringLiteral("0.500 mA"));
    QCOMPARE(r.Cell(2, kResultFunction), QStringLiteral("IR"));
    QVERIFY2(r.Cell(2, kResultMeasured2).endsWith(QStringLiteral(" MOhm")), qPrintable(r.Cell(2, kResultMeasured2)));
    QCOMPARE(r.Cell(3, kResultMeasured1), QStringLiteral("3.00 A"));
    QCOMPARE(r.Cell(3, kResultMeasured2), QStringLiteral("50.0 mOhm"));
    for (int row = 1; row <= 3; ++row) QCOMPARE(b.Verdict(row), QStringLiteral("PASS"));
    QVERIFY(b.dialogs.Warnings().isEmpty());
  }

  void failModeStopEndsTheRun() {
    Bench b({QStringLiteral("--verdicts"), QStringLiteral("FAIL")});
    QVERIFY(b.Prepare({"Off/Stop", "Off/Continue"}));
    b.page->StartBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(b.Finished(), kStepTimeoutMs);
    QCOMPARE(b.page->Results().RowCount(), 2);
    QCOMPARE(b.Verdict(1), QStringLiteral("FAIL"));
    QVERIFY(!b.page->StopBtn->isEnabled());
  }

  void stopDuringHoldThenResume() {
    Bench b({QStringLiteral("--verdicts"), QStringLiteral("HI,PASS")});
    QVERIFY(b.Prepare({"Off/Hold", "Off/Continue"}));
    b.page->StartBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(b.Held(), kStepTimeoutMs);
    QCOMPARE(b.Verdict(1), QStringLiteral("FAIL(HI)"));
    b.page->StopBtn->click();
    // Stop replaces the verdict of the held step and sends its command once, all before the click
    // returns, so no wait is needed.
    QCOMPARE(b.Verdict(1), QStringLiteral("STOP"));
    QCOMPARE(b.Count(QStringLiteral("FUNC:TEST OFF;:FUNC:TEST?")), 1);
    QVERIFY(!b.state.ExchangeFailed);
    b.page->StartBtn->click();  // the stopped step held on failure: go on with step 2
    QTRY_VERIFY_WITH_TIMEOUT(b.Finished(), kStepTimeoutMs);
    QCOMPARE(b.page->Results().Cell(2, kResultStep), QStringLiteral("2"));
    QCOMPARE(b.Verdict(2), QStringLiteral("PASS"));
  }

  void stopWhileTheStepRunsIsConfirmedAfterItsOk() {
    // A long test: Stop comes while the instrument still tests.
    Bench b({QStringLiteral("--time-scale"), QStringLiteral("3")});
    QVERIFY(b.Prepare({"Off/Continue", "Off/Continue"}));
    b.page->StartBtn->click();
    QVERIFY(b.state.TestRunning);
    b.page->StopBtn->click();
    QVERIFY(!b.state.ExchangeFailed);
    QCOMPARE(b.Count(QStringLiteral("FUNC:TEST OFF;:FUNC:TEST?")), 1);
    QCOMPARE(b.Verdict(1), QStringLiteral("STOP"));
    // Gives a late step timer or test reply time to act: thirty times the 10 ms of the timer. A
    // MEAS? now would mean the stopped step was still being measured.
    QTest::qWait(300);
    QCOMPARE(b.Count(QStringLiteral("MEAS?")), 0);
  }

  void fiveBadMeasurementRepliesEndTheRun() {
    Bench b({QStringLiteral("--fault"), QStringLiteral("badmeas:5")});
    QVERIFY(b.Prepare({"Off/Continue", "Off/Continue"}));
    b.page->StartBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(b.Finished(), kStepTimeoutMs);
    QCOMPARE(b.dialogs.Warnings(), QStringList{QStringLiteral("Receive ''Measure'' Error !")});
    // Step 1 is asked five times, then the run ends with one warning; step 2 gets no row.
    QCOMPARE(b.Count(QStringLiteral("MEAS?")), 5);
    QCOMPARE(b.page->Results().RowCount(), 2);
    QCOMPARE(b.Verdict(1), QString());  // never PASS without its measurement
    QVERIFY(b.page->MeasSaveBtn->isEnabled());
  }

  void missingOkIsEndedWithStop() {
    Bench b({QStringLiteral("--fault"), QStringLiteral("nook")});
    QVERIFY(b.Prepare({"Off/Continue", "Off/Continue"}));
    b.page->StartBtn->click();
    // 1.5 s is well beyond the scaled test time, yet without the OK nothing may be measured and
    // the run stays open until Stop.
    QTest::qWait(1500);
    QVERIFY(b.state.TestRunning);
    QCOMPARE(b.Count(QStringLiteral("MEAS?")), 0);
    b.page->StopBtn->click();
    QVERIFY(!b.state.TestRunning);
    QCOMPARE(b.Verdict(1), QStringLiteral("STOP"));
    QVERIFY(b.page->StartBtn->isEnabled() && !b.page->StopBtn->isEnabled());
  }

  void hangUpDuringARunKeepsTheRows() {
    Bench b({});
    QVERIFY(b.Prepare({"Off/Continue", "On/Continue", "Off/Continue"}));
    b.page->StartBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(b.Held(), 2 * kStepTimeoutMs);
    b.page->StartBtn->click();
    b.sim.Stop();  // the line goes away while step 3 runs
    QTRY_VERIFY_WITH_TIMEOUT(b.offlineCount > 0, kStepTimeoutMs);
    QVERIFY(!b.state.Connected);
    QVERIFY(b.Finished());
    QCOMPARE(b.dialogs.Warnings(), QStringList{QStringLiteral("''QVT-4104'' ComPort Off_Line !")});
    QCOMPARE(b.Verdict(1), QStringLiteral("PASS"));
    QCOMPARE(b.Verdict(2), QStringLiteral("PASS"));
    QVERIFY(b.page->MeasSaveBtn->isEnabled() && !b.page->StopBtn->isEnabled());

    QTemporaryDir dir;
    b.state.ResultDir = dir.path();
    b.dialogs.fileAnswers.push_back(dir.filePath(QStringLiteral("lost")));
    b.page->MeasSaveBtn->click();
    QFile saved(dir.filePath(QStringLiteral("lost_TestMeasResult.txt")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The split leaves an empty last entry after the final line end. Entries 0 to 6 precede the
    // results, so lines[7] is step 1; trimmed drops a possible carriage return.
    const QByteArrayList lines = saved.readAll().split('\n');
    QCOMPARE(lines.size(), qsizetype(7 + 3 + 2));  // header, names, 3 rows, END and after it
    QVERIFY(lines[7].trimmed().endsWith("PASS"));
  }

  void singleAndSequenceOverSeveralLoops() {
    Bench b({});
    // The only step is also the last, so On/Hold must not hold the run.
    QVERIFY(b.Prepare({"On/Hold"}));
    b.page->LoopEdit->setText(QStringLiteral("2"));
    for (int run = 0; run < 2; ++run) {
      b.page->StartBtn->click();
      QTRY_VERIFY_WITH_TIMEOUT(b.Finished(), 2 * kStepTimeoutMs);
    }
    // Further runs add to the table: two runs of two loops give 4 rows plus the heading. With
    // Single set, Start begins afresh: 2 rows plus the heading.
    QCOMPARE(b.page->Results().RowCount(), 5);
    QCOMPARE(b.page->Results().Cell(4, kResultLoop), QStringLiteral("2"));
    b.page->SingleRadio->setChecked(true);
    b.page->StartBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(b.Finished(), 2 * kStepTimeoutMs);
    QCOMPARE(b.page->Results().RowCount(), 3);
    QCOMPARE(b.page->Results().Cell(1, kResultLoop), QStringLiteral("1"));
    QCOMPARE(b.page->Results().Cell(2, kResultLoop), QStringLiteral("2"));
  }
};

QVT_REGISTER_TEST(TestRunEndToEnd);

// QApplication must exist before the first widget, and every Bench creates a page with buttons.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return qvt::test::RunRegisteredTests(argc, argv);
}

#include "TestRunEndToEnd.moc"
