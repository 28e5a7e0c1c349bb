// Every fault qvt-sim can play, during connection, loading, a run and the
// utility settings, against the real main window: the boxes the operator
// has to close (or none), never two open at once, no hang (every wait has a
// deadline), a usable window, no lost steps or result rows, and a reconnect
// afterwards. The boxes behave as modal ones do: each runs a nested event
// loop while open. The outcomes are printed as a Markdown table;
// QVT_WRITE_MATRIX=1 also writes it next to this file.

#include "AcceptanceSupport.h"

#include "designer/StepTable.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>

#include <array>
#include <optional>

using namespace qvt;
using namespace qvt::test;

namespace {

// These are upper bounds and not pauses: WaitUntil returns as soon as its condition holds, so a
// larger value slows down only a session that fails.
constexpr int kLoadDeadlineMs = 40000;
constexpr int kUtilityPanelMs = 1000;

// Two steps of different functions, as an earlier session saved them.
const QByteArray kProcedure =
    "Date:2025/06/12\r\nTime:14:03:59\r\nFile_Name:matrix_ProDes.txt\r\nVersion:1.250612\r\n"
    "Exe_DateTime=2025/06/12-10:00:00\r\n**********ProDesStep**********\r\n"
    "Step Step_Name Function Freq.(Hz) Test_Value Unit Hi_Set Unit Lo_Set Unit Ref Unit Ramp(S) "
    "Timer(S) ARC_Mode ARC_Value(mA) Pass_Hold Fail_Mode Max_Hold Ground\r\n"
    "1 M1 ACW 50 1.500 KV 0.500 mA 0.000 mA 0.000 mA 0.1 1.0 Off (null) Off Continue Off Off\r\n"
    "2 M2 GB 60 10.00 A 100.0 m_ohm 0.0 m_ohm 0.0 m_ohm (null) 1.0 (null) (null) Off Continue Off "
    "(null)\r\n"
    "**********END**********\r\n";

// The order is the order of play, and each value is also the index into the names below, the cells
// of a row and the line counts. A new phase goes before kPhaseCount, which sizes those arrays.
enum Phase { kConnect, kLoad, kRun, kUtility, kPhaseCount };
const std::array<const char*, kPhaseCount> kPhaseNames{"connect", "load", "run",
                                                       "utility settings"};

// One line of the printed table. Play fills it from left to right, so a session that fails midway
// leaves the later cells empty.
struct MatrixRow {
  QString fault;
  std::array<QString, kPhaseCount> cells;
  QString reconnect;
};

// The rows outlive the single test, since both groups of tests add to them and cleanupTestCase
// prints them together at the end.
QList<MatrixRow>& Matrix() {
  static QList<MatrixRow> rows;
  return rows;
}

// Lines the simulator had received at the end of each phase of a fault-free
// session: a hang-up is placed inside a phase from these.
std::optional<std::array<qsizetype, kPhaseCount>>& BaselineLines() {
  // Empty until a fault-free session has been played, either as the row "none" or by
  // EnsureBaseline.
  static std::optional<std::array<qsizetype, kPhaseCount>> lines;
  return lines;
}

QString Quoted(const QStringList& texts) {
  QStringList quoted;
  // Each text is taken as a copy because replace changes it in place. A line feed becomes a
  // backslash and an n, which keeps a box text within its table row.
  for (QString text : texts) quoted << u'"' + text.replace(u'\n', QStringLiteral("\\n")) + u'"';
  return quoted.join(QStringLiteral(", "));
}

// What happened and the boxes the operator closes, in the order shown.
QString WithMessages(const QString& what, const QStringList& messages) {
  // The results read like "loaded; no box" or "off line; 1 box: ..." and are compared word for
  // word with the expected cells, so a change of wording here has to be made there too.
  if (messages.isEmpty()) return what + QStringLiteral("; no box");
  const QString count = messages.size() == 1 ? QStringLiteral("1 box")
                                             : QStringLiteral("%1 boxes").arg(messages.size());
  return what + QStringLiteral("; ") + count + QStringLiteral(": ") + Quoted(messages);
}

QStringList Messages(const ScriptedDialogs& dialogs) {
  QStringList texts;
  for (const ShownBox& box : dialogs.shown) texts << box.text;
  return texts;
}

QString MarkdownTable() {
  QString table = QStringLiteral(
      "| fault | connect | load | run | utility settings | reconnect |\n"
      "|---|---|---|---|---|---|\n");
  for (const MatrixRow& row : Matrix()) {
    table += QStringLiteral("| `%1` |").arg(row.fault);
    for (const QString& cell : row.cells) table += u' ' + cell + QStringLiteral(" |");
    table += u' ' + row.reconnect + QStringLiteral(" |\n");
  }
  return table;
}

// One session against one faulty simulator: the phases in order, each one
// only when the one before left something to do.
class FaultSession {
 public:
  FaultSession(const QStringList& faultArgs, int runWaitMs)
      : faultArgs_(faultArgs), runWaitMs_(runWaitMs) {
    dialogs_.modal = true;
  }

