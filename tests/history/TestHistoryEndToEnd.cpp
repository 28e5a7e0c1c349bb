// A run against qvt-sim over a real pseudo-terminal, recorded by the
// recorder in a real SQLite store in a temporary folder, then found in the history by its DUT serial number and exported; the CSV
// and the JSON read back to what the grid showed, and the result file equals
// what Save wrote.

#include "designer/StepDefaults.h"
#include "history/ExportFields.h"
#include "history_ui/HistoryWindow.h"
#include "history_ui/RunListModel.h"
#include "link/SystemSerialLine.h"
#include "loader/ProcedureLoader.h"
#include "run_ui/TestStatusPage.h"

#include "store/StoreRecorder.h"
#include "store/StoreUrl.h"

#include "history/CsvReader.h"
#include "support/ScriptedDialogs.h"
#include "support/SimProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace qvt;
using namespace qvt::test;

namespace {

constexpr int kRunTimeoutMs = 30000;
// The quotes and the comma force CSV quoting, and the umlaut shows whether the text stays UTF-8
// all the way through.
const QString kDutSerial = QStringLiteral("Prüf-\"7\", Los 3");

// The loader context needs a progress receiver; this one ignores every report, as no panel is
// shown here.
class NoProgress final : public LoadProgress {
 public:
  void LoadStarting() override {}
  void StepStarting(int) override {}
  void HidePanel() override {}
  void SelectFailedField(int, int, int) override {}
  void LoadEnded(bool) override {}
};

// What the station knows of the run: device, operator, instrument.
class Station final : public RunContextSource {
 public:
  RunOpening CurrentContext() const override {
    RunOpening opening;
    opening.station = {QStringLiteral("line-3"), QStringLiteral("1.250612")};
    opening.instrument = {QStringLiteral("QVT-4104"), QStringLiteral("SIM0001"), QStringLiteral("V3.02")};
    opening.procedure.name = QStringLiteral("e2e");
    opening.operatorName = QStringLiteral("Ø. Operator");
    opening.dutSerial = kDutSerial;
    return opening;
  }
};

// The part in front of the marker is cut off because the header carries the time and path of
// writing, which differ between two files. Without a marker indexOf gives -1 and mid returns the
// whole file.
QByteArray FromMarker(const QByteArray& file) { return file.mid(file.indexOf("**********TestResult")); }

// A file that cannot be opened reads as empty, so a missing export shows up in the comparisons
// that follow.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestHistoryEndToEnd : public QObject {
  Q_OBJECT
 private slots:
  void threeLoopRunIsFoundAndExported() {
    SimProcess sim({QStringLiteral("--model"), QStringLiteral("QVT-4104"), QStringLiteral("--time-scale"),
                    QStringLiteral("0.01")});
    SystemSerialLine line;
    BlockingPacer pacer;
    ScriptedDialogs dialogs;
    FormState state;
    StepTable steps;
    QTimer stepTimer;
    QTemporaryDir dir;
    state.ResultDir = dir.path();
    CommandChannel channel(line, pacer, dialogs, state, [] {});
    stepTimer.setSingleShot(true);
    stepTimer.setInterval(10);
    // The page asks for its next step through the callback, which starts the single-shot timer;
    // the timeout calls back into the page. Both this and the serial line's signal need a running
    // event loop.
    TestStatusPage page(state, channel, dialogs, steps, [&] { stepTimer.start(); }, nullptr);
    QObject::connect(&stepTimer, &QTimer::timeout, &page, [&] { page.StepTimerTimer(); });
    QObject::connect(&line, &SerialLine::CharactersReceived, &page, [&](int count) { page.QVTComRxChar(count); });

    const QString storeUrl = DefaultStoreUrl(dir.path());
    StoreRecorder recorder(storeUrl, dialogs, state.MsgCaption);
    Station station;
    // The journal is set before Start is clicked, so that the recorder sees the run from its
    // opening on.
    page.Controller().SetJournal(&recorder, &station);

    QVERIFY(sim.Started() && line.Open(sim.LinkPath()));
    // Model and connection are set by hand in place of a connect sequence; the model name is also
    // read below when the DCW defaults are applied.
    state.ModelName = "QVT-4104";
    state.Connected = true;
    channel.SetAndVerify("TEST:RET ON", "TEST:RET?", "ON");
    channel.SetAndVerify("MAIN:FUNC MANU", "MAIN:FUNC?", "MANU MODE");
    // Row 0 is the header, so three rows hold two steps: the default one and one turned into DCW.
    steps.SetRowCount(3);
    FillDefaultStep(steps, 1);
    FillDefaultStep(steps, 2);
    ApplyFunctionDefaults(steps, 2, QStringLiteral("DCW"), state.ModelName);
    steps.SetCell(2, kFunction, QStringLiteral("DCW"));
    steps.RenumberSteps();
    NoProgress progress;
    LoaderContext context{channel, steps, state, dialogs, progress};
    LoadProcedure(context);
    // The load reports failure only through the shared form state, so the flag is derived from it
    // before the run may start.
    state.ParamsLoaded = !state.ExchangeFailed;
    QVERIFY(state.ParamsLoaded);

    page.LoopEdit->setText(QStringLiteral("3"));
    page.StartBtn->click();
    // The macro keeps processing events while it waits, which lets the timer and the received
    // characters drive the run.
    QTRY_VERIFY_WITH_TIMEOUT(!state.TestRunning && state.RunFinished, kRunTimeoutMs);
    const ResultTable& grid = page.Results();
    // Three loops of two steps give six result rows below the header row.
    QCOMPARE(grid.RowCount(), 1 + 6);
    QVERIFY(dialogs.Warnings().isEmpty());
    const QString saved = dir.filePath(QStringLiteral("saved_TestMeasResult.txt"));
    // The answer must be queued before the click, because the save dialog takes it during the
    // click.
    dialogs.fileAnswers = {saved};
    page.MeasSaveBtn->click();
    QVERIFY(QFile::exists(saved));

    HistoryContext historyContext;
    historyContext.resultDir = dir.path();
    QWidget mainWindow;
    HistoryWindow* window = OpenHistoryWindow(storeUrl, dialogs, historyContext, &mainWindow);
    QVERIFY(window);
    HistoryWindow& history = *window;
    // Typed in lower case and only in part, so the search has to find "Los 3" inside the serial
    // number regardless of case.
    QTest::keyClicks(history.DutFilter, QStringLiteral("los 3"));
    QTest::keyClick(history.DutFilter, Qt::Key_Return);
    // The store is read on its own thread: the count and first page arrive.
    QTRY_COMPARE(history.CountLabel->text(), QStringLiteral("1 run"));
    QCOMPARE(history.Model().rowCount(), 1);
    QCOMPARE(history.Model().index(0, RunListModel::kDut).data().toString(), kDutSerial);
    QCOMPARE(history.Model().index(0, RunListModel::kVerdict).data().toString(), QStringLiteral("PASS"));
    history.RunList->selectRow(0);

    // The answers are used in the order of the three clicks below. The last has no suffix; the
    // result file's naming rule turns "h" into h_TestMeasResult.txt.
    for (const QString& name : {QStringLiteral("h.csv"), QStringLiteral("h.json"), QStringLiteral("h")})
      dialogs.fileAnswers.push_back(dir.filePath(name));
    history.ExportCsvBtn->click();
    history.ExportJsonBtn->click();
    history.ExportResultBtn->click();
    QVERIFY(dialogs.Warnings().isEmpty());

    // The byte order mark need not be cut off here, since QString::fromUtf8 drops a leading one.
    const auto csv = ReadCsv(QString::fromUtf8(ReadAll(dir.filePath(QStringLiteral("h.csv")))));
    QVERIFY(csv);
    QCOMPARE(csv->size(), std::size_t{1 + 6});
    const QStringList& header = csv->front();
    auto column = [&](const char* name) { return header.indexOf(QString::fromLatin1(name)); };
    const QJsonArray runs = QJsonDocument::fromJson(ReadAll(dir.filePath(QStringLiteral("h.json")))).array();
    QCOMPARE(runs.size(), 1);
    const QJsonObject run = runs[0].toObject();
    QCOMPARE(run["dut_serial"].toString(), kDutSerial);
    QCOMPARE(run["loops_set"].toInteger(), 3);
    QCOMPARE(run["run_verdict"].toString(), QStringLiteral("PASS"));
    const QJsonArray rows = run["rows"].toArray();
    QCOMPARE(rows.size(), 6);
    // Row 0 is the header in both the CSV and the grid, while the JSON array starts with the first
    // result, hence r - 1 there.
    for (int r = 1; r <= 6; ++r) {
      const QStringList& record = (*csv)[static_cast<std::size_t>(r)];
      const QJsonObject row = rows[r - 1].toObject();
      QCOMPARE(record[column("dut_serial")], kDutSerial);
      QCOMPARE(record[column("operator")], QStringLiteral("Ø. Operator"));
      QCOMPARE(record[column("record_no")], QString::number(r));
      QCOMPARE(row["record_no"].toInteger(), r);
      QCOMPARE(record[column("loop")], grid.Cell(r, kResultLoop));
      QCOMPARE(row["loop"].toInteger(), grid.Cell(r, kResultLoop).toInt());
      QCOMPARE(record[column("function")], grid.Cell(r, kResultFunction));
      QCOMPARE(record[column("verdict")], QStringLiteral("PASS"));
      QCOMPARE(row["verdict"].toString(), QStringLiteral("PASS"));
      // "0.500 mA": the value and the unit apart; in JSON a reading with its text.
      const QStringList measured = grid.Cell(r, kResultMeasured2).split(u' ');
      QCOMPARE(record[column("measured_2")] + u' ' + record[column("measured_2_unit")],
               grid.Cell(r, kResultMeasured2));
      const QJsonObject reading = row["measured_2"].toObject();
      QCOMPARE(reading["value"].toDouble(), measured[0].toDouble());
      QCOMPARE(reading["unit"].toString(), measured[1]);
      QCOMPARE(reading["text"].toString(), grid.Cell(r, kResultMeasured2));
      // The grid shows the step table's "KV" and the export writes "kV", so the grid text is
      // respelled before the two are compared.
      QCOMPARE(record[column("test_value")] + u' ' + UnitSpelling(record[column("test_value_unit")]),
               grid.Cell(r, kResultTestValue).replace(QStringLiteral("KV"), QStringLiteral("kV")));
    }
    QCOMPARE(FromMarker(ReadAll(dir.filePath(QStringLiteral("h_TestMeasResult.txt")))),
             FromMarker(ReadAll(saved)));
  }
};

// The page and the history window are widgets, so the test needs a full QApplication.
QTEST_MAIN(TestHistoryEndToEnd)
#include "TestHistoryEndToEnd.moc"
