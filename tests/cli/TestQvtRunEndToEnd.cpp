// qvt-run itself, started as a process, against qvt-sim on a real
// pseudo-terminal; its rows are compared with the window's run control on
// the same procedure and simulator.

#include "../history/HistorySamples.h"
#include "cli/HeadlessRunView.h"
#include "cli/RowPrinter.h"
#include "designer/ProcedureFile.h"
#include "designer/StepDefaults.h"
#include "link/Connection.h"
#include "link/PortLock.h"
#include "link/SystemSerialLine.h"
#include "loader/ProcedureLoader.h"
#include "run/RunController.h"
#include "run/Units.h"
#include "station/StepReadings.h"
#include "history/RunExport.h"
#include "store/OpenResultStore.h"
#include "support/ScriptedDialogs.h"
#include "support/QvtRunProcess.h"
#include "support/SimProcess.h"
#include "QvtRunProcess.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#include <QTimer>
#include <QXmlStreamReader>

#include <tuple>

#include <csignal>
#include <sys/types.h>

using namespace qvt;
using namespace qvt::test;

namespace {

// The loader reports its progress through this interface. WindowRows has no panel to show it on,
// so the calls are taken and dropped.
class NoProgress final : public LoadProgress {
 public:
  void LoadStarting() override {}
  void StepStarting(int) override {}
  void HidePanel() override {}
  void SelectFailedField(int, int, int) override {}
  void LoadEnded(bool) override {}
};

// The rows the window's run control gives for `table`, as JSON objects.
// The rows the run control hands its journal, as the window's journal gets them.
class RowCapture final : public RunJournal {
 public:
  void RunStarted(const RunOpening&) override {}
  void RowFinished(const RunRow& row) override {
    // A held row handed again (STOP) replaces its first form.
    if (!rows.isEmpty() && rows.last()["record"].toInt() == row.recordNo) rows.removeLast();
    // Kept as JSON from the start, because the rows are compared with the objects parsed from
    // qvt-run's output.
    rows << cli::RowObject(row);
  }
  void RunEnded(const RunClosing&) override {}
  QList<QJsonObject> rows;
};

// Does inside the test process what the window does with an instrument: connect, load the
// procedure, start the run, and gather the rows through the journal. It starts a simulator of its
// own, so the caller passes the same `simArgs` to get the same verdicts. If connecting or loading
// fails the list comes back empty, which the caller's comparison with real rows then shows.
QList<QJsonObject> WindowRows(const StepTable& table, const QStringList& simArgs, const QString& loops) {
  SimProcess sim(SimArgs(simArgs));
  SystemSerialLine line;
  BlockingPacer pacer;
  ScriptedDialogs dialogs;
  FormState state;
  CommandChannel channel(line, pacer, dialogs, state, [&state] { state.Connected = false; });
  QList<QJsonObject> rows;
  if (!sim.Started() || !line.Open(sim.LinkPath())) return rows;
  if (!ConnectInstrument(channel, state, dialogs, [] {}).connected) return rows;
  // Connected, and ParamsLoaded after the load, are set by hand, as there is no form here to do
  // it. The load comes between them because it needs the connection and the run needs the load.
  state.Connected = true;
  NoProgress progress;
  LoaderContext context{channel, table, state, dialogs, progress};
  LoadProcedure(context);
  if (state.ExchangeFailed) return rows;
  state.ParamsLoaded = true;
  ResultTable results;
  cli::HeadlessRunView view(loops.toInt(), false, nullptr);
  // Stands in for the window's step timer. The controller asks for the next tick through the
  // callback passed to it, and as the timer is single-shot, no tick comes unless it was asked for.
  QTimer stepTimer;
  stepTimer.setSingleShot(true);
  stepTimer.setInterval(10);
  RunController controller(state, channel, dialogs, table, results, view, [&] { stepTimer.start(); },
                           nullptr);
  QObject::connect(&stepTimer, &QTimer::timeout, [&] { controller.StepTimerTimer(); });
  QObject::connect(&line, &SerialLine::CharactersReceived, [&](int n) { controller.QVTComRxChar(n); });
  RowCapture capture;
  // Set before the start, so that the first row cannot be missed.
  controller.SetJournal(&capture, nullptr);
  controller.StartBtnClick();
  // qWait runs the event loop, without which neither the timer nor the serial line would deliver
  // anything and the run would stand still. If the deadline passes, the rows so far are returned
  // and the comparison fails instead of the test hanging.
  QDeadlineTimer deadline(kRunTimeoutMs);
  while (state.TestRunning && !deadline.hasExpired()) QTest::qWait(20);
  channel.SendCommand("*RMTOFF");
  return capture.rows;
}

// Waits until the simulator has received `line`, after `after` when that is
// given; polled closely, so a signal sent then lands while qvt-run is still in
// the exchange that the line began.
bool WaitForReceived(const SimProcess& sim, const QString& line, const QString& after, int ms) {
  const QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    const QStringList received = sim.ReceivedLines();
    // Stays -1 until `after` has come, so an early `line` does not count. With "SYST:ERR?" as
    // `after`, the "MANU:STEP 001" line sent during the load is passed over and the one at the
    // step's start is found.
    const qsizetype from = after.isEmpty() ? 0 : received.indexOf(after);
    // A whole received line has to be equal to `line`: a part of it is not enough.
    if (from >= 0 && received.indexOf(line, from) >= 0) return true;
    QThread::msleep(2);
  }
  return false;
}

// Empty parts are dropped, so the newline at the end of the output does not count as one more
// line.
QStringList Lines(const QByteArray& text) {
  return QString::fromLocal8Bit(text).split(u'\n', Qt::SkipEmptyParts);
}

// Every line of `text` that is a JSON object; a line that is not fails the test.
QList<QJsonObject> JsonLines(const QByteArray& text) {
  QList<QJsonObject> objects;
  for (const QByteArray& line : text.split('\n')) {
    // On standard error qvt-run's own remarks stand among the objects. They are known by their
    // prefix and are not meant to be JSON.
    if (line.isEmpty() || line.startsWith("qvt-run: ")) continue;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
      qWarning("not a JSON object: %s", line.constData());
      // Gives up everything read so far, so that a caller checking the number of objects cannot
      // pass on the lines before the bad one.
      return {};
    }
    objects << document.object();
  }
  return objects;
}

// Drops only a line equal to the one right before it: A A B A becomes A B A. The order, and a line
// that comes back later, are kept.
QStringList WithoutRepeats(const QStringList& lines) {
  QStringList kept;
  for (const QString& line : lines)
    if (kept.isEmpty() || kept.last() != line) kept << line;
  return kept;
}