  // False when a check failed (QTest has recorded which).
  bool Play(MatrixRow& row) {
    // The fault arguments come last and may be empty, which gives an instrument without faults.
    sim_ = std::make_unique<SimProcess>(QStringList{"--model", "QVT-4204", "--time-scale", "0.05"} +
                                        faultArgs_);
    if (!sim_->Started()) return Fail("the simulator did not start");
    // The ports are set before the form is built, so that it cannot meet those of an earlier
    // session.
    PointPortsAt(*sim_);
    form_ = MakeForm(dialogs_);
    if (!OpenProcedure()) return false;

    for (int p = 0; p < kPhaseCount; ++p) {
      // Both records start afresh, so a cell lists only the boxes of its own phase and the check
      // below judges that phase alone.
      dialogs_.shown.clear();
      dialogs_.mostOpenAtOnce = 0;
      row.cells[p] = PlayPhase(Phase(p));
      // PlayPhase returns a cell text and cannot signal a failure itself; failed_ carries it.
      if (failed_) return false;
      if (dialogs_.mostOpenAtOnce > 1)
        return Fail(QStringLiteral("%1 boxes open at once in %2: %3")
                        .arg(dialogs_.mostOpenAtOnce)
                        .arg(kPhaseNames[p], Quoted(Messages(dialogs_))));
      if (!Intact(QStringLiteral("after %1").arg(kPhaseNames[p]))) return false;
      // Counted at the very end of the phase, so that the next line received belongs to the
      // following one. PlaceHangup relies on this.
      lines_[p] = sim_->ReceivedLines().size();
    }
    row.reconnect = Reconnect();
    // After a failed reconnect the window need not be in order, so Intact is asked only when
    // nothing has failed yet.
    return !failed_ && Intact(QStringLiteral("after the reconnect"));
  }

  std::array<qsizetype, kPhaseCount> LinesAfterPhases() const { return lines_; }

 private:
  // qFail records the failure but does not leave the calling function, hence the flag and the
  // false that callers pass on. The recorded position is the one in here, so the text has to say
  // what went wrong.
  bool Fail(const QString& why) {
    failed_ = true;
    QTest::qFail(qPrintable(why), __FILE__, __LINE__);
    return false;
  }

  bool OpenProcedure() {
    const QString path = QDir(form_->State().ProcDir).filePath("matrix_ProDes.txt");
    QFile file(path);
    // Comparing the size catches a file that was only partly written.
    if (!file.open(QIODevice::WriteOnly) || file.write(kProcedure) != kProcedure.size())
      return Fail("cannot write the procedure");
    file.close();
    // The answer has to be in place before the click, which asks for a file and gets this path.
    dialogs_.fileAnswers = {path};
    form_->ProDesPanel->ProDesOpenBtnClick();
    if (form_->Steps().StepCount() != 2 || !dialogs_.Warnings().isEmpty())
      return Fail("the procedure did not open");
    // This copy is what Intact compares the steps with after each phase.
    designed_ = form_->Steps();
    dialogs_.shown.clear();
    return true;
  }

