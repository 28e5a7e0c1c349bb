// Loads over a pseudo-terminal into qvt-sim with the real serial line, the
// real channel and the real pacing, and checks the traffic the simulator saw.

#include "designer/ProcedureFile.h"
#include "link/SystemSerialLine.h"
#include "loader_ui/LoadController.h"
#include "support/MultiTestMain.h"
#include "support/SimProcess.h"
#include "LoaderFixture.h"

#include <QPushButton>
#include <QTabWidget>

using namespace qvt;
using namespace qvt::test;

namespace {

// Starts a simulator and opens the line to it, with everything a load needs. The constructor
// cannot report a failure, so each test checks opened before it goes on.
struct SimLoad {
  explicit SimLoad(const QByteArray& model, const QStringList& faults = {}) : sim(SimArgs(model, faults)) {
    state.ModelName = model;
    state.Connected = true;
    if (!sim.Started()) return;
    line.SetBaudRate(115200);
    opened = line.Open(sim.LinkPath());
  }

  // Each fault becomes its own pair of arguments: model QVT-4102 with "error:3:26" gives --model
  // QVT-4102 --fault error:3:26.
  static QStringList SimArgs(const QByteArray& model, const QStringList& faults) {
    QStringList args{QStringLiteral("--model"), QString::fromLatin1(model)};
    for (const QString& fault : faults) args << QStringLiteral("--fault") << fault;
    return args;
  }

  void SetSteps(const QList<QStringList>& steps) {
    // Steps occupy rows from 1 on, so six steps need seven rows. A step list that is too short
    // fills its remaining cells with empty text.
    table.SetRowCount(static_cast<int>(steps.size()) + 1);
    for (int row = 1; row <= steps.size(); ++row)
      for (int c = 0; c < kStepColumnCount; ++c) table.SetCell(row, c, steps[row - 1].value(c));
  }

  // Runs the whole load in this call, without the controller. The outcome is left in state,
  // dialogs and progress.
  void Load() {
    LoaderContext context{channel, table, state, dialogs, progress};
    LoadProcedure(context);
  }

