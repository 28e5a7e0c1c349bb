// qvt-run itself, started as a process, against qvt-sim on a real
// pseudo-terminal; its rows are compared with the window's run control on
// the same procedure and simulator.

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
#include "store/OpenResultStore.h"
#include "support/ScriptedDialogs.h"
#include "support/SimProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#include <QTimer>

using namespace qvt;
using namespace qvt::test;

namespace {

constexpr int kRunTimeoutMs = 120000;
const QByteArray kModel = "QVT-4104";

struct Outcome {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

Outcome RunQvtRun(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(QVT_RUN_BINARY), arguments);
  Outcome outcome;
  if (!process.waitForFinished(kRunTimeoutMs)) {
    process.kill();
    process.waitForFinished();
    return outcome;
  }
  outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
  // A Windows console program ends its lines with CR LF.
  outcome.out = process.readAllStandardOutput().replace("\r\n", "\n");
  outcome.err = process.readAllStandardError().replace("\r\n", "\n");
  return outcome;
}

// Steps given as "FUNCTION" or "FUNCTION/PassHold/FailMode", the model's defaults otherwise.
StepTable Procedure(const QStringList& steps) {
  StepTable table;
  table.SetRowCount(static_cast<int>(steps.size()) + 1);
  for (int row = 1; row <= steps.size(); ++row) {
    const QStringList parts = steps[row - 1].split(u'/');
    FillDefaultStep(table, row);
    table.SetCell(row, kFunction, parts[0]);
    ApplyFunctionDefaults(table, row, parts[0], kModel);
    if (parts.size() == 3) {
      table.SetCell(row, kPassHold, parts[1]);
      table.SetCell(row, kFailMode, parts[2]);
    }
  }
  table.RenumberSteps();
  return table;
}

QString WriteProcedure(const QTemporaryDir& dir, const QString& name, const StepTable& table) {
  const QString path = dir.filePath(name + QStringLiteral("_ProDes.txt"));
  QString error;
  const ProcedureFileHeader header{QDateTime::currentDateTime(), path, "Version:1.250612", {}};
  if (!WriteProcedureFile(path, FormatProcedureFile(table, header), &error)) return {};
  return path;
}

QStringList SimArgs(const QStringList& extra) {
  return QStringList{QStringLiteral("--model"), QString::fromLatin1(kModel),
                     QStringLiteral("--time-scale"), QStringLiteral("0.01")} + extra;
}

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
    rows << cli::RowObject(row);
  }
  void RunEnded(const RunClosing&) override {}
  QList<QJsonObject> rows;
};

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
  state.Connected = true;
  NoProgress progress;
  LoaderContext context{channel, table, state, dialogs, progress};
  LoadProcedure(context);
  if (state.ExchangeFailed) return rows;
  state.ParamsLoaded = true;
  ResultTable results;
  cli::HeadlessRunView view(loops.toInt(), false, nullptr);
  QTimer stepTimer;
  stepTimer.setSingleShot(true);
  stepTimer.setInterval(10);
  RunController controller(state, channel, dialogs, table, results, view, [&] { stepTimer.start(); },
                           nullptr);
  QObject::connect(&stepTimer, &QTimer::timeout, [&] { controller.StepTimerTimer(); });
  QObject::connect(&line, &SerialLine::CharactersReceived, [&](int n) { controller.QVTComRxChar(n); });
  RowCapture capture;
  controller.SetJournal(&capture, nullptr);
  controller.StartBtnClick();
  QDeadlineTimer deadline(kRunTimeoutMs);
  while (state.TestRunning && !deadline.hasExpired()) QTest::qWait(20);
  channel.SendCommand("*RMTOFF");
  return capture.rows;
}