  QString PlayPhase(Phase phase) {
    switch (phase) {
      case kConnect:
        return PlayConnect();
      case kLoad:
        return PlayLoad();
      case kRun:
        return PlayRun();
      case kUtility:
        return PlayUtility();
      case kPhaseCount:
        break;
    }
    return {};
  }

  QString PlayConnect() {
    const bool connected = Connect(*form_);
    QString what = connected ? QStringLiteral("connected") : QStringLiteral("off line");
    if (connected && !form_->State().FwExtendedRange)
      what += QStringLiteral(" (firmware not read)");
    return WithMessages(what, Messages(dialogs_));
  }

  QString PlayLoad() {
    // A dash marks a phase that could not be played. It differs from the empty text, which is
    // returned after a failure.
    if (!form_->State().Connected) return QStringLiteral("—");
    if (!LoadAndWait(*form_, kLoadDeadlineMs)) {
      Fail("the load did not end");
      return {};
    }
    return WithMessages(
        form_->State().ParamsLoaded ? QStringLiteral("loaded") : QStringLiteral("not loaded"),
        Messages(dialogs_));
  }

  QString PlayRun() {
    if (!form_->State().Connected || !form_->State().ParamsLoaded) return QStringLiteral("—");
    form_->QVTPag->setCurrentWidget(form_->TestMonTab);
    TestStatusPage& page = *form_->TestStatusPanel;
    page.StartBtn->click();
    QString what;
    // The wait ends both for a finished run and for one that stopped early; RunFinished tells them
    // apart. A run that does neither within runWaitMs_ is ended with Stop, which has to take
    // effect within five seconds.
    if (WaitUntil([&] { return RunEnded(*form_); }, runWaitMs_)) {
      what = form_->State().RunFinished ? QStringLiteral("ended") : QStringLiteral("held");
    } else {
      // The operator's way out of a run that waits for nothing.
      what = QStringLiteral("still running after %1 s, Stop").arg(runWaitMs_ / 1000);
      page.StopBtn->click();
      if (!WaitUntil([&] { return RunEnded(*form_); }, 5000)) {
        Fail("Stop did not end the run");
        return {};
      }
    }
    QStringList verdicts;
    // Row 0 is skipped, as in ResultRows, and column 19 is the last of the 20 that ResultRows
    // reads.
    for (int r = 1; r < page.Results().RowCount(); ++r) {
      const QString verdict = page.Results().Cell(r, 19);
      // A row without a verdict is named as such, or the joined list would hide it.
      verdicts << (verdict.isEmpty() ? QStringLiteral("(empty)") : verdict);
    }
    // Taken once the run has ended. From here on Intact insists on the same rows, so a later phase
    // or the reconnect must not touch them.
    results_ = ResultRows(*form_);
    return WithMessages(what + QStringLiteral(", verdicts ") + verdicts.join(u','),
                        Messages(dialogs_));
  }