  // Declared first and so destroyed last: the line is gone before the simulator object is.
  SimProcess sim;
  SystemSerialLine line;
  BlockingPacer pacer;
  ScriptedDialogs dialogs;
  FormState state;
  int offlineCalls = 0;
  // Built from the line, pacer, dialogs and state, which must therefore stay declared above it.
  // The callback stands for the form going offline; it counts its calls and clears the connection
  // flag.
  CommandChannel channel{line, pacer, dialogs, state, [this] {
    ++offlineCalls;
    state.Connected = false;
  }};
  StepTable table;
  RecordingProgress progress;
  bool opened = false;
};

// The command of a logged line: up to the first blank or ";".
QString CommandOf(const QString& line) {
  // A line with neither stop character is returned whole, as with "*CLS".
  qsizetype end = line.size();
  // The earlier of the two stops wins. In "MANU:STEP 001;:MANU:STEP?" the blank is at 9 and the
  // semicolon at 13, so the result is "MANU:STEP".
  for (QChar stop : {u' ', u';'}) {
    const qsizetype at = line.indexOf(stop);
    if (at >= 0 && at < end) end = at;
  }
  return line.left(end);
}

// The prescribed order of one step's commands.
QStringList ExpectedCommands(const QStringList& step) {
  const QString f = step[kFunction];
  // An empty arc mode counts as off, just like "Off". With the arc on, a second ARCC is expected
  // after ARCM.
  const bool arcOn = !step[kArcMode].isEmpty() && step[kArcMode] != QStringLiteral("Off");
  QStringList c{"MANU:STEP", "MANU:NAME", "MANU:EDIT:MODE"};
  if (f == "ACW") {
    // Limits and times appear twice on purpose: the sends ahead of CHIS prepare the instrument,
    // and those after it follow the new high limit. CHIS? is a query alone, so its question mark
    // stays part of the command.
    c << "MANU:ACW:FREQ" << "MANU:ACW:VOLT" << "MANU:ACW:CHIS?" << "MANU:RTIM" << "MANU:ACW:TTIM"
      << "MANU:ACW:CLOS" << "MANU:ACW:REF" << "MANU:ACW:ARCC" << "MANU:ACW:CHIS" << "MANU:ACW:CLOS"
      << "MANU:ACW:REF" << "MANU:RTIM" << "MANU:ACW:TTIM" << "MANU:UTIL:ARCM";
    if (arcOn) c << "MANU:ACW:ARCC";
  } else if (f == "DCW") {
    // DCW has no frequency, and its times are sent only once, after the limits.
    c << "MANU:DCW:VOLT" << "MANU:DCW:CHIS?" << "MANU:DCW:CLOS" << "MANU:DCW:REF" << "MANU:DCW:ARCC"
      << "MANU:DCW:CHIS" << "MANU:DCW:CLOS" << "MANU:DCW:REF" << "MANU:RTIM" << "MANU:DCW:TTIM"
      << "MANU:UTIL:ARCM";
    if (arcOn) c << "MANU:DCW:ARCC";
  } else if (f == "IR") {
    // IR has no arc commands. RLOS and REF again come both before and after the high limit.
    c << "MANU:IR:VOLT" << "MANU:IR:RLOS" << "MANU:IR:REF" << "MANU:IR:RHIS" << "MANU:IR:RLOS"
      << "MANU:IR:REF" << "MANU:RTIM" << "MANU:IR:TTIM";
  } else {
    // Any function other than the three above is expected to load as GB, which has a frequency but
    // no RTIM.
    c << "MANU:GB:FREQ" << "MANU:GB:CURR" << "MANU:GB:RLOS" << "MANU:GB:REF" << "MANU:GB:RHIS"
      << "MANU:GB:RLOS" << "MANU:GB:REF" << "MANU:GB:TTIM";
  }
  c << "MANU:UTIL:PASS" << "MANU:UTIL:FAIL" << "MANU:UTIL:MAXH";
  // Only an empty field leaves this command out; a field of "Off" still sends it.
  if (!step[kGround].isEmpty()) c << "MANU:UTIL:GROUNDMODE";
  // The error query closes each step, so an instrument error can be tied to the step just sent.
  c << "SYST:ERR?";
  return c;
}

// Covers all four functions. Step 5 is the unnamed one that costs an extra send, and
// reloadWithLowerHighLimit picks steps 6 and 1 by their index, so keep the order when editing.
QList<QStringList> MixedProcedure4204() {
  return {
      {"1", "AC1", "ACW", "60", "1.500", "KV", "0.500", "mA", "0.000", "mA", "0.000", "mA", "0.1", "1.0",
       "Continue", "2.000", "Off", "Continue", "Off", "Off"},
      {"2", "DC2", "DCW", "", "2.000", "KV", "5.00", "mA", "1.00", "mA", "0.00", "mA", "0.5", "2.0", "Off", "",
       "On", "Hold", "Off", "On"},
      {"3", "IR3", "IR", "", "0.500", "KV", "50.00", "G_ohm", "0.500", "G_ohm", "0", "M_ohm", "0.1", "1.0", "",
       "", "Off", "Stop", "On", ""},
      {"4", "GB4", "GB", "50", "10.00", "A", "100.0", "m_ohm", "10.0", "m_ohm", "0.0", "m_ohm", "", "1.0", "", "",
       "Off", "Continue", "Off", ""},
      {"5", "", "IR", "", "1.000", "KV", "60.00", "G_ohm", "5.000", "G_ohm", "0.000", "G_ohm", "0.1", "1.0", "",
       "", "Off", "Continue", "Off", ""},
      {"6", "HI_ACW", "ACW", "50", "4.000", "KV", "100.0", "mA", "10.0", "mA", "0.0", "mA", "1.0", "60.0", "Stop",
       "150.0", "Off", "Continue", "Off", "Off"},
  };
}

// One step for each function, all of them named, so VerifyTraffic allows no repeated send here.
QList<QStringList> MixedProcedure4104() {
  return {
      {"1", "A1", "ACW", "50", "0.500", "KV", "1.000", "mA", "0.100", "mA", "0.000", "mA", "0.1", "1.0", "Stop",
       "1.000", "Off", "Continue", "Off", "Off"},
      {"2", "D2", "DCW", "", "1.000", "KV", "2.00", "mA", "0.00", "mA", "0.00", "mA", "0.1", "1.0", "Off", "",
       "Off", "Continue", "Off", "Off"},
      {"3", "I3", "IR", "", "0.500", "KV", "9999", "M_ohm", "1", "M_ohm", "0", "M_ohm", "0.1", "1.0", "", "",
       "Off", "Continue", "Off", ""},
      {"4", "G4", "GB", "60", "25.00", "A", "200.0", "m_ohm", "0.0", "m_ohm", "10.0", "m_ohm", "", "1.0", "", "",
       "Off", "Continue", "Off", ""},
  };
}

// Every field confirmed at its first send, except the unnamed steps, whose
// padded default name is confirmed by the second (the first reply is trimmed).
void VerifyTraffic(const SimLoad& load, const QList<QStringList>& steps) {
  // A failed comparison in this helper returns only from the helper and the calling test goes on,
  // so nothing after the call may rely on its success.
  const QStringList received = load.sim.ReceivedLines();
  // Merges only neighbouring equal lines, that is, resends. The same command sent again later in
  // the step stays in the list, so the order check still sees it.
  QStringList collapsed;
  for (const QString& line : received)
    if (collapsed.isEmpty() || collapsed.back() != line) collapsed << line;
  int unnamed = 0;
  QStringList expected{"*CLS"};
  for (const QStringList& step : steps) {
    expected << ExpectedCommands(step);
    if (step[kStepName].isEmpty()) ++unnamed;
  }
  QStringList commands;
  for (const QString& line : collapsed) commands << CommandOf(line);
  QCOMPARE(commands, expected);
  // Resends are counted here because the merged list hides them. With one unnamed step the raw log
  // must be exactly one line longer; any other retry fails the test.
  QCOMPARE(received.size(), collapsed.size() + unnamed);
}

}  // namespace