// A file that cannot be opened gives the same empty result as an empty one, so callers have to
// check what they got.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// A one-page PDF made by hand: each piece of text at its place (points from
// the bottom left), in a standard font; what a forger would write.
QByteArray HandMadePdf(const QList<std::tuple<int, int, QString>>& texts) {
  // One text object for each piece, with its position set absolutely by Tm, so no piece depends on
  // the one before. The text goes between parentheses unescaped: it must hold no backslash and no
  // unpaired parenthesis, and only Latin-1 characters.
  QByteArray content;
  for (const auto& [x, y, text] : texts)
    content += "BT /F1 9 Tf 1 0 0 1 " + QByteArray::number(x) + ' ' + QByteArray::number(y) + " Tm (" +
               text.toLatin1() + ") Tj ET\n";
  // The place in the list is the object's number less one, and the references such as "4 0 R" rely
  // on it, so an object can't be moved or inserted without renumbering. /Length counts the content
  // only, not "endstream".
  const QList<QByteArray> objects{
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 842 595] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"};
  QByteArray pdf = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  for (qsizetype i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so that the offset points at its first byte. The first
    // is 9, the length of the header line.
    offsets << pdf.size();
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  // Six entries for five objects, as entry 0 is the head of the free list. Each entry must be
  // exactly 20 bytes long, which is why the offset is padded to ten digits and a space stands
  // before the newline: object 1 gives "0000000009 00000 n ".
  pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const qsizetype offset : offsets) pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  // A reader starts from the end of the file: startxref leads it to the table, and the table to
  // the objects. That is why `xref` was noted before the table was written.
  pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

// Most slots write a procedure, start a simulator, let qvt-run work on the simulator's port and
// then judge three things: the exit code, what was printed, and the lines the simulator received.
// The exit codes expected are 0 for success, 1 for a failed step or a check that does not match, 2
// for a stop, 3 for a refused procedure, 4 for trouble with the instrument or its port, and 64 for
// a wrong command line. Slots that need a signal or a particular moment drive the process by hand,
// since RunQvtRun returns only after the end.
class TestQvtRunEndToEnd : public QObject {
  Q_OBJECT
 private:
  // One folder for the whole class, removed with it. The slots keep apart by their file names, so
  // a new one needs names of its own. The store of the export test stays here from one data row to
  // the next.
  QTemporaryDir dir_;

 private slots:
  void checkValidAndRefusedFiles() {
    const QString valid = WriteProcedure(dir_, "valid", Procedure({"ACW", "DCW", "IR", "GB"}));
    Outcome ok = RunQvtRun({"check", valid, "--model", "QVT-4104"});
    QCOMPARE(ok.exitCode, 0);
    QCOMPARE(ok.out, QByteArray());
    QCOMPARE(ok.err, QByteArray());

    // Two faults in two different steps, so that the order of the problems can be checked along
    // with their text.
    StepTable bad = Procedure({"ACW", "DCW"});
    bad.SetCell(1, kHiSet, QStringLiteral("50.0"));   // above the 50 W family's 42 mA
    bad.SetCell(2, kTimer, QStringLiteral("1000.0"));  // at the 1000 s bound
    const QString refused = WriteProcedure(dir_, "refused", bad);
    Outcome no = RunQvtRun({"check", refused, "--model", "QVT-4104"});
    QCOMPARE(no.exitCode, 3);
    QCOMPARE(no.out, QByteArray());  // problems are messages, on stderr
    QCOMPARE(QString::fromLocal8Bit(no.err),
             refused + ":1:Hi_Set: Step1 ''Hi_Set'' over range! \n"
                       " Hi_Set > Lo_Set , 0.001 mA <= Hi_Set <= 42 mA !\n" +
                 refused + ":2:Timer(S): Step2 ''Timer'' over range! 0.5 S <= Timer < 1000 S !\n");
    // The same file on a model without DCW: the load would refuse step 2's function.
    Outcome acwOnly = RunQvtRun({"check", valid, "--model", "QVT-4101"});
    QCOMPARE(acwOnly.exitCode, 3);
    QVERIFY2(acwOnly.err.contains(":2:Function: Step2 ''Function'' parameter Setting or Quary error !"),
             acwOnly.err.constData());

    // The same problems for a program: one object each, the same order.
    Outcome json = RunQvtRun({"check", refused, "--model", "QVT-4104", "--json"});
    QCOMPARE(json.exitCode, 3);
    const QList<QJsonObject> problems = JsonLines(json.err);
    QCOMPARE(problems.size(), 2);
    // The whole object is compared, so a key added to the output has to be added here as well.
    QCOMPARE(problems[0], QJsonObject({{"file", refused}, {"step", 1}, {"column", "Hi_Set"},
                                       {"message", "Step1 ''Hi_Set'' over range! \n"
                                                   " Hi_Set > Lo_Set , 0.001 mA <= Hi_Set <= 42 mA !"}}));
    QCOMPARE(problems[1].value("step").toInt(), 2);
    QCOMPARE(problems[1].value("column").toString(), QStringLiteral("Timer(S)"));
    // A file that is no procedure at all is one problem of the whole file.
    const Outcome missing = RunQvtRun({"check", dir_.filePath("missing_ProDes.txt"), "--model", "QVT-4104", "--json"});
    QCOMPARE(missing.exitCode, 3);
    const QList<QJsonObject> fileProblems = JsonLines(missing.err);
    QCOMPARE(fileProblems.size(), 1);
    // Both keys must be there with the value null. A missing key reads as undefined, which isNull
    // does not accept.
    QVERIFY(fileProblems[0].value("step").isNull() && fileProblems[0].value("column").isNull());
    QCOMPARE(fileProblems[0].value("message").toString(), QStringLiteral("The file does not exist."));

    // "-" is the procedure on standard input.
    const Outcome piped = RunQvtRun({"check", "-", "--model", "QVT-4104"}, ReadAll(refused));
    QCOMPARE(piped.exitCode, 3);
    // The problem lines name the file as it was given, which for standard input is "-".
    QVERIFY2(piped.err.startsWith("-:1:Hi_Set: Step1 ''Hi_Set'' over range!"), piped.err.constData());
    QCOMPARE(RunQvtRun({"check", "-", "--model", "QVT-4104"}, ReadAll(valid)).exitCode, 0);

    // Without --model the command line itself is wrong, hence 64, while a file that cannot be read
    // counts as a refused procedure, 3.
    QCOMPARE(RunQvtRun({"check", valid}).exitCode, 64);
    QCOMPARE(RunQvtRun({"check", dir_.filePath("missing_ProDes.txt"), "--model", "QVT-4104"}).exitCode, 3);
  }

  void loadReadsEveryFieldBack() {
    const QString path = WriteProcedure(dir_, "load", Procedure({"ACW", "GB"}));
    SimProcess sim(SimArgs({}));
    QVERIFY(sim.Started());
    const Outcome load = RunQvtRun({"load", path, "--device", sim.LinkPath()});
    QCOMPARE(load.exitCode, 0);
    // Other remarks on standard error are left out of the comparison: only the progress lines are
    // pinned.
    QCOMPARE(Lines(load.err).filter(QStringLiteral("loading step")),
             QStringList({"loading step 1 of 2", "loading step 2 of 2"}));
    const QStringList received = sim.ReceivedLines();
    // Setting and query travel in one line, so the reply shows at once whether the setting was
    // taken.
    QVERIFY(received.contains(QStringLiteral("MANU:STEP 002;:MANU:STEP?")));
    // One error query for each of the two steps. The stop tests below rely on this when they take
    // the query as the end of a one-step load.
    QCOMPARE(received.filter(QStringLiteral("SYST:ERR?")).size(), 2);
    QCOMPARE(received.last(), QStringLiteral("*RMTOFF"));
    // A load only stores the steps in the instrument. It must not start a test.
    QVERIFY(received.filter(QStringLiteral("FUNC:TEST ON")).isEmpty());
  }

  // A dry run prints what a real load sends an instrument of the model, line
  // for line, and opens no port.
  void dryRunPrintsTheLinesOfTheLoad() {
    // One step of each of the four functions, so the settings of all four are part of the
    // comparison.
    const QString path = WriteProcedure(dir_, "dry", Procedure({"ACW", "DCW", "IR", "GB"}));
    SimProcess sim(SimArgs({}));
    QVERIFY(sim.Started());
    QCOMPARE(RunQvtRun({"load", path, "--device", sim.LinkPath()}).exitCode, 0);
    const Outcome dry = RunQvtRun({"load", path, "--dry-run", "--model", "QVT-4104", "--firmware", "V3.02"});
    QCOMPARE(dry.exitCode, 0);
    // A line sent again after a reply that did not confirm it is the
    // instrument's doing; a dry run assumes each setting is taken at once.
    QCOMPARE(WithoutRepeats(Lines(dry.out)), WithoutRepeats(sim.ReceivedLines()));
    QVERIFY2(dry.err.contains("nothing was sent"), dry.err.constData());
    // run: the same load, and no test is started.
    const Outcome run = RunQvtRun({"run", path, "--dry-run", "--model", "QVT-4104", "--firmware", "V3.02"});
    QCOMPARE(run.exitCode, 0);
    // `run` adds nothing to the dry output of `load`, which shows that no start of a test is
    // printed.
    QCOMPARE(run.out, dry.out);
    // A model without DCW refuses the file as the real load would.
    const Outcome refused = RunQvtRun({"load", path, "--dry-run", "--model", "QVT-4101"});
    QCOMPARE(refused.exitCode, 3);
    QVERIFY2(refused.err.contains(":2:Function: "), refused.err.constData());
    // Nothing is connected that could name the model, so a dry run has to be told. With a real
    // device it is the other way round, and naming it is refused on the last line.
    QCOMPARE(RunQvtRun({"load", path, "--dry-run"}).exitCode, 64);
    QCOMPARE(RunQvtRun({"load", path, "--device", sim.LinkPath(), "--model", "QVT-4104"}).exitCode, 64);
  }

  void runJsonRowsEqualTheWindowsRun_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("all pass") << QStringList{} << 0 << "PASS";
    // The verdicts are used up in the order of the tests. With two steps and two loops, the second
    // one belongs to DCW in the first loop, so one row of four fails.
    QTest::newRow("a failure") << QStringList{"--verdicts", "PASS,FAIL,PASS,PASS"} << 1 << "FAIL";
  }
  void runJsonRowsEqualTheWindowsRun() {
    QFETCH(QStringList, simArgs);
    QFETCH(int, exitCode);
    QFETCH(QString, verdict);
    // DCW continues after a failure, so the failing data row also gives the full four rows of two
    // loops.
    const StepTable table = Procedure({"ACW", "DCW/Off/Continue"});
    const QString path = WriteProcedure(dir_, "json", table);
    SimProcess sim(SimArgs(simArgs));
    QVERIFY(sim.Started());
    // Store and report folder are named after the data row, so each run finds them empty and the
    // checks for exactly one run and one certificate hold.
    const QString storeUrl = QStringLiteral("sqlite:") + dir_.filePath(QTest::currentDataTag() + QStringLiteral(".sqlite"));
    const QString reports = dir_.filePath(QTest::currentDataTag() + QStringLiteral("-reports"));
    const Outcome run = RunQvtRun({"run", path, "--device", sim.LinkPath(), "--loops", "2", "--json",
                                   "--dut", "D-17", "--operator", "Ada", "--store", storeUrl, "--report", reports});
    QCOMPARE(run.exitCode, exitCode);
    // The certificate of the run, named after the device, once it is on record.
    const QStringList pdfs = QDir(reports).entryList({QStringLiteral("D-17_*.pdf")}, QDir::Files);
    QCOMPARE(pdfs.size(), 1);
    QVERIFY(run.err.contains("report written to"));
    QList<QJsonObject> rows;
    QJsonObject summary;
    for (const QByteArray& line : run.out.split('\n')) {
      if (line.isEmpty()) continue;
      QJsonParseError error;
      const QJsonDocument document = QJsonDocument::fromJson(line, &error);
      QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), line.constData());
      // The summary is told from the rows by its "summary" key, not by its place in the output.
      if (document.object().contains(QStringLiteral("summary"))) summary = document.object();
      else rows << document.object();
    }
    QCOMPARE(summary.value("verdict").toString(), verdict);
    QCOMPARE(summary.value("rows").toInt(), 4);
    QCOMPARE(summary.value("exit").toInt(), exitCode);
    // Every line names its run, device and user; each row has its own times
    // within the run's, to the millisecond.
    const QRegularExpression utcMs(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
    const QString uid = summary.value("run_uid").toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(uid).hasMatch(), qPrintable(uid));
    const QString runStart = summary.value("started_utc").toString();
    const QString runEnd = summary.value("ended_utc").toString();
    QVERIFY2(utcMs.match(runStart).hasMatch() && utcMs.match(runEnd).hasMatch(), qPrintable(runStart + ' ' + runEnd));
    // The first row is measured against the start of the run and each later one against the end of
    // the row before it.
    QString previousEnd = runStart;
    for (QJsonObject& row : rows) {
      for (const QJsonObject& line : {summary, row}) {
        QCOMPARE(line.value("run_uid").toString(), uid);
        QCOMPARE(line.value("dut").toString(), QStringLiteral("D-17"));
        QVERIFY(line.value("part").isNull());  // no part number given
        QCOMPARE(line.value("user").toObject().value("name").toString(), QStringLiteral("Ada"));
        QVERIFY(line.value("user").toObject().value("id").isNull());  // no users set up
        QVERIFY(!line.value("station").toString().isEmpty());
      }
      const QString started = row.value("started_utc").toString();
      const QString ended = row.value("ended_utc").toString();
      QVERIFY2(utcMs.match(started).hasMatch() && utcMs.match(ended).hasMatch(), qPrintable(started + ' ' + ended));
      // Comparing the texts is enough: the pattern above made sure they have the same width and
      // end in Z, so their alphabetical order is their order in time.
      QVERIFY(previousEnd <= started && started <= ended && ended <= runEnd);
      previousEnd = ended;
      // A reading is a number with its unit, its text beside it.
      const QJsonObject reading = row.value("measured_current_resistance").toObject();
      QVERIFY(reading.value("value").isDouble());
      QVERIFY(!reading.value("unit").toString().isEmpty());
      QVERIFY(!reading.value("text").toString().isEmpty());
      // These keys say which run printed the row and when, so they differ from run to run or are
      // not part of RowObject. The loop goes over references, so the rows are left bare for the
      // comparisons with the window's and the stored rows.
      for (const char* key : {"run_uid", "station", "dut", "part", "user", "started_utc", "ended_utc"}) row.remove(key);
    }
    // This plays the procedure a second time, on another simulator with the same arguments.
    QCOMPARE(rows, WindowRows(table, simArgs, QStringLiteral("2")));
    // The store holds the rows that were printed, under the DUT given.
    StoreStatus status;
    const std::unique_ptr<ResultStore> store = OpenResultStore(storeUrl, &status);
    QVERIFY2(store, qPrintable(status.message));
    const std::vector<RunSummary> runs = store->FindRuns({}, 0, 10, &status);
    QCOMPARE(runs.size(), std::size_t{1});
    QCOMPARE(runs[0].dutSerial, QStringLiteral("D-17"));
    QCOMPARE(RunVerdictText(runs[0].verdict), verdict);
    const std::optional<StoredRun> stored = store->LoadRun(runs[0].id, &status);
    // Checked first, as the lines below dereference it.
    QVERIFY(stored);
    QCOMPARE(stored->opening.uid, uid);
    QCOMPARE(stored->opening.startedUtc.toString(Qt::ISODateWithMs), runStart);
    QList<QJsonObject> storedRows;
    for (const RunRow& row : stored->rows) storedRows << cli::RowObject(row);
    // Both sides come down to RowObject, so a difference means the store holds something else than
    // was printed.
    QCOMPARE(storedRows, rows);
    QCOMPARE(sim.ReceivedLines().last(), QStringLiteral("*RMTOFF"));
  }

  // export prints what the History's own export writes for the runs its
  // filters let through, oldest first: the same bytes on standard output
  // (without the spreadsheet's byte order mark) and in -o FILE.
  void exportPrintsTheHistorysExportOfTheFilteredRuns_data() {
    // "@1" stands for the local date of the second recorded day. The test slot fills it in,
    // because that date depends on the time zone of the machine.
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QList<int>>("runs");  // indexes into the recorded runs
    QTest::newRow("all") << QStringList{} << QList<int>{0, 1, 2, 3};
    // "ab" fits the serials AB-1, ab-2 and AB-4, whatever their case. Only ab-2 of these failed,
    // so index 1 is left.
    QTest::newRow("part of the serial, any case, and a verdict")
        << QStringList{"--dut", "ab", "--verdict", "fail"} << QList<int>{1};
    // A bare date as the end takes in the whole day, so the runs at minute 1440 and at minute 1441
    // both belong to it.
    QTest::newRow("one local day, both ends") << QStringList{"--from", "@1", "--to", "@1"} << QList<int>{1, 2};
    QTest::newRow("from a day on") << QStringList{"--from", "@1"} << QList<int>{1, 2, 3};
    QTest::newRow("until a time") << QStringList{"--to", "2025-06-13T14:00:00Z"} << QList<int>{0};
    // No match is not an error: the exit code is still 0, and the output is that of an export of
    // no runs.
    QTest::newRow("none match") << QStringList{"--verdict", "ERROR"} << QList<int>{};
  }
  void exportPrintsTheHistorysExportOfTheFilteredRuns() {
    QFETCH(QStringList, filters);
    QFETCH(QList<int>, runs);
    const QString url = QStringLiteral("sqlite:") + dir_.filePath(QStringLiteral("export.sqlite"));
    StoreStatus status;
    const std::unique_ptr<ResultStore> store = OpenResultStore(url, &status);
    QVERIFY2(store, qPrintable(status.message));
    // A day apart each but the two of the second day.
    const QList<std::tuple<QString, RunVerdict, int>> recorded = {
        {"AB-1", RunVerdict::Pass, 0}, {"ab-2", RunVerdict::Fail, 1440},
        {"XY-3", RunVerdict::Fail, 1441}, {"AB-4", RunVerdict::Stop, 2880}};
    // The store outlives a data row, so the four runs are recorded only while it is empty and
    // their ids are kept for the later rows. Any row can also be run on its own, as it then
    // records them itself.
    static std::vector<qint64> ids;
    if (store->CountRuns({}, &status) == 0) {
      ids.clear();
      for (const auto& [serial, verdict, minutes] : recorded) {
        StoredRun run = SampleRun(1, serial, 2, verdict);
        // Set before BeginRun hands the opening to the store. The date filters go by this time.
        run.opening.startedUtc = SampleTime(minutes);
        qint64 id = 0;
        QVERIFY(store->BeginRun(run.opening, &id).ok);
        for (const RunRow& row : run.rows) QVERIFY(store->AppendRow(id, row).ok);
        QVERIFY(store->EndRun(id, {verdict, SampleTime(minutes).addSecs(30)}).ok);
        ids.push_back(id);
      }
    }
    const QString secondDay = SampleTime(1440).toLocalTime().date().toString(Qt::ISODate);
    for (QString& filter : filters) filter.replace(QStringLiteral("@1"), secondDay);
    std::vector<qint64> expectedIds;
    // The indexes are given in ascending order, so the ids come out oldest first, as the export
    // has to list them.
    for (const int index : runs) expectedIds.push_back(ids[std::size_t(index)]);

    for (const auto& [format, name] : {std::pair{ExportFormat::Csv, "csv"}, std::pair{ExportFormat::Json, "json"}}) {
      const QString historyFile = dir_.filePath(QStringLiteral("history.") + name);
      // The file to compare with is written in the test process by the History's own function, so
      // the expected bytes follow any change of the format by themselves.
      QVERIFY(ExportRuns(*store, expectedIds, format, historyFile, {}).ok);
      QFile file(historyFile);
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QByteArray historyBytes = file.readAll();

      const Outcome printed = RunQvtRun(QStringList{"export", "--store", url, "--format", name} + filters);
      QCOMPARE(printed.exitCode, 0);
      QByteArray withoutMark = historyBytes;
      // The UTF-8 byte order mark is three bytes long. Only the CSV file starts with one, so the
      // JSON is compared as it stands.
      if (format == ExportFormat::Csv) withoutMark.remove(0, 3);
      QCOMPARE(printed.out, withoutMark);

      const QString written = dir_.filePath(QStringLiteral("written.") + name);
      const Outcome toFile = RunQvtRun(QStringList{"export", "--store", url, "--format", name, "-o", written} + filters);
      QCOMPARE(toFile.exitCode, 0);
      QVERIFY(toFile.out.isEmpty());
      QFile writtenFile(written);
      QVERIFY(writtenFile.open(QIODevice::ReadOnly));
      // Into a file the mark is written as well, so here the bytes are compared whole.
      QCOMPARE(writtenFile.readAll(), historyBytes);
    }
  }

  // The messages are searched for as parts of standard error, so the rest of the wording may
  // change.
  void exportRefusesWhatItCannotDo_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QString missing = QStringLiteral("sqlite:") + QDir::temp().filePath(QStringLiteral("no-such-qvt-store.sqlite"));
    QTest::newRow("no format") << QStringList{"--store", missing} << 64 << "--format csv or --format json";
    QTest::newRow("a format it has not") << QStringList{"--store", missing, "--format", "xml"} << 64 << "not 'xml'";
    QTest::newRow("no store") << QStringList{"--format", "csv"} << 64 << "needs --store";
    QTest::newRow("a verdict it has not")
        << QStringList{"--store", missing, "--format", "csv", "--verdict", "GOOD"} << 64 << "not 'GOOD'";
    QTest::newRow("no date") << QStringList{"--store", missing, "--format", "csv", "--from", "yesterday"} << 64
                             << "not 'yesterday'";
    // The only row whose command line is in order. It fails later, at the store, and so ends with
    // 1 and not with 64.
    QTest::newRow("a store that is not there") << QStringList{"--store", missing, "--format", "csv"} << 1
                                               << "no-such-qvt-store";
  }
  void exportRefusesWhatItCannotDo() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const Outcome outcome = RunQvtRun(QStringList{"export"} + arguments);
    QCOMPARE(outcome.exitCode, exitCode);
    QVERIFY2(QString::fromUtf8(outcome.err).contains(message), outcome.err.constData());
    QVERIFY(outcome.out.isEmpty());
    // Opening an SQLite database that does not exist normally creates it, so a refused export
    // could leave an empty store behind. It must not.
    QVERIFY(!QFile::exists(QDir::temp().filePath(QStringLiteral("no-such-qvt-store.sqlite"))));
  }

  // A genuine certificate matches its record; a changed store row is named;
  // a certificate of a run the store does not have is refused.
  void verifyChecksCertificateAgainstTheStore() {
    const QString path = WriteProcedure(dir_, "verify", Procedure({"ACW", "GB"}));
    QString pdf[2];
    QString storeUrl[2];
    // Two runs of the same procedure and serial, each with a store of its own. Certificate 1 is
    // thus genuine but unknown to store 0, and store 1 stays unchanged until the last comparison
    // needs it.
    for (int i = 0; i < 2; ++i) {
      SimProcess sim(SimArgs({}));
      QVERIFY(sim.Started());
      storeUrl[i] = QStringLiteral("sqlite:") + dir_.filePath(QStringLiteral("verify%1.sqlite").arg(i));
      const QString reports = dir_.filePath(QStringLiteral("verify%1-reports").arg(i));
      const Outcome run = RunQvtRun({"run", path, "--device", sim.LinkPath(), "--dut", "V-1", "--store",
                                     storeUrl[i], "--report", reports});
      QCOMPARE(run.exitCode, 0);
      const QStringList pdfs = QDir(reports).entryList({QStringLiteral("*.pdf")}, QDir::Files);
      QCOMPARE(pdfs.size(), 1);
      pdf[i] = QDir(reports).filePath(pdfs.front());
    }
    // Written when the run ended, the certificate already has the run's number.
    QProcess text;
    // Needs pdftotext on the PATH. -layout keeps a label and its value on one line, which the
    // patterns below depend on, and "-" sends the text to standard output.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf[0], QStringLiteral("-")});
    QVERIFY(text.waitForFinished());
    const QString page = QString::fromUtf8(text.readAllStandardOutput());
    // The store was empty, so the run has number 1. The word boundary keeps 10 or 12 from passing
    // for it.
    QVERIFY2(QRegularExpression(QStringLiteral("Run number +1\\b")).match(page).hasMatch(), qPrintable(page));
    QVERIFY(!page.contains(QStringLiteral("not stored")));
    // The procedure file is unchanged since the run: its own hash is on record.
    QFile procedureFile(path);
    QVERIFY(procedureFile.open(QIODevice::ReadOnly));
    const QByteArray fileHash = QCryptographicHash::hash(procedureFile.readAll(), QCryptographicHash::Sha256).toHex();
    // A long hash may be broken over lines on the page, so all white space is taken out before the
    // search. That is also why "File SHA-256" is written without its space.
    QVERIFY2(QString(page).remove(QRegularExpression(QStringLiteral("\\s"))).contains(
                 QStringLiteral("FileSHA-256") + QString::fromLatin1(fileHash)),
             qPrintable(page));

    Outcome verify = RunQvtRun({"verify", pdf[0], "--store", storeUrl[0]});
    QCOMPARE(verify.exitCode, 0);
    QVERIFY2(verify.out.startsWith("matches: "), verify.out.constData());

    // Hand-made pages that copy the printed id and SHA-256 but not the rest.
    const QString reportId = QRegularExpression(QStringLiteral("Report id: (\\S+)")).match(page).captured(1);
    const QString digest = QRegularExpression(QStringLiteral("Record SHA-256: ([0-9a-f]{64})")).match(page).captured(1);
    // Everything after the first slash: the printed id is a prefix, a slash and the uid of the
    // run. One of the pages below keeps the uid and changes only the prefix.
    const QString uid = reportId.section(u'/', 1);
    struct Forgery {
      QString id, dut, verdict;
      const char* says;
    };
    // The first three pages change one thing each and must be caught by just that. The last
    // contradicts nothing but lacks the rest of a certificate, and that too must end with 1 and
    // not count as a match.
    for (const Forgery& forgery : {Forgery{reportId, "V-2", "PASS", "DUT serial number: the certificate prints \"V-2\""},
                                   Forgery{reportId, "V-1", "FAIL", "verdict: the certificate does not print PASS"},
                                   Forgery{"OTHER/" + uid, "V-1", "PASS", "report id: the certificate has \"OTHER/"},
                                   Forgery{reportId, "V-1", "PASS", "cannot fully check"}}) {
      QFile forged(dir_.filePath(QStringLiteral("forged.pdf")));
      QVERIFY(forged.open(QIODevice::WriteOnly));
      // A label at x = 40 and its value at x = 160 share one height, so they read as one line.
      // "Operator" stands without a value.
      forged.write(HandMadePdf({{40, 560, forgery.verdict},
                                {40, 540, "Report id"},
                                {160, 540, forgery.id},
                                {40, 528, "DUT serial number"},
                                {160, 528, forgery.dut},
                                {40, 516, "Operator"},
                                {40, 480, "Report id: " + forgery.id},
                                {40, 468, "Record SHA-256: " + digest}}));
      // Closed first, because another process reads the file next and would not see bytes still in
      // the buffer.
      forged.close();
      const Outcome checked = RunQvtRun({"verify", forged.fileName(), "--store", storeUrl[0]});
      QCOMPARE(checked.exitCode, 1);
      QVERIFY2(checked.out.contains(forgery.says), checked.out.constData());
    }

    // The same procedure and serial are not enough: the run is looked up by its id.
    verify = RunQvtRun({"verify", pdf[1], "--store", storeUrl[0]});
    QCOMPARE(verify.exitCode, 1);
    QVERIFY2(verify.out.contains("no run of this id in the store"), verify.out.constData());

    {
      // The inner block ends the life of the database and query objects before removeDatabase is
      // called. Qt warns of a connection still in use if one of them is left.
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tamper"));
      // Drops "sqlite:", which is 7 characters long, and leaves the path.
      db.setDatabaseName(storeUrl[0].mid(7));
      QVERIFY(db.open());
      QSqlQuery update(db);
      QVERIFY(update.exec(QStringLiteral("UPDATE run_row SET meas2_text = '0.001 mA' WHERE record_no = 1")));
      // Makes sure the change reached a row. Otherwise the check below would be comparing an
      // unchanged store.
      QCOMPARE(update.numRowsAffected(), 1);
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tamper"));
    verify = RunQvtRun({"verify", pdf[0], "--store", storeUrl[0]});
    QCOMPARE(verify.exitCode, 1);
    // The message has to name the row and the column and quote both sides, so that a reader can
    // see which value is off.
    QVERIFY2(verify.out.contains("differs: ") && verify.out.contains("row 1 Current/Res.: the certificate has \"") &&
                 verify.out.contains("the store has \"0.001 mA\""),
             verify.out.constData());

    verify = RunQvtRun({"verify", pdf[0]});
    QCOMPARE(verify.exitCode, 64);

    // A typed number changed in the store alone is seen too.
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tamper"));
      db.setDatabaseName(storeUrl[1].mid(7));
      QVERIFY(db.open());
      QSqlQuery update(db);
      // The text of the reading stays as it was and only the number beside it changes, so
      // comparing the printed texts alone would not notice.
      QVERIFY(update.exec(QStringLiteral("UPDATE run_row SET meas2 = meas2 * 10 WHERE record_no = 1")));
      QCOMPARE(update.numRowsAffected(), 1);
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tamper"));
    verify = RunQvtRun({"verify", pdf[1], "--store", storeUrl[1]});
    QCOMPARE(verify.exitCode, 1);
    QVERIFY2(verify.out.contains("row 1 Current/Res. value: the certificate has \""), verify.out.constData());

    // The read-only commands never make an empty store of a wrong path.
    const QString missing = dir_.filePath(QStringLiteral("no-such-store.sqlite"));
    // Each of these commands needs a store to read. A mistyped path has to be reported, not
    // answered with a new and empty store.
    for (const QStringList& command : {QStringList{"verify", pdf[0], "--store", "sqlite:" + missing},
                                       QStringList{"audit", "--store", "sqlite:" + missing, "--verify"}}) {
      const Outcome refused = RunQvtRun(command);
      QVERIFY2(refused.exitCode != 0 && refused.err.contains("no store file"), refused.err.constData());
      QVERIFY(!QFileInfo::exists(missing));
    }

    // A file that is no PDF gets one line, not the reader's every complaint.
    QFile noise(dir_.filePath(QStringLiteral("noise.pdf")));
    QVERIFY(noise.open(QIODevice::WriteOnly));
    QByteArray bytes(100 * 1024, '\0');
    // Computed, not random, so each test run sees the same bytes: the first are 0 and 239 (7919 &
    // 0xff). They do not form a PDF header.
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919 + i / 13) & 0xff);
    noise.write(bytes);
    noise.close();
    verify = RunQvtRun({"verify", noise.fileName(), "--store", storeUrl[0]});
    QCOMPARE(verify.exitCode, 1);
    // No newline within the trimmed text means a single line.
    QCOMPARE(verify.err.trimmed().count('\n'), 0);
    QVERIFY2(verify.err.contains("no readable PDF"), verify.err.constData());
  }

  // Insulation and ground-bond readings as the simulated 50 W model sends
  // them: printed as values with their units and counted by the statistics
  // from the store, with nothing left out.
  void irAndGbReadingsAreValuesAndCounted() {
    const StepTable table = Procedure({"ACW", "IR", "GB"});
    const QString path = WriteProcedure(dir_, "irgb", table);
    SimProcess sim(SimArgs({}));
    QVERIFY(sim.Started());
    const QString storeUrl = QStringLiteral("sqlite:") + dir_.filePath(QStringLiteral("irgb.sqlite"));
    const Outcome run = RunQvtRun({"run", path, "--device", sim.LinkPath(), "--loops", "2", "--json",
                                   "--store", storeUrl});
    QCOMPARE(run.exitCode, 0);
    QList<QJsonObject> rows;
    QJsonObject summary;
    for (const QByteArray& line : run.out.split('\n')) {
      if (line.isEmpty()) continue;
      // The next line assigns the object to the summary or to a new element at the end of `rows`:
      // emplace_back returns a reference to the element it has added.
      const QJsonObject object = QJsonDocument::fromJson(line).object();
      (object.contains(QStringLiteral("summary")) ? summary : rows.emplace_back()) = object;
    }
    // Three steps in each of two loops. The first three rows are thus the first loop in step
    // order, which the index i relies on below.
    QCOMPARE(rows.size(), 6);
    // Times to the millisecond, as the store keeps them.
    const QDateTime started = QDateTime::fromString(summary["started_utc"].toString(), Qt::ISODateWithMs);
    // The dot is asked for separately, because a time without milliseconds could be valid as well.
    QVERIFY2(started.isValid() && summary["started_utc"].toString().contains(u'.'),
             qPrintable(summary["started_utc"].toString()));
    // In the order of the steps ACW, IR and GB. Only the case of the first letter tells megohm
    // from milliohm, so the comparison must be exact.
    const QStringList units{QStringLiteral("mA"), QStringLiteral("MOhm"), QStringLiteral("mOhm")};
    for (int i = 0; i < 3; ++i) {
      const QJsonObject reading = rows[i]["measured_current_resistance"].toObject();
      QCOMPARE(reading["unit"].toString(), units[i]);
      QVERIFY(reading["value"].isDouble());
      // The text is the grid's, keeping the instrument's digits.
      QCOMPARE(reading["text"].toString().section(u' ', 0, 0).toDouble(), reading["value"].toDouble());
    }
    // A ground bond is tested with a current, so its other reading is in amperes and not in volts.
    QCOMPARE(rows[2]["measured_volt_current"].toObject()["unit"].toString(), QStringLiteral("A"));
    // The step table's "KV" and "M_ohm" in the spelling of the readings.
    QVERIFY2(rows[1]["test_value"].toString().endsWith(QStringLiteral(" kV")), qPrintable(rows[1]["test_value"].toString()));
    QVERIFY2(rows[1]["hi_set"].toString().endsWith(QStringLiteral(" MOhm")), qPrintable(rows[1]["hi_set"].toString()));

    StoreStatus status;
    const std::unique_ptr<ResultStore> store = OpenResultStore(storeUrl, &status);
    QVERIFY2(store, qPrintable(status.message));
    for (int step = 1; step <= 3; ++step) {
      const StepLimits limits = LimitsOfStep(table, step);
      // The store finds the values by the hash of the procedure and the number of the step, so the
      // table described here must be the very one that was run.
      const StepReadings readings = CollectReadings(
          store->MeasuredValues(DescribeProcedure(table, path).sha256Hex, step, {}, {}, {}, &status), limits.unit);
      QVERIFY(status.ok);
      // One value for each loop, and none set aside as unusable: a unit that the statistics could
      // not convert would show up here.
      QCOMPARE(readings.values.size(), 2);
      QCOMPARE(readings.unusable, 0);
      const QJsonObject reading = rows[step - 1]["measured_current_resistance"].toObject();
      // The conversion gives nothing for units that do not go together, so it is tested before the
      // next line dereferences it. The first stored value belongs to the first loop, as does
      // rows[step - 1].
      QVERIFY(ConvertUnit(reading["value"].toDouble(), reading["unit"].toString(), limits.unit));
      QCOMPARE(readings.values[0], *ConvertUnit(reading["value"].toDouble(), reading["unit"].toString(), limits.unit));
    }
  }

  void holdStopsOrContinues_data() {
    QTest::addColumn<QString>("onHold");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("stop") << "stop" << 2;
    QTest::newRow("continue") << "continue" << 0;
  }
  void holdStopsOrContinues() {
    QFETCH(QString, onHold);
    QFETCH(int, exitCode);
    // Step 1 holds after a pass and step 2 does not, so exactly one hold comes up in the run.
    const QString path = WriteProcedure(dir_, "hold", Procedure({"ACW/On/Continue", "GB/Off/Continue"}));
    SimProcess sim(SimArgs({}));
    QVERIFY(sim.Started());
    const Outcome run = RunQvtRun({"run", path, "--device", sim.LinkPath(), "--on-hold", onHold, "--json"});
    QCOMPARE(run.exitCode, exitCode);
    const QStringList received = sim.ReceivedLines();
    // Stopping at the hold switches the test off once. Continuing must not send that line at all.
    QCOMPARE(received.count(QStringLiteral("FUNC:TEST OFF;:FUNC:TEST?")), onHold == "stop" ? 1 : 0);
    QCOMPARE(received.last(), QStringLiteral("*RMTOFF"));
    // The held row is printed once, with its final verdict.
    QList<QJsonObject> objects = JsonLines(run.out);
    QVERIFY(!objects.isEmpty());
    // The summary is the last object printed. Once it is taken off, only rows are left.
    const QJsonObject summary = objects.takeLast();
    QStringList verdicts;
    QList<int> records;
    for (const QJsonObject& row : objects) {
      verdicts << row.value("verdict").toString();
      records << row.value("record").toInt();
    }
    // A stop turns the held PASS into STOP and step 2 never runs. With "continue" the row keeps
    // its PASS and a second one follows.
    const QStringList expectedVerdicts = onHold == "stop" ? QStringList{"STOP"} : QStringList{"PASS", "PASS"};
    const QList<int> expectedRecords = onHold == "stop" ? QList<int>{1} : QList<int>{1, 2};
    QCOMPARE(verdicts, expectedVerdicts);
    QCOMPARE(records, expectedRecords);
    QCOMPARE(summary.value("rows").toInt(), int(objects.size()));
  }

  // Two SIGTERMs in a row: the second must not cut the stop short.
  void sigtermStopsTheTestBeforeRemoteOff() {
#ifdef Q_OS_WIN
    QSKIP("SIGTERM is POSIX; on Windows the console events of test_platform ask for the end");
#endif
    const QString path = WriteProcedure(dir_, "long", Procedure({"ACW", "ACW"}));
    // The time scale given here comes after the 0.01 that SimArgs puts in front. The test has to
    // last well beyond the wait of 700 ms below, or there would be nothing left to stop.
    SimProcess sim(SimArgs({"--time-scale", "5"}));
    QVERIFY(sim.Started());
    // Started by hand, because the signals must arrive while it is still running.
    QProcess process;
    process.setProcessEnvironment(IsolatedEnvironment(IsolatedHome()));
    process.start(QStringLiteral(QVT_RUN_BINARY), {"run", path, "--device", sim.LinkPath()});
    QTRY_VERIFY_WITH_TIMEOUT(sim.ReceivedLines().contains(QStringLiteral("FUNC:TEST ON;:FUNC:TEST?")),
                             kRunTimeoutMs);
    QTest::qWait(700);  // the test is under way
    // On POSIX systems terminate() sends SIGTERM. The second one comes 20 ms later, while the
    // first is likely still being dealt with.
    process.terminate();
    QTest::qWait(20);
    process.terminate();
    QVERIFY(process.waitForFinished(20000));
    // A process killed by the signal would be reported as a crash. A normal exit shows that it was
    // handled.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    const QStringList received = sim.ReceivedLines();
    const qsizetype testOn = received.lastIndexOf(QStringLiteral("FUNC:TEST ON;:FUNC:TEST?"));
    // The order is the point: test on, then test off, then remote off as the last line. Giving up
    // remote control with the test still running would leave the output on.
    const qsizetype testOff = received.indexOf(QStringLiteral("FUNC:TEST OFF;:FUNC:TEST?"));
    QVERIFY2(testOn >= 0 && testOff > testOn, qPrintable(received.join(u'|')));
    QCOMPARE(received.last(), QStringLiteral("*RMTOFF"));
    QVERIFY(process.readAllStandardError().contains("qvt-run: stopping the test (SIGTERM)"));
  }

  void replyPacedRunSaysWhenItFallsBack() {
    const QString path = WriteProcedure(dir_, "paced", Procedure({"ACW", "GB"}));
    // Empty at the start and shared by the three runs, so what one of them records about an
    // instrument reaches the next. The order of the runs matters for this reason: the one that
    // keeps reply pacing has to come before the one that falls back.
    QTemporaryDir config;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    // The summary is the last line. With no output at all this gives an empty object, and the
    // comparisons below fail instead of crashing.
    const auto summaryOf = [](const Outcome& run) {
      return QJsonDocument::fromJson(Lines(run.out).value(Lines(run.out).size() - 1).toUtf8()).object();
    };
    const auto runAgainst = [&](const QStringList& faults) {
      // A new simulator each time but the same serial number, which is what the note about the
      // pacing is tied to.
      SimProcess sim(SimArgs(QStringList{"--serial", "SN0077"} + faults));
      return RunQvtRun({"run", path, "--device", sim.LinkPath(), "--pace", "reply", "--json"}, environment);
    };

    const Outcome quick = runAgainst({"--fault", "reply:5"});
    QCOMPARE(quick.exitCode, 0);
    QCOMPARE(summaryOf(quick).value("pacing").toString(), QStringLiteral("reply"));
    QCOMPARE(summaryOf(quick).value("pacingFellBack").toBool(), false);
    QVERIFY2(!quick.err.contains("pacing"), quick.err.constData());

    const Outcome busy = runAgainst({"--fault", "busy:40"});
    QCOMPARE(busy.exitCode, 0);
    QVERIFY2(busy.err.contains("qvt-run: Described pacing from here on: a reply missed its deadline (serial "
                               "SN0077 kept to it)"),
             busy.err.constData());
    // The summary names the pacing in force at the end, and the flag beside it says that it
    // changed on the way.
    QCOMPARE(summaryOf(busy).value("pacing").toString(), QStringLiteral("described"));
    QCOMPARE(summaryOf(busy).value("pacingFellBack").toBool(), true);

    // Kept: the next run with that instrument starts on the sleeps and says why.
    const Outcome kept = runAgainst({});
    QCOMPARE(kept.exitCode, 0);
    QVERIFY2(kept.err.contains("Described pacing: serial SN0077 is kept to it"), kept.err.constData());
    QCOMPARE(summaryOf(kept).value("pacing").toString(), QStringLiteral("described"));
    // False, although the pacing is the described one: this run started with it and did not fall
    // back itself.
    QCOMPARE(summaryOf(kept).value("pacingFellBack").toBool(), false);
  }

  // A stop asked for before "FUNC:TEST ON" would be written keeps the test
  // from ever starting, wherever the signal found qvt-run.
  void stopBeforeTheTestNeverStartsIt_data() {
    QTest::addColumn<QString>("line");   // the signal comes while this exchange is under way
    QTest::addColumn<QString>("after");  // ... after this one (the load's end)
    QTest::addColumn<QList<int>>("endSignals");
    // The procedure has one step, so its load asks for errors once. What comes after that query
    // belongs to the start of the run.
    const QString loaded = QStringLiteral("SYST:ERR?");
    QTest::newRow("load") << "MANU:STEP 001;:MANU:STEP?" << "" << QList<int>{SIGHUP};
    QTest::newRow("identification") << "*IDN?" << "" << QList<int>{SIGINT};
    QTest::newRow("step start: *CLS") << "*CLS" << loaded << QList<int>{SIGTERM};
    // The same line is also sent during the load, as in the first data row. Only `after` tells the
    // two moments apart.
    QTest::newRow("step start: MANU:STEP") << "MANU:STEP 001;:MANU:STEP?" << loaded << QList<int>{SIGHUP};
    QTest::newRow("step start: TEST:RET, two signals")
        << "TEST:RET ON;:TEST:RET?" << loaded << QList<int>{SIGTERM, SIGTERM};
  }
  void stopBeforeTheTestNeverStartsIt() {
    QFETCH(QString, line);
    QFETCH(QString, after);
    QFETCH(QList<int>, endSignals);
    const QString path = WriteProcedure(dir_, "early", Procedure({"ACW"}));
    SimProcess sim(SimArgs({}));
    QVERIFY(sim.Started());
    QProcess process;
    process.start(QStringLiteral(QVT_RUN_BINARY), {"run", path, "--device", sim.LinkPath(), "--json"});
    QVERIFY(process.waitForStarted());
    QVERIFY2(WaitForReceived(sim, line, after, kRunTimeoutMs), qPrintable(sim.ReceivedLines().join(u'|')));
    // Sent with kill, because QProcess::terminate offers SIGTERM only.
    for (const int signalNumber : endSignals) ::kill(static_cast<pid_t>(process.processId()), signalNumber);
    QVERIFY(process.waitForFinished(kRunTimeoutMs));
    const QStringList received = sim.ReceivedLines();
    // The filter also finds lines that merely contain the command, so no form of the start can
    // slip through.
    QVERIFY2(received.filter(QStringLiteral("FUNC:TEST ON")).isEmpty(), qPrintable(received.join(u'|')));
    QCOMPARE(received.last(), QStringLiteral("*RMTOFF"));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    // Stopped before the run began, there is no run to summarise.
    const QJsonObject summary = SummaryOf(process.readAllStandardOutput());
    // Which case applies depends on how far the process had come. If there is a summary, its
    // verdict and exit code must agree with the code of the process.
    if (!summary.isEmpty()) {
      QCOMPARE(summary.value("verdict").toString(), QStringLiteral("STOP"));
      QCOMPARE(summary.value("exit").toInt(), 2);
    }
  }

  // A SIGINT the shell set to ignored (a background job) stays ignored: the
  // run goes on to its end. --help says so, and lists every ending signal.
  void ignoredInterruptStaysIgnored() {
    const QString path = WriteProcedure(dir_, "background", Procedure({"ACW"}));
    SimProcess sim(SimArgs({"--time-scale", "1"}));
    QVERIFY(sim.Started());
    QProcess process;
    // Runs in the child before the program is loaded. A signal set to ignored stays so across
    // exec, while a handler would be reset, so qvt-run starts just as a shell's background job
    // does.
    process.setChildProcessModifier([] { std::signal(SIGINT, SIG_IGN); });
    process.start(QStringLiteral(QVT_RUN_BINARY), {"run", path, "--device", sim.LinkPath()});
    QVERIFY(process.waitForStarted());
    // The signal goes out only once the test runs, when an interrupt that was not ignored would
    // stop it.
    QVERIFY(WaitForReceived(sim, QStringLiteral("FUNC:TEST ON;:FUNC:TEST?"), {}, kRunTimeoutMs));
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(kRunTimeoutMs));
    QCOMPARE(process.exitCode(), 0);
    // With exit code 0 alone the test might still have been switched off. No such line means it
    // ran to its own end.
    QVERIFY(sim.ReceivedLines().filter(QStringLiteral("FUNC:TEST OFF")).isEmpty());
    // simplified() turns line breaks and runs of spaces into single spaces, so a phrase is found
    // even where the help text wraps it.
    const QString help = QString::fromLocal8Bit(RunQvtRun({"--help"}).out).simplified();
    for (const char* text : {"SIGTERM", "SIGHUP", "SIGINT", "set to ignored"})
      QVERIFY2(help.contains(QLatin1String(text)), text);
  }

  // The summary's verdict and the exit code agree: FAIL (1) once a row
  // failed, however the run ended; ERROR (4) for a fault before any failure.
  void verdictAndExitCodeAgree_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QStringList>("runArgs");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("unusable measurement") << QStringList{"ACW"} << QStringList{"--fault", "badmeas:5"}
                                          << QStringList{} << "ERROR" << 4;
    // The stop alone would give 2. The row that failed before it makes it 1.
    QTest::newRow("failed step held, then stopped")
        << QStringList{"ACW/Off/Hold", "DCW"} << QStringList{"--verdicts", "FAIL,PASS"}
        << QStringList{"--on-hold", "stop"} << "FAIL" << 1;
    // A lost line alone would give 4, but here too the failure came first. "hangup" is without its
    // number, which the test slot works out.
    QTest::newRow("line lost after a failed step")
        << QStringList{"ACW", "DCW"} << QStringList{"--verdicts", "FAIL,PASS", "--fault", "hangup"}
        << QStringList{} << "FAIL" << 1;
  }
  void verdictAndExitCodeAgree() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, simArgs);
    QFETCH(QStringList, runArgs);
    QFETCH(QString, verdict);
    QFETCH(int, exitCode);
    const QString path = WriteProcedure(dir_, "agree", Procedure(steps));
    // True only if the last argument is exactly "hangup", so the other data rows skip the extra
    // run.
    if (simArgs.endsWith(QStringLiteral("hangup"))) {
      // The line goes at the second step's start, found from a run without the fault.
      SimProcess probe(SimArgs({}));
      QVERIFY(probe.Started());
      QCOMPARE(RunQvtRun({"run", path, "--device", probe.LinkPath()}).exitCode, 0);
      // The index counts from 0 and the fault from 1: if the last start is at index 40, the fault
      // becomes hangup:41. The last start is that of step 2, as each of the two steps starts once.
      const qsizetype secondStart =
          probe.ReceivedLines().lastIndexOf(QStringLiteral("FUNC:TEST ON;:FUNC:TEST?"));
      simArgs.last() = QStringLiteral("hangup:%1").arg(secondStart + 1);
    }
    SimProcess sim(SimArgs(simArgs));
    QVERIFY(sim.Started());
    const Outcome run = RunQvtRun(QStringList{"run", path, "--device", sim.LinkPath(), "--json"} + runArgs);
    const QJsonObject summary = SummaryOf(run.out);
    QVERIFY2(!summary.isEmpty(), run.err.constData());
    QCOMPARE(summary.value("verdict").toString(), verdict);
    QCOMPARE(summary.value("exit").toInt(), exitCode);
    QCOMPARE(run.exitCode, exitCode);
    // Ties the count to the verdict in both directions: failed rows with FAIL, and none with
    // ERROR.
    QCOMPARE(summary.value("failed").toInt() > 0, verdict == "FAIL");
  }

  void hangUpEndsWithInstrumentError() {
    const QString path = WriteProcedure(dir_, "hangup", Procedure({"ACW", "DCW"}));
    // The line goes after a fixed number of lines and no step has failed by then, so the fault
    // decides the exit code.
    SimProcess sim(SimArgs({"--fault", "hangup:12"}));
    QVERIFY(sim.Started());
    const Outcome run = RunQvtRun({"run", path, "--device", sim.LinkPath()});
    QCOMPARE(run.exitCode, 4);
    // Two messages are expected: the instrument's own, in the window's wording, and the one of
    // qvt-run that names the port.
    QVERIFY2(run.err.contains("''QVT-4104'' ComPort Off_Line !"), run.err.constData());
    QVERIFY2(run.err.contains("qvt-run: the connection to " + sim.LinkPath().toLocal8Bit() + " was lost"),
             run.err.constData());
  }

  // Refused before the port is opened: the instrument hears nothing at all.
  void procedureNoModelTakesIsRefusedUnopened_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("problem");
    QTest::newRow("9 kV") << int(kTestValue) << "9.000" << QByteArray(":1:Test_Value: ");
    // ";:" is what joins two commands in one line, as in "MANU:STEP 001;:MANU:STEP?". A name
    // holding it would reach the instrument as a second command.
    QTest::newRow("a second command in a cell") << int(kStepName) << "A;:B" << QByteArray(":1:Step_Name: ");
  }
  void procedureNoModelTakesIsRefusedUnopened() {
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QByteArray, problem);
    StepTable table = Procedure({"ACW", "GB"});
    table.SetCell(1, column, text);
    const QString path = WriteProcedure(dir_, "nomodel", table);
    SimProcess sim(SimArgs({}));
    QVERIFY(sim.Started());
    // Both commands use the same simulator, so the empty list at the end speaks for the two of
    // them.
    for (const char* command : {"load", "run"}) {
      const Outcome outcome = RunQvtRun({command, path, "--device", sim.LinkPath()});
      QCOMPARE(outcome.exitCode, 3);
      QVERIFY2(outcome.err.contains(path.toLocal8Bit() + problem), outcome.err.constData());
      QVERIFY2(outcome.err.contains("no model of the series takes it"), outcome.err.constData());
    }
    QCOMPARE(sim.ReceivedLines(), QStringList());
  }

  void fileWithoutEndMarkerLoadsWithAWarning() {
    const QString path = WriteProcedure(dir_, "cut", Procedure({"ACW", "GB"}));
    QByteArray bytes = ReadAll(path);
    const qsizetype end = bytes.indexOf(kProcedureEndMarker);
    // Not found would be -1, and then the file would not have been cut where this test needs it.
    QVERIFY(end > 0);
    bytes.truncate(end);
    SimProcess sim(SimArgs({}));
    QVERIFY(sim.Started());
    // The cut procedure goes in through standard input, so the file itself stays whole for the
    // last check. The warning names it "-".
    const Outcome load = RunQvtRun({"load", "-", "--device", sim.LinkPath(), "-q"}, bytes);
    QCOMPARE(load.exitCode, 0);
    QVERIFY2(load.err.contains("qvt-run: warning: -: the step table has no end marker"), load.err.constData());
    QVERIFY2(!load.err.contains("loading step"), load.err.constData());  // -q: no progress
    // Step 2 was sent too: the missing marker costs a warning and none of the steps.
    QVERIFY(sim.ReceivedLines().contains(QStringLiteral("MANU:STEP 002;:MANU:STEP?")));
    // The whole file has no such warning.
    QVERIFY(!RunQvtRun({"check", path, "--model", "QVT-4104"}).err.contains("end marker"));
  }

  // -q leaves the summary only; --junit holds one testcase per row, the
  // failed one with its reading and limits.
  void quietRunWritesJUnit() {
    const QString path = WriteProcedure(dir_, "junit", Procedure({"ACW", "DCW/Off/Continue"}));
    SimProcess sim(SimArgs({"--verdicts", "PASS,FAIL"}));
    QVERIFY(sim.Started());
    const QString junit = dir_.filePath("junit.xml");
    const Outcome run = RunQvtRun({"run", path, "--device", sim.LinkPath(), "--json", "-q", "--junit", junit,
                                   "--dut", "D-9"});
    QCOMPARE(run.exitCode, 1);
    const QList<QJsonObject> out = JsonLines(run.out);
    QCOMPARE(out.size(), 1);
    QVERIFY(out[0].value("summary").toBool());
    QCOMPARE(out[0].value("rows").toInt(), 2);

    const QByteArray document = ReadAll(junit);
    QXmlStreamReader xml(document);
    QStringList cases;
    QStringList failures;
    QMap<QString, QString> suite;
    // The error is tested as well, because a reader that has failed never comes to the end of the
    // document and the loop would not finish.
    while (xml.readNext() != QXmlStreamReader::EndDocument && !xml.hasError()) {
      if (!xml.isStartElement()) continue;
      if (xml.name() == u"testsuite")
        for (const QXmlStreamAttribute& a : xml.attributes()) suite[a.name().toString()] = a.value().toString();
      if (xml.name() == u"testcase") cases << xml.attributes().value("name").toString();
      if (xml.name() == u"failure") failures << xml.attributes().value("message").toString();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // A case is named by loop, step and function, in the order in which the rows were run.
    QCOMPARE(cases, QStringList({"loop 1 step 1 ACW", "loop 1 step 2 DCW"}));
    QCOMPARE(suite.value("tests"), QStringLiteral("2"));
    QCOMPARE(suite.value("failures"), QStringLiteral("1"));
    QCOMPARE(suite.value("name"), QStringLiteral("junit"));
    QCOMPARE(failures.size(), 1);
    // The message alone should tell what went wrong: the verdict, the reading and the limit it is
    // measured against.
    QVERIFY2(failures[0].startsWith("FAIL") && failures[0].contains("reading") &&
                 failures[0].contains("Hi_Set"),
             qPrintable(failures[0]));
  }

  void portAlreadyInUse_data() {
    QTest::addColumn<bool>("byLock");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("the window's lock") << true << QByteArray("is in use by another program");
    QTest::newRow("opened elsewhere") << false << QByteArray("qvt-run: cannot open");
  }
  void portAlreadyInUse() {
    QFETCH(bool, byLock);
    QFETCH(QByteArray, message);
#ifdef Q_OS_WIN
    if (!byLock && GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
      QSKIP("Wine lets a second program open a COM port that Windows keeps for the first");
#endif
    const QString path = WriteProcedure(dir_, "busy", Procedure({"ACW"}));
    SimProcess sim(SimArgs({}));
    QVERIFY(sim.Started());
    // Declared outside the branches, so that whichever of them is taken keeps the port until
    // qvt-run has ended.
    PortLock lock;
    SystemSerialLine other;
    if (byLock) {
      QVERIFY(lock.Acquire(sim.LinkPath()));
    } else {
      QVERIFY(other.Open(sim.LinkPath()));
    }
    const Outcome run = RunQvtRun({"run", path, "--device", sim.LinkPath()});
    // Both ways of being in use end with the same code. Only the message tells them apart.
    QCOMPARE(run.exitCode, 4);
    QVERIFY2(run.err.contains(message), run.err.constData());
    // The port is given up before anything is written, so whoever holds it is not disturbed.
    QVERIFY(sim.ReceivedLines().isEmpty());
  }
};

// Needs no display, but it does need an application object: WindowRows relies on the event loop
// for its timer and its serial line.
QTEST_GUILESS_MAIN(TestQvtRunEndToEnd)
#include "TestQvtRunEndToEnd.moc"