  QString PlayUtility() {
    if (!form_->State().Connected) return QStringLiteral("—");
    form_->CommonUtility1Click();
    CommonUtilityPanel* panel = form_->CommonUtilityPanel_;
    // isHidden asks about the panel itself and does not depend on whether its parents are visible.
    if (panel->isHidden()) return WithMessages(QStringLiteral("not opened"), Messages(dialogs_));
    QString what = QStringLiteral("read");
    const QStringList onOpening = Messages(dialogs_);
    // A box during opening means that the settings were not read properly, so none is changed and
    // the panel is closed with Cancel below.
    if (onOpening.isEmpty()) {
      panel->findChild<QComboBox*>("LCDContrast")->setCurrentText(QStringLiteral("3"));
      panel->findChild<QPushButton*>("CommonUtilityOkBtn")->click();
      // Counts the exact line over the whole session, so repeated sends show up in the cell: three
      // of them give "contrast sent 3 times".
      const qsizetype sends = sim_->ReceivedLines().count("SYST:LCD:CONT 3;:SYST:LCD:CONT?");
      what += sends == 1 ? QStringLiteral(", Ok")
                         : QStringLiteral(", Ok (contrast sent %1 times)").arg(sends);
    }
    // The panel may have closed after Ok; Cancel is pressed, and noted in the cell, only when it
    // is still open.
    if (!panel->isHidden()) {
      panel->findChild<QPushButton*>("CommonUtilityCancelBtn")->click();
      what += QStringLiteral(", Cancel");
    }
    if (!WaitUntil([&] { return panel->isHidden(); }, kUtilityPanelMs)) {
      Fail("the utility overlay stayed open");
      return {};
    }
    return WithMessages(what, Messages(dialogs_));
  }

  QString Reconnect() {
    // PlaceHangup has already turned the arguments into a form such as "hangup:41", so the word is
    // searched for inside them.
    const bool hangup = faultArgs_.join(u' ').contains(QStringLiteral("hangup"));
    dialogs_.shown.clear();
    if (hangup) {
      // The line comes back by itself, as a re-plugged adapter does.
      if (!WaitUntil([&] { return !form_->State().Connected; }, 5000)) {
        Fail("the lost line was not noticed");
        return {};
      }
      // The form must first have noticed the loss. Waiting for the line alone could succeed before
      // it went down, and the connection would then be tried in the old state.
      if (!WaitUntil([&] { return sim_->LinkIsUp(); }, 3000)) {
        Fail("the simulator's line did not come back");
        return {};
      }
    } else {
      // For the other faults the instrument is replaced: the form has to notice that the old one
      // is gone before a new one starts.
      sim_->Stop();
      if (!WaitUntil([&] { return !form_->State().Connected; }, 5000)) {
        Fail("the stopped instrument was not noticed");
        return {};
      }
      // The fresh instrument gets no fault arguments, so a refused connection can only be blamed
      // on what the session left behind in the form.
      sim_ = std::make_unique<SimProcess>(QStringList{"--model", "QVT-4204"});
      if (!sim_->Started()) {
        Fail("the fresh simulator did not start");
        return {};
      }
      // The ports have to be pointed at the new process, or the form would look for the stopped
      // one.
      PointPortsAt(*sim_);
    }
    dialogs_.shown.clear();
    // This count is also the index of the first line sent by the reconnect. Asking for it with
    // value() gives an empty text if no line arrived.
    const qsizetype linesBefore = sim_->ReceivedLines().size();
    if (!Connect(*form_) || form_->State().ModelName != "QVT-4204" ||
        !form_->ProDesPanel->isEnabled()) {
      Fail(QStringLiteral("no reconnect: %1").arg(Quoted(Messages(dialogs_))));
      return {};
    }
    QString what = hangup ? QStringLiteral("ok (same instrument") : QStringLiteral("ok (fresh instrument");
    // A line lost during a test: the instrument may still be testing.
    if (sim_->ReceivedLines().value(linesBefore) == QStringLiteral("FUNC:TEST OFF;:FUNC:TEST?")) {
      what += StatusText(*form_).endsWith(QStringLiteral("Test left running: stopped"))
                  ? QStringLiteral(", test stopped first, status bar says so")
                  : QStringLiteral(", test stopped first");
    }
    return WithMessages(what + u')', Messages(dialogs_));
  }