// Each test gets its own simulator process and judges the load by the lines that process logged,
// along with state and dialogs.
class TestLoadEndToEnd : public QObject {
  Q_OBJECT
 private slots:
  void mixedProcedureOn4204() {
    SimLoad load("QVT-4204");
    QVERIFY(load.opened);
    load.SetSteps(MixedProcedure4204());
    load.Load();
    QVERIFY2(!load.state.ExchangeFailed, qPrintable(load.dialogs.Warnings().join(u'|')));
    QVERIFY(load.dialogs.shown.empty());
    VerifyTraffic(load, MixedProcedure4204());
    const QStringList received = load.sim.ReceivedLines();
    // VerifyTraffic compares commands without their values, so three values are checked in full.
    // An IR high limit can go out as NULL instead of a number, and limits carry a small addition:
    // 0.500 G_ohm becomes 0.50005G and 100.0 becomes 100.00005.
    QVERIFY(received.contains("MANU:IR:RHIS NULL;:MANU:IR:RHIS?"));
    QVERIFY(received.contains("MANU:IR:RLOS 0.50005G;:MANU:IR:RLOS?"));
    QVERIFY(received.contains("MANU:GB:RHIS 100.00005;:MANU:GB:RHIS?"));
  }

  void mixedProcedureOn4104() {
    SimLoad load("QVT-4104");
    QVERIFY(load.opened);
    load.SetSteps(MixedProcedure4104());
    load.Load();
    QVERIFY2(!load.state.ExchangeFailed, qPrintable(load.dialogs.Warnings().join(u'|')));
    VerifyTraffic(load, MixedProcedure4104());
  }