QStringList Lines(const QByteArray& text) {
  return QString::fromLocal8Bit(text).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace

class TestQvtRunEndToEnd : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir dir_;

 private slots:
  void checkValidAndRefusedFiles() {
    const QString valid = WriteProcedure(dir_, "valid", Procedure({"ACW", "DCW", "IR", "GB"}));
    Outcome ok = RunQvtRun({"check", valid, "--model", "QVT-4104"});
    QCOMPARE(ok.exitCode, 0);
    QCOMPARE(ok.out, QByteArray());

    StepTable bad = Procedure({"ACW", "DCW"});
    bad.SetCell(1, kHiSet, QStringLiteral("50.0"));   // above the 50 W family's 42 mA
    bad.SetCell(2, kTimer, QStringLiteral("1000.0"));  // at the 1000 s bound
    const QString refused = WriteProcedure(dir_, "refused", bad);
    Outcome no = RunQvtRun({"check", refused, "--model", "QVT-4104"});
    QCOMPARE(no.exitCode, 3);
    QCOMPARE(QString::fromLocal8Bit(no.out),
             refused + ":1:Hi_Set: Step1 ''Hi_Set'' over range! \n"
                       " Hi_Set > Lo_Set , 0.001 mA <= Hi_Set <= 42 mA !\n" +
                 refused + ":2:Timer(S): Step2 ''Timer'' over range! 0.5 S <= Timer < 1000 S !\n");
    // The same file on a model without DCW: the load would refuse step 2's function.
    Outcome acwOnly = RunQvtRun({"check", valid, "--model", "QVT-4101"});
    QCOMPARE(acwOnly.exitCode, 3);
    QVERIFY2(acwOnly.out.contains(":2:Function: Step2 ''Function'' parameter Setting or Quary error !"),
             acwOnly.out.constData());

    QCOMPARE(RunQvtRun({"check", valid}).exitCode, 64);
    QCOMPARE(RunQvtRun({"check", dir_.filePath("missing_ProDes.txt"), "--model", "QVT-4104"}).exitCode, 3);
  }

  void loadReadsEveryFieldBack() {
    const QString path = WriteProcedure(dir_, "load", Procedure({"ACW", "GB"}));
    SimProcess sim(SimArgs({}));
    QVERIFY(sim.Started());
    const Outcome load = RunQvtRun({"load", path, "--device", sim.LinkPath()});
    QCOMPARE(load.exitCode, 0);
    QCOMPARE(Lines(load.err).filter(QStringLiteral("loading step")),
             QStringList({"loading step 1 of 2", "loading step 2 of 2"}));
    const QStringList received = sim.ReceivedLines();
    QVERIFY(received.contains(QStringLiteral("MANU:STEP 002;:MANU:STEP?")));
    QCOMPARE(received.filter(QStringLiteral("SYST:ERR?")).size(), 2);
    QCOMPARE(received.last(), QStringLiteral("*RMTOFF"));
    QVERIFY(received.filter(QStringLiteral("FUNC:TEST ON")).isEmpty());
  }

  void runJsonRowsEqualTheWindowsRun_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("all pass") << QStringList{} << 0 << "PASS";
    QTest::newRow("a failure") << QStringList{"--verdicts", "PASS,FAIL,PASS,PASS"} << 1 << "FAIL";
  }
  void runJsonRowsEqualTheWindowsRun() {
    QFETCH(QStringList, simArgs);
    QFETCH(int, exitCode);
    QFETCH(QString, verdict);
    const StepTable table = Procedure({"ACW", "DCW/Off/Continue"});
    const QString path = WriteProcedure(dir_, "json", table);
    SimProcess sim(SimArgs(simArgs));
    QVERIFY(sim.Started());
    const QString storeUrl = QStringLiteral("sqlite:") + dir_.filePath(QTest::currentDataTag() + QStringLiteral(".sqlite"));
    const QString reports = dir_.filePath(QTest::currentDataTag() + QStringLiteral("-reports"));
    const Outcome run = RunQvtRun({"run", path, "--device", sim.LinkPath(), "--loops", "2", "--json",
                                   "--dut", "D-17", "--store", storeUrl, "--report", reports});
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
      if (document.object().contains(QStringLiteral("summary"))) summary = document.object();
      else rows << document.object();
    }
    QCOMPARE(summary.value("verdict").toString(), verdict);
    QCOMPARE(summary.value("rows").toInt(), 4);
    QCOMPARE(summary.value("exit").toInt(), exitCode);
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
    QVERIFY(stored);
    QList<QJsonObject> storedRows;
    for (const RunRow& row : stored->rows) storedRows << cli::RowObject(row);
    QCOMPARE(storedRows, rows);
    QCOMPARE(sim.ReceivedLines().last(), QStringLiteral("*RMTOFF"));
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
      const QJsonObject object = QJsonDocument::fromJson(line).object();
      (object.contains(QStringLiteral("summary")) ? summary : rows.emplace_back()) = object;
    }
    QCOMPARE(rows.size(), 6);
    // Times to the millisecond, as the store keeps them.
    const QDateTime started = QDateTime::fromString(summary["started_utc"].toString(), Qt::ISODateWithMs);
    QVERIFY2(started.isValid() && summary["started_utc"].toString().contains(u'.'),
             qPrintable(summary["started_utc"].toString()));
    const QStringList units{QStringLiteral("mA"), QStringLiteral("MOhm"), QStringLiteral("mOhm")};
    for (int i = 0; i < 3; ++i) {
      const QJsonObject reading = rows[i]["measured_current_resistance"].toObject();
      QCOMPARE(reading["unit"].toString(), units[i]);
      QVERIFY(reading["value"].isDouble());
      // The text is the grid's, keeping the instrument's digits.
      QCOMPARE(reading["text"].toString().section(u' ', 0, 0).toDouble(), reading["value"].toDouble());
    }
    QCOMPARE(rows[2]["measured_volt_current"].toObject()["unit"].toString(), QStringLiteral("A"));
    // The step table's "KV" and "M_ohm" in the spelling of the readings.
    QVERIFY2(rows[1]["test_value"].toString().endsWith(QStringLiteral(" kV")), qPrintable(rows[1]["test_value"].toString()));
    QVERIFY2(rows[1]["hi_set"].toString().endsWith(QStringLiteral(" MOhm")), qPrintable(rows[1]["hi_set"].toString()));

    StoreStatus status;
    const std::unique_ptr<ResultStore> store = OpenResultStore(storeUrl, &status);
    QVERIFY2(store, qPrintable(status.message));
    for (int step = 1; step <= 3; ++step) {
      const StepLimits limits = LimitsOfStep(table, step);
      const StepReadings readings = CollectReadings(
          store->MeasuredValues(DescribeProcedure(table, path).sha256Hex, step, {}, {}, &status), limits.unit);
      QVERIFY(status.ok);
      QCOMPARE(readings.values.size(), 2);
      QCOMPARE(readings.unusable, 0);
      const QJsonObject reading = rows[step - 1]["measured_current_resistance"].toObject();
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
    const QString path = WriteProcedure(dir_, "hold", Procedure({"ACW/On/Continue", "GB/Off/Continue"}));
    SimProcess sim(SimArgs({}));
    QVERIFY(sim.Started());
    const Outcome run = RunQvtRun({"run", path, "--device", sim.LinkPath(), "--on-hold", onHold});
    QCOMPARE(run.exitCode, exitCode);
    const QStringList received = sim.ReceivedLines();
    QCOMPARE(received.count(QStringLiteral("FUNC:TEST OFF;:FUNC:TEST?")), onHold == "stop" ? 1 : 0);
    QCOMPARE(received.last(), QStringLiteral("*RMTOFF"));
  }

  // Two SIGTERMs in a row: the second must not cut the stop short.
  void sigtermStopsTheTestBeforeRemoteOff() {
#ifdef Q_OS_WIN
    QSKIP("SIGTERM is POSIX; on Windows the console events of test_platform ask for the end");
#endif
    const QString path = WriteProcedure(dir_, "long", Procedure({"ACW", "ACW"}));
    SimProcess sim(SimArgs({"--time-scale", "5"}));
    QVERIFY(sim.Started());
    QProcess process;
    process.start(QStringLiteral(QVT_RUN_BINARY), {"run", path, "--device", sim.LinkPath()});
    QTRY_VERIFY_WITH_TIMEOUT(sim.ReceivedLines().contains(QStringLiteral("FUNC:TEST ON;:FUNC:TEST?")),
                             kRunTimeoutMs);
    QTest::qWait(700);  // the test is under way
    process.terminate();
    QTest::qWait(20);
    process.terminate();
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    const QStringList received = sim.ReceivedLines();
    const qsizetype testOn = received.lastIndexOf(QStringLiteral("FUNC:TEST ON;:FUNC:TEST?"));
    const qsizetype testOff = received.indexOf(QStringLiteral("FUNC:TEST OFF;:FUNC:TEST?"));
    QVERIFY2(testOn >= 0 && testOff > testOn, qPrintable(received.join(u'|')));
    QCOMPARE(received.last(), QStringLiteral("*RMTOFF"));
    QVERIFY(process.readAllStandardError().contains("qvt-run: stopping the test (SIGTERM)"));
  }

  void hangUpEndsWithInstrumentError() {
    const QString path = WriteProcedure(dir_, "hangup", Procedure({"ACW", "DCW"}));
    SimProcess sim(SimArgs({"--fault", "hangup:12"}));
    QVERIFY(sim.Started());
    const Outcome run = RunQvtRun({"run", path, "--device", sim.LinkPath()});
    QCOMPARE(run.exitCode, 4);
    QVERIFY2(run.err.contains("''QVT-4104'' ComPort Off_Line !"), run.err.constData());
    QVERIFY2(run.err.contains("qvt-run: the connection to " + sim.LinkPath().toLocal8Bit() + " was lost"),
             run.err.constData());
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
    PortLock lock;
    SystemSerialLine other;
    if (byLock) {
      QVERIFY(lock.Acquire(sim.LinkPath()));
    } else {
      QVERIFY(other.Open(sim.LinkPath()));
    }
    const Outcome run = RunQvtRun({"run", path, "--device", sim.LinkPath()});
    QCOMPARE(run.exitCode, 4);
    QVERIFY2(run.err.contains(message), run.err.constData());
    QVERIFY(sim.ReceivedLines().isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestQvtRunEndToEnd)
#include "TestQvtRunEndToEnd.moc"