  // Nothing designed or measured is lost, nothing is left hanging, and the
  // window is in the state its connection calls for.
  bool Intact(const QString& when) {
    // Runs after every phase, also after one that was skipped, so these rules must hold both on
    // line and off line.
    if (!(form_->Steps() == designed_)) return Fail(QStringLiteral("steps changed %1").arg(when));
    const QStringList rows = ResultRows(*form_);
    // results_ is empty until a run has been played; before that there is nothing to compare.
    if (!results_.isEmpty() && rows != results_)
      return Fail(QStringLiteral("result rows changed %1").arg(when));
    if (QApplication::activeModalWidget())
      return Fail(QStringLiteral("a modal window is open %1").arg(when));
    if (form_->Loader->IsLoadPanelVisible())
      return Fail(QStringLiteral("load panel shown %1").arg(when));
    if (!form_->QVTPag->isEnabled()) return Fail(QStringLiteral("pages locked %1").arg(when));
    if (form_->State().TestRunning) return Fail(QStringLiteral("still running %1").arg(when));
    const bool connected = form_->State().Connected;
    // The page must be usable exactly while connected. The message names the mismatch, so "locked"
    // goes with "connected".
    if (form_->ProDesPanel->isEnabled() != connected)
      return Fail(
          QStringLiteral("designer page %1 while %2, %3")
              .arg(connected ? "locked" : "usable", connected ? "connected" : "off line", when));
    if (form_->TestStatusPanel->isEnabled() != connected ||
        form_->CommonUtility1->isEnabled() != connected)
      return Fail(
          QStringLiteral("test page or utility menu do not follow the connection %1").arg(when));
    // Off line the whole page is disabled and the button with it. isEnabledTo leaves the page's
    // own state out and asks only whether the button would be usable once the page is.
    if (!form_->TestStatusPanel->StartBtn->isEnabledTo(form_->TestStatusPanel) ||
        form_->ProDesPanel->InEditMode())
      return Fail(QStringLiteral("buttons left in a running state %1").arg(when));
    return true;
  }

  QStringList faultArgs_;
  int runWaitMs_;
  // The form keeps a pointer to these dialogs. Members are destroyed in reverse order, so the form
  // goes first, then the simulator and last the dialogs; moving this line below form_ would leave
  // the pointer dangling.
  ScriptedDialogs dialogs_;
  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<TQVTForm> form_;
  StepTable designed_;
  QStringList results_;
  std::array<qsizetype, kPhaseCount> lines_{};
  bool failed_ = false;
};

}  // namespace