  // The preparation lowers what the previous load left, so a much lower high
  // limit is taken although the old low limit was above it.
  void reloadWithLowerHighLimit() {
    SimLoad load("QVT-4204");
    QVERIFY(load.opened);
    QStringList step = MixedProcedure4204().value(5);
    // The sixth step moves to row 1, so its step number has to change with it.
    step[kStep] = QStringLiteral("1");
    load.SetSteps({step});
    load.Load();
    QVERIFY(!load.state.ExchangeFailed);
    // The simulator still holds the first load, with limits of 100.0 and 10.0 mA. The new high
    // limit of 0.500 mA lies below that old low limit.
    load.SetSteps({MixedProcedure4204().value(0)});
    load.Load();
    QVERIFY2(!load.state.ExchangeFailed, qPrintable(load.dialogs.Warnings().join(u'|')));
    // Shows the low limit being brought to 0.0, which makes room for the lower high limit.
    QVERIFY(load.sim.ReceivedLines().contains("MANU:ACW:CLOS 0.0;:MANU:ACW:CLOS?"));
  }

  void refusedValueStopsAtItsField() {
    SimLoad load("QVT-4101");
    QVERIFY(load.opened);
    QStringList step = WorkedExampleStep();
    step[kHiSet] = QStringLiteral("50.0");  // above the 42 mA of the 50 W family
    load.SetSteps({step});
    load.Load();
    QVERIFY(load.state.ExchangeFailed);
    QCOMPARE(load.dialogs.Warnings(), QStringList{QStringLiteral("Step1 ''Hi_Set'' parameter Setting or Quary error !")});
    const QStringList received = load.sim.ReceivedLines();
    // The first send and three repeats. As the last logged line is this one too, nothing follows
    // the refused field, not even the error query.
    QCOMPARE(received.count("MANU:ACW:CHIS 50.0;:MANU:ACW:CHIS?"), 4);
    QCOMPARE(received.back(), QStringLiteral("MANU:ACW:CHIS 50.0;:MANU:ACW:CHIS?"));
    // The order counts: the panel is hidden before the cell in row 1, column 6 is selected, and
    // the failure is reported last.
    QCOMPARE(load.progress.events, (QStringList{"start", "step 1", "hide", "select 1,6 result 6", "failed"}));
  }

  // Here each field is confirmed and the failure comes from the error query that closes step 3, so
  // the warning names the step and its function instead of a field.
  void instrumentErrorAfterStepThree() {
    SimLoad load("QVT-4102", {QStringLiteral("error:3:26")});
    QVERIFY(load.opened);
    QList<QStringList> steps;
    for (int row = 1; row <= 3; ++row) {
      QStringList step = WorkedExampleStep();
      step[kStep] = QString::number(row);
      steps << step;
    }
    // The expected warning contains DCW, so the third row cannot stay the worked ACW step.
    steps[2] = {"3", "DC3", "DCW", "", "5.000", "KV", "10.00", "mA", "0.00", "mA", "0.00", "mA", "0.1", "1.0",
                "Off", "", "Off", "Continue", "Off", "Off"};
    load.SetSteps(steps);
    load.Load();
    QVERIFY(load.state.ExchangeFailed);
    QCOMPARE(load.dialogs.Warnings(), QStringList{QStringLiteral("Step3DCW Over 50Wparameter setting error !")});
    const QStringList received = load.sim.ReceivedLines();
    // One query per step: the first two pass, and the third ends the load.
    QCOMPARE(received.count("SYST:ERR?"), 3);
    QCOMPARE(received.back(), QStringLiteral("SYST:ERR?"));
  }

  // With no replies at all, the first command that needs one is sent four times and the load gives
  // up. "*CLS" waits for no answer, so it appears once.
  void replyThatNeverComesStopsAfterFourSends() {
    SimLoad load("QVT-4101", {QStringLiteral("silent")});
    QVERIFY(load.opened);
    load.SetSteps({WorkedExampleStep()});
    load.Load();
    QVERIFY(load.state.ExchangeFailed);
    QCOMPARE(load.dialogs.Warnings(), QStringList{QStringLiteral("Step1 ''Step'' parameter Setting or Quary error !")});
    QCOMPARE(load.sim.ReceivedLines(),
             (QStringList{"*CLS", "MANU:STEP 001;:MANU:STEP?", "MANU:STEP 001;:MANU:STEP?",
                          "MANU:STEP 001;:MANU:STEP?", "MANU:STEP 001;:MANU:STEP?"}));
  }

  // A procedure file is outside input: a field that would add a command to
  // the line stops the load at that field, and the instrument never sees it.
  void hostileProcedureFileNeverReachesTheLine_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("hostile");
    QTest::addColumn<QString>("message");
    // Each row gives the text to find, its replacement and the warning that must follow. The
    // blanks around the text keep " 60 " from matching digits inside another value.
    QTest::newRow("name") << QByteArray(" AC1 ") << QByteArray(" AC1;:FUNC:TEST ")
                          << QStringLiteral("Step1 ''Step_Name'' parameter Setting or Quary error !");
    QTest::newRow("frequency") << QByteArray(" 60 ") << QByteArray(" 60;:FUNC:TEST ")
                               << QStringLiteral("Step1 ''Freq.'' parameter Setting or Quary error !");
    QTest::newRow("test value") << QByteArray(" 1.500 ") << QByteArray(" 1.500;:FUNC:TEST ")
                                << QStringLiteral("Step1 ''Set Volt/Current'' parameter Setting or Quary error !");
    // Only the first match is replaced, so the fail mode must be the first " Continue " the search
    // finds in the worked step.
    QTest::newRow("fail mode") << QByteArray(" Continue ") << QByteArray(" Continue;FUNC:TEST ")
                               << QStringLiteral("Step1 ''Fali_Mode'' parameter Setting or Quary error !");
  }
  void hostileProcedureFileNeverReachesTheLine() {
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, hostile);
    QFETCH(QString, message);
    StepTable clean;
    for (int c = 0; c < kStepColumnCount; ++c) clean.SetCell(1, c, WorkedExampleStep().value(c));
    // Starts from a file made by the real writer, so the replaced field is the only thing out of
    // the ordinary.
    QByteArray file = FormatProcedureFile(clean, {QDateTime::currentDateTime(), QStringLiteral("x_ProDes.txt"),
                                                  "Version:1.250612", QString()});
    // Starting 200 bytes past the marker keeps the search from matching text before that point. A
    // missing field gives -1 and fails the next check.
    const qsizetype at = file.indexOf(field, file.indexOf(kProcedureStartMarker) + 200);
    QVERIFY(at > 0);
    file.replace(at, field.size(), hostile);
    const ProcedureReadResult read = ParseProcedureText(file);
    // The parser accepts the altered file, so it is the load itself that has to stop at the field.
    QCOMPARE(read.status, ProcedureReadResult::Status::Read);

    SimLoad load("QVT-4101");
    QVERIFY(load.opened);
    load.table = read.table;
    load.Load();
    QVERIFY(load.state.ExchangeFailed);
    QCOMPARE(load.dialogs.Warnings(), QStringList{message});
    for (const QString& line : load.sim.ReceivedLines()) QVERIFY2(!line.contains(u"FUNC"), qPrintable(line));
  }

  // The simulator cuts to the display resolution and refuses what is out of range.
  void simulatorCutsAndRefuses() {
    // Talks to the simulator through the channel without the loader. The questions build on each
    // other, so their order matters.
    SimLoad load("QVT-4101");
    QVERIFY(load.opened);
    const auto ask = [&](const QByteArray& line) {
      load.channel.SendCommand(line);
      return load.channel.ReadReply();
    };
    // Cut, not rounded: 1.4999 becomes 1.499, where rounding would give 1.500.
    QCOMPARE(ask("MANU:ACW:VOLT 1.4999;:MANU:ACW:VOLT?"), QByteArray("1.499kV"));
    // A refused value leaves the old one in place and records an error. The first error query
    // returns it and the second finds none left.
    QCOMPARE(ask("MANU:ACW:VOLT 5.1;:MANU:ACW:VOLT?"), QByteArray("1.499kV"));
    QCOMPARE(ask("SYST:ERR?"), QByteArray("-222,Data out of range"));
    QCOMPARE(ask("SYST:ERR?"), QByteArray("0,No Error"));
    QCOMPARE(ask("MANU:ACW:CHIS 5.55555;:MANU:ACW:CHIS?"), QByteArray("05.55mA"));
    // A low limit equal to the high limit of 5.55 just set is not taken, so the reply stays at
    // zero.
    QCOMPARE(ask("MANU:ACW:CLOS 5.55;:MANU:ACW:CLOS?"), QByteArray("00.00mA"));
    // Names come back padded with blanks to ten characters.
    QCOMPARE(ask("MANU:NAME AB;:MANU:NAME?"), QByteArray("AB        "));
    // This model does not take DCW, so the reply still names the earlier mode; the step number 101
    // below is turned down the same way.
    QCOMPARE(ask("MANU:EDIT:MODE DCW;:MANU:EDIT:MODE?"), QByteArray("ACW"));
    QCOMPARE(ask("MANU:STEP 101;:MANU:STEP?"), QByteArray("001"));
  }

  // The line drops in the middle of a load started through the controller, so both the channel's
  // offline handling and the state of the page afterwards are checked.
  void hangUpDuringTheLoadGoesOffline() {
    SimLoad load("QVT-4101", {QStringLiteral("hangup:6")});
    QVERIFY(load.opened);
    load.SetSteps({WorkedExampleStep()});
    QWidget window;
    auto* pages = new QTabWidget(&window);
    auto* designerPage = new QWidget;
    // The first tab added becomes the current one, so the designer page is in front when the load
    // fails.
    pages->addTab(designerPage, QStringLiteral("Procedure Designer"));
    auto* designerPanel = new QWidget(designerPage);
    auto* loadButton = new QPushButton(designerPanel);
    QStringList selected;
    // The last two callbacks, result selection and idle test page, stay empty; this test records
    // only the designer selection.
    LoadController controller(LoadWiring{
        load.channel, load.table, load.state, load.dialogs, pages, designerPage, designerPanel, loadButton,
        &window, [] {}, [&](int row, QList<int> columns) { selected << QStringLiteral("%1,%2").arg(row).arg(columns.value(0)); },
        {}, {}});
    window.show();
    controller.ProDesLoadBtnClick();
    controller.StepTimerLoadTick();
    QVERIFY(load.state.ExchangeFailed);
    QVERIFY(!load.state.ParamsLoaded);
    // At least once, because the test does not fix how often the channel reports the loss.
    QVERIFY(load.offlineCalls >= 1);
    QVERIFY(!load.line.IsOpen());
    // One box: the line went. No field was refused, so none is named or selected.
    QCOMPARE(load.dialogs.Warnings(), QStringList{QStringLiteral("''QVT-4101'' ComPort Off_Line !")});
    QVERIFY(selected.isEmpty());
    // The page is usable again: no panel, controls enabled.
    QVERIFY(!controller.IsLoadPanelVisible());
    QVERIFY(pages->isEnabled());
    QVERIFY(designerPanel->isEnabled());
    QVERIFY(loadButton->isEnabled());
  }
};

QVT_REGISTER_TEST(TestLoadEndToEnd);

#include "TestLoadEndToEnd.moc"