class TestFaultMatrix : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    // Set before the first form is built, so that the sessions do not use the home of the person
    // running the tests. The folder is removed together with home_.
    qputenv("HOME", home_.path().toLocal8Bit());
  }

  // Faults the simulator plays from its first reply on.
  void wholeSessionFaults_data() { Columns(); }
  void wholeSessionFaults() { PlayRow(); }

  // Faults that strike one phase: the hang-up placed by line count, the
  // others bound to the load (error check) or the run (measurement, "OK").
  void phaseFaults_data() { Columns(); }
  void phaseFaults() { PlayRow(); }

  void cleanupTestCase() {
    const QString table = MarkdownTable();
    qInfo().noquote() << "\n" + table;
    // The table is printed in every run, but the file is replaced only on request, since a run of
    // selected rows would overwrite it with a partial table.
    if (qEnvironmentVariableIntValue("QVT_WRITE_MATRIX") == 1) {
      QFile file(QStringLiteral(QVT_ACCEPTANCE_DIR "/fault-matrix.md"));
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(
          "# Fault matrix\n\n"
          "Written by `QVT_WRITE_MATRIX=1 test_acceptance_faults` (all rows in one run): every "
          "fault "
          "of qvt-sim against the real main window, QVT-4204, a two-step procedure (ACW, GB). Each "
          "cell is what the operator sees in that phase and the boxes they close, each box modal "
          "(a nested event loop while open), never two open at once; \"—\" means the phase cannot happen "
          "because the one before left no connection or nothing loaded. Every row also passed the "
          "test's checks: no crash, no wait past its deadline, steps and result rows unchanged, "
          "pages enabled exactly while connected, no dialog or load panel left open.\n\n");
      file.write(table.toUtf8());
    }
  }

 private:
  void Columns() {
    QTest::addColumn<QStringList>("faultArgs");
    QTest::addColumn<QStringList>("expected");  // connect, load, run, utility, reconnect
    QTest::addColumn<int>("runWaitMs");
    const QString test = QString::fromLatin1(QTest::currentTestFunction());
    // The list is chosen by the name of the running test function, so renaming wholeSessionFaults
    // would silently give it the other cases.
    for (const Case& c : test.startsWith("whole") ? WholeSessionCases() : PhaseCases())
      QTest::newRow(qPrintable(c.name)) << c.args << c.expected << c.runWaitMs;
  }

  struct Case {
    QString name;
    QStringList args;
    QStringList expected;
    // Rows may leave this out; "nook" shortens it because its run never ends by itself and would
    // use up the whole wait.
    int runWaitMs = 15000;
  };

  static QStringList Fault(const QString& fault) { return {"--fault", fault}; }

  // What the operator sees, phase by phase; "—" where the phase cannot
  // happen because the one before left no connection or no loaded procedure.
  static constexpr const char* kNone = "—";
  static constexpr const char* kConnected = "connected; no box";
  static constexpr const char* kLoaded = "loaded; no box";
  static constexpr const char* kRan = "ended, verdicts PASS,PASS; no box";
  static constexpr const char* kUtilityOk = "read, Ok; no box";
  static constexpr const char* kFresh = "ok (fresh instrument); no box";
  static constexpr const char* kSame = "ok (same instrument); no box";
  // The quotes that hold the model name in kLost are empty here, because no instrument has
  // identified itself yet.
  static constexpr const char* kNoAnswer = "off line; 1 box: \"'''' ComPort Off_Line !\"";
  // Unlike the texts above this is only the part after the semicolon; the rows put what happened
  // in front of it.
  static constexpr const char* kLost = "1 box: \"''QVT-4204'' ComPort Off_Line !\"";

  QList<Case> WholeSessionCases() {
    const QString rejected =
        "off line; 1 box: \"The Software for QVT-4101,QVT-4102,QVT-4103,QVT-4104,\\n"
        "                                QVT-4203,QVT-4204,                  \\n"
        "                                QVT-4201B,QVT-4202B,QVT-4203B. !\"";
    return {
        {"silent", Fault("silent"), {kNoAnswer, kNone, kNone, kNone, kFresh}},
        {"late:60", Fault("late:60"), {kConnected, kLoaded, kRan, kUtilityOk, kFresh}},
        // Every reply after its read: as good as none.
        {"late:250", Fault("late:250"), {kNoAnswer, kNone, kNone, kNone, kFresh}},
        {"split:40", Fault("split:40"), {kConnected, kLoaded, kRan, kUtilityOk, kFresh}},
        // Half an identification is taken: the model only, so the narrow
        // limits. Every setting is confirmed at its third send.
        {"split:200",
         Fault("split:200"),
         {"connected (firmware not read); no box", kLoaded, kRan,
          "read, Ok (contrast sent 3 times); no box", kFresh}},
        {"garbage:7", Fault("garbage:7"), {kConnected, kLoaded, kRan, kUtilityOk, kFresh}},
        {"garbage:1", Fault("garbage:1"), {rejected, kNone, kNone, kNone, kFresh}},
    };
  }

  // The pairs that begin with "hangup" are not yet arguments for the simulator: PlayRow replaces
  // them once the line counts are known. "none" stands first so that its session supplies those
  // counts.
  QList<Case> PhaseCases() {
    return {
        {"none", {}, {kConnected, kLoaded, kRan, kUtilityOk, kFresh}},
        {"hangup in connect", {"hangup", "connect"}, {kNoAnswer, kNone, kNone, kNone, kSame}},
        {"hangup in load",
         {"hangup", "load"},
         {kConnected, QStringLiteral("not loaded; %1").arg(kLost), kNone, kNone, kSame}},
        {"hangup in run",
         {"hangup", "run"},
         {kConnected, kLoaded, QStringLiteral("ended, verdicts (empty); %1").arg(kLost), kNone,
          "ok (same instrument, test stopped first, status bar says so); no box"}},
        {"hangup in utility",
         {"hangup", "utility"},
         {kConnected, kLoaded, kRan, QStringLiteral("not opened; %1").arg(kLost), kSame}},
        {"error:2:33",
         Fault("error:2:33"),
         {kConnected, "not loaded; 1 box: \"Step2 ''Lo_Set'' parameter setting error !\"", kNone,
          kUtilityOk, kFresh}},
        {"badmeas:2", Fault("badmeas:2"), {kConnected, kLoaded, kRan, kUtilityOk, kFresh}},
        // The measurement never arrived: the run ends there and the row claims no verdict.
        {"badmeas:5",
         Fault("badmeas:5"),
         {kConnected, kLoaded, "ended, verdicts (empty); 1 box: \"Receive ''Measure'' Error !\"",
          kUtilityOk, kFresh}},
        {"nook",
         Fault("nook"),
         {kConnected, kLoaded, "still running after 4 s, Stop, verdicts STOP; no box",
          kUtilityOk, kFresh},
         4000},
    };
  }

  // A hang-up right after the first line of a phase.
  static QStringList PlaceHangup(const QString& phase) {
    const std::array<qsizetype, kPhaseCount>& after = *BaselineLines();
    qsizetype before = 0;
    if (phase == "load") before = after[kConnect];
    if (phase == "run") before = after[kLoad];
    if (phase == "utility") before = after[kRun];
    return Fault(QStringLiteral("hangup:%1").arg(before + 1));
  }

  void EnsureBaseline() {
    // Needed when a hang-up row is run on its own; after "none" has passed, the counts are there
    // and no extra session is played.
    if (BaselineLines()) return;
    FaultSession baseline({}, 15000);
    MatrixRow ignored;
    QVERIFY(baseline.Play(ignored));
    BaselineLines() = baseline.LinesAfterPhases();
  }

  void PlayRow() {
    QFETCH(QStringList, faultArgs);
    QFETCH(QStringList, expected);
    QFETCH(int, runWaitMs);
    QString name = QString::fromLatin1(QTest::currentDataTag());
    if (faultArgs.value(0) == "hangup") {
      EnsureBaseline();
      // A failed QVERIFY leaves only the function it stands in, so EnsureBaseline can return here
      // without counts. This stops the test before PlaceHangup reads them.
      QVERIFY(BaselineLines());
      const QString phase = faultArgs.value(1);
      faultArgs = PlaceHangup(phase);
      name = faultArgs.value(1) + QStringLiteral(" (in ") + phase + u')';
    }
    FaultSession session(faultArgs, runWaitMs);
    MatrixRow row;
    row.fault = faultArgs.isEmpty() ? QStringLiteral("none") : name;
    const bool played = session.Play(row);
    // Recorded before the checks, so that a failed session still appears in the table with the
    // cells it reached.
    Matrix().push_back(row);
    if (faultArgs.isEmpty() && played) BaselineLines() = session.LinesAfterPhases();
    QVERIFY(played);
    // Five texts in the order of the table columns: the four phases, then the reconnect. QCOMPARE
    // needs the expected list in the same order.
    QStringList actual(row.cells.begin(), row.cells.end());
    actual << row.reconnect;
    QCOMPARE(actual, expected);
  }

  QTemporaryDir home_;
};

// Written out because the widgets need a QApplication before any test runs. The exit code is that
// of qExec, zero when all tests passed, and the include below supplies the moc code for a Q_OBJECT
// class defined in a source file.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TestFaultMatrix test;
  return QTest::qExec(&test, argc, argv);
}
#include "TestFaultMatrix.moc"
