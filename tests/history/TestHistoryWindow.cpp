// The "History" window over an in-memory store: paging, filters, opening a
// run into the result grid, and the export buttons.

#include "history_ui/HistoryWindow.h"
#include "history_ui/RunListModel.h"
#include "history_ui/RunWindow.h"
#include "run_ui/ResultGridView.h"
#include "report/ReportColours.h"
#include "run_ui/RunColours.h"

#include "history/CsvReader.h"
#include "history/FakeResultStore.h"
#include "history/HistorySamples.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowsSystemFonts.h"

#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QScrollBar>
#include <QTableView>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <memory>

using namespace qvt;
using namespace qvt::test;

namespace {

struct Fixture {
  FakeResultStore store;
  ScriptedDialogs dialogs;
  QTemporaryDir dir;
  std::unique_ptr<HistoryWindow> window;

  void Open() {
    HistoryContext context;
    context.resultDir = dir.path();
    context.hostName = QStringLiteral("line-3");
    context.reportsDir = dir.filePath(QStringLiteral("reports"));
    window = std::make_unique<HistoryWindow>(store, dialogs, context);
    window->clock = [] { return QDateTime(QDate(2025, 6, 12), QTime(15, 0)); };
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    Settle();
  }
  // Every read asked for has come back and shows: the count, the pages and
  // the station check (a result that arrives may ask for a page in turn).
  void Settle() {
    for (int round = 0; round < 3; ++round) {
      window->Reader().Call([](ResultStore&) {});
      QApplication::processEvents();
    }
    QVERIFY(!window->Model().Counting());
  }
  // A cell as it shows once its page has come.
  QString Cell(int row, int column) {
    window->Model().index(row, column).data();
    Settle();
    return window->Model().index(row, column).data().toString();
  }
  void SelectRows(std::initializer_list<int> rows) {
    window->RunList->clearSelection();
    for (int row : rows)
      window->RunList->selectionModel()->select(
          window->Model().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
};

// Runs 1..4 of two procedures, run 4 the newest.
void FillSmallStore(FakeResultStore& store) {
  store.runs = {SampleRun(1, QStringLiteral("AB-100"), 2, RunVerdict::Pass),
                SampleRun(2, QStringLiteral("ab-200"), 1, RunVerdict::Fail),
                SampleRun(3, QStringLiteral("CD-300"), 3, RunVerdict::Stop),
                SampleRun(4, QStringLiteral("AB-400"), 1, RunVerdict::Incomplete)};
  store.runs[1].opening.procedure.name = QStringLiteral("Mains");
}

}  // namespace

class TestHistoryWindow : public QObject {
  Q_OBJECT
 private slots:
  // A store of 100,000 runs: the window counts them and reads only the
  // pages it shows, and keeps only a few pages however far it scrolls.
  void pagesThroughALargeStore() {
    Fixture f;
    f.store.syntheticRuns = 100000;
    f.Open();
    QCOMPARE(f.window->Model().rowCount(), 100000);
    QCOMPARE(f.window->CountLabel->text(), QStringLiteral("100000 runs"));
    QVERIFY(!f.store.findCalls.empty());
    for (const FakeResultStore::FindCall& call : f.store.findCalls) {
      QCOMPARE(call.offset, 0);
      QCOMPARE(call.limit, RunListModel::kPageSize);
    }
    QCOMPARE(f.Cell(0, RunListModel::kDut), QStringLiteral("SYN-100000"));

    QScrollBar* bar = f.window->RunList->verticalScrollBar();
    for (int step = 1; step <= 20; ++step) {
      bar->setValue(bar->maximum() * step / 20);
      QApplication::processEvents();
    }
    QCOMPARE(f.Cell(99999, RunListModel::kDut), QStringLiteral("SYN-000001"));
    QVERIFY(f.store.findCalls.back().offset >= 99900);
    QVERIFY(f.window->Model().PagesHeld() <= RunListModel::kPagesKept);
    QVERIFY2(f.store.RowsFetched() < 50 * RunListModel::kPageSize,
             qPrintable(QString::number(f.store.RowsFetched())));
  }

  void listShowsNewestFirstWithVerdictColours() {
    Fixture f;
    FillSmallStore(f.store);
    f.Open();
    QCOMPARE(f.window->Model().rowCount(), 4);
    QCOMPARE(f.Cell(0, RunListModel::kDut), QStringLiteral("AB-400"));
    QCOMPARE(f.Cell(3, RunListModel::kDut), QStringLiteral("AB-100"));
    QCOMPARE(f.Cell(3, RunListModel::kDate), SampleTime(1).toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    QCOMPARE(f.Cell(3, RunListModel::kModel), QStringLiteral("QVT-4104"));
    QCOMPARE(f.Cell(2, RunListModel::kProcedure), QStringLiteral("Mains"));
    const QStringList verdicts{"INCOMPLETE", "STOP", "FAIL", "PASS"};
    for (int row = 0; row < 4; ++row) {
      const QModelIndex verdict = f.window->Model().index(row, RunListModel::kVerdict);
      QCOMPARE(verdict.data().toString(), verdicts[row]);
      // The certificate's colours: a stop or an unfinished run is no failure.
      const QColor expected[] = {reportcolour::kIncomplete, reportcolour::kStop, runcolour::kVerdictNotPass,
                                 runcolour::kVerdictPass};
      QCOMPARE(verdict.data(Qt::BackgroundRole).value<QBrush>().color(), expected[row]);
      QVERIFY(!f.window->Model().index(row, RunListModel::kDut).data(Qt::BackgroundRole).isValid());
    }
  }

  // What the operator sets reaches the store, and the list shows what matches.
  void filtersReachTheStore() {
    Fixture f;
    FillSmallStore(f.store);
    f.Open();
    f.window->DutFilter->setText(QStringLiteral("ab"));
    QTest::keyClick(f.window->DutFilter, Qt::Key_Return);
    f.Settle();
    QCOMPARE(f.store.countCalls.back().dutSerialPart, QStringLiteral("ab"));
    QCOMPARE(f.window->Model().rowCount(), 3);

    f.window->VerdictFilter->setCurrentText(QStringLiteral("FAIL"));
    f.Settle();
    QCOMPARE(f.store.countCalls.back().verdict, std::optional(RunVerdict::Fail));
    QCOMPARE(f.window->Model().rowCount(), 1);
    QCOMPARE(f.Cell(0, RunListModel::kDut), QStringLiteral("ab-200"));

    f.window->ProcedureFilter->setText(QStringLiteral("Mains"));
    QTest::keyClick(f.window->ProcedureFilter, Qt::Key_Enter);
    f.Settle();
    QCOMPARE(f.store.countCalls.back().procedureName, QStringLiteral("Mains"));
    QCOMPARE(f.window->Model().rowCount(), 1);

    // Local calendar days, the "To" day included.
    const QDate day = SampleTime(0).toLocalTime().date();
    f.window->FromDate->setDate(day);
    f.window->ToDate->setDate(day);
    f.window->FromCheck->setChecked(true);
    f.window->ToCheck->setChecked(true);
    f.Settle();
    const RunFilter& filter = f.store.countCalls.back();
    QCOMPARE(filter.fromUtc, day.startOfDay().toUTC());
    QCOMPARE(filter.toUtc, day.addDays(1).startOfDay().toUTC());
    QCOMPARE(filter.dutSerialPart, QStringLiteral("ab"));
    QVERIFY(filter.hostName.isEmpty());
    QCOMPARE(f.Cell(0, RunListModel::kDut), QStringLiteral("ab-200"));
    QCOMPARE(f.store.findCalls.back().filter.procedureName, QStringLiteral("Mains"));

    // First attempts only: offered where the line counts attempts.
    QVERIFY(!f.window->FirstAttemptsCheck->isVisibleTo(f.window.get()));
    QVERIFY(!filter.firstAttemptsOnly);
    f.window->ShowFirstAttemptsFilter(true);
    f.window->FirstAttemptsCheck->setChecked(true);
    f.Settle();
    QVERIFY(f.store.countCalls.back().firstAttemptsOnly);
    QVERIFY(f.store.countCalls.back().withEngineeringRuns);  // the History shows them
    f.window->FirstAttemptsCheck->setChecked(false);
    f.Settle();

    // Typing applies once the typing pauses.
    f.window->VerdictFilter->setCurrentIndex(0);
    f.window->ProcedureFilter->clear();
    QTest::keyClicks(f.window->DutFilter, QStringLiteral("-4"));
    QTRY_COMPARE(f.window->Model().Filter().dutSerialPart, QStringLiteral("ab-4"));
    f.Settle();
    QCOMPARE(f.store.countCalls.back().dutSerialPart, QStringLiteral("ab-4"));
    QCOMPARE(f.window->Model().rowCount(), 1);
  }

  // A store that takes its time to count: the window goes on answering (a
  // timer fires, typing shows), the list keeps what it showed until the
  // count arrives, and only the filter typed last is shown.
  void aSlowStoreNeverHoldsUpTheWindow() {
    Fixture f;
    FillSmallStore(f.store);
    f.Open();
    QSemaphore gate;
    f.store.countGate = &gate;
    f.window->DutFilter->setText(QStringLiteral("cd"));
    QTest::keyClick(f.window->DutFilter, Qt::Key_Return);
    bool ticked = false;
    QTimer::singleShot(0, f.window.get(), [&] { ticked = true; });
    QTRY_VERIFY(ticked);
    f.window->DutFilter->clear();
    QTest::keyClicks(f.window->DutFilter, QStringLiteral("ab-"));
    QCOMPARE(f.window->DutFilter->text(), QStringLiteral("ab-"));
    QTest::keyClick(f.window->DutFilter, Qt::Key_Return);
    QCOMPARE(f.window->Model().Filter().dutSerialPart, QString());  // the one shown still
    QVERIFY(f.window->Model().Counting());
    QCOMPARE(f.window->Model().rowCount(), 4);
    QCOMPARE(f.window->CountLabel->text(), QStringLiteral("4 runs"));
    gate.release(10);
    QTRY_COMPARE(f.window->CountLabel->text(), QStringLiteral("3 runs"));
    QTRY_VERIFY(!f.window->Model().Counting());
    QCOMPARE(f.window->Model().Filter().dutSerialPart, QStringLiteral("ab-"));
    f.store.countGate = nullptr;
  }

  void stationFilterOnlyForSharedStores() {
    Fixture f;
    FillSmallStore(f.store);
    f.Open();
    QVERIFY(f.window->StationFilter->isHidden());

    f.store.runs[0].opening.station.hostName = QStringLiteral("line-7");
    f.window->Refresh();
    f.Settle();
    QVERIFY(!f.window->StationFilter->isHidden());
    QCOMPARE(f.window->Model().rowCount(), 4);
    f.window->StationFilter->setCurrentText(QStringLiteral("line-3"));
    f.window->ApplyFilter();
    f.Settle();
    QCOMPARE(f.store.countCalls.back().hostName, QStringLiteral("line-3"));
    QCOMPARE(f.window->Model().rowCount(), 3);
  }

  // Enter or a double click opens the run in the grid's 20 columns and colours;
  // asking again brings the same window forward.
  void runOpensIntoTheResultGrid() {
    Fixture f;
    FillSmallStore(f.store);
    f.Open();
    f.window->RunList->setCurrentIndex(f.window->Model().index(1, 0));
    QTest::keyClick(f.window->RunList, Qt::Key_Return);
    RunWindow* run = f.window->FindRunWindow(3);
    QVERIFY(run);
    QVERIFY(run->isVisible());
    QCOMPARE(run->Results().RowCount(), 1 + 3);
    const StoredRun& stored = f.store.runs[2];
    for (int row = 1; row <= 3; ++row)
      for (int column = 0; column < kResultColumnCount; ++column)
        QCOMPARE(run->Results().Cell(row, column), stored.rows[static_cast<std::size_t>(row - 1)].cells[static_cast<std::size_t>(column)]);
    QAbstractItemModel* grid = run->Grid()->model();
    QCOMPARE(grid->columnCount(), kResultColumnCount);
    QCOMPARE(grid->index(0, kResultVerdict).data(Qt::BackgroundRole).value<QBrush>().color(),
             runcolour::kVerdictPass);
    QCOMPARE(run->findChild<QLabel*>(QStringLiteral("RunDescription"))->text().section(u'\n', 0, 0),
             QStringLiteral("DUT: CD-300    Operator: CD-300    Verdict: STOP"));
    // Only a run loaded under a release says who released it and when.
    QVERIFY(!RunWindow::RunDescription(stored).contains(QStringLiteral("Released")));
    StoredRun released = stored;
    released.opening.release = {QStringLiteral("e1"), QDateTime(QDate(2026, 2, 1), QTime(9, 0), QTimeZone::utc())};
    QCOMPARE(RunWindow::RunDescription(released).section(u'\n', -1),
             QStringLiteral("Released by: e1    Released: %1").arg(RunListModel::DateText(released.opening.release.releasedUtc)));

    const QRect cell = f.window->RunList->visualRect(f.window->Model().index(1, 2));
    QTest::mouseDClick(f.window->RunList->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(f.window->findChildren<RunWindow*>().size(), 1);
    QCOMPARE(f.store.loadCalls, 1);

    f.store.readFailure = StoreStatus::Failed(QStringLiteral("memory:fake: disk I/O error"));
    QVERIFY(!f.window->OpenRun(1));
    QCOMPARE(f.dialogs.Warnings(), QStringList{QStringLiteral("memory:fake: disk I/O error")});
  }

  // The selected runs go oldest first into the file the dialog names, after
  // the overwrite question when it exists.
  void exportButtonsWriteTheSelection() {
    Fixture f;
    FillSmallStore(f.store);
    f.Open();
    f.window->ExportCsvBtn->click();
    QCOMPARE(f.dialogs.Warnings(), QStringList{QStringLiteral("Select the runs to export first.")});

    f.SelectRows({0, 2});  // runs 4 and 2
    const QString chosen = f.dir.filePath(QStringLiteral("picked"));
    f.dialogs.fileAnswers = {chosen};
    f.window->ExportCsvBtn->click();
    QFile file(chosen + QStringLiteral(".csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto records = ReadCsv(QString::fromUtf8(file.readAll()));
    file.close();
    QVERIFY(records);
    QCOMPARE(records->size(), std::size_t{1 + 1 + 1});
    QCOMPARE((*records)[1][0], QStringLiteral("2"));
    QCOMPARE((*records)[2][0], QStringLiteral("4"));
    QVERIFY(f.window->StatusLabel->text().startsWith(QStringLiteral("2 runs exported to ")));

    // The file exists now: Cancel at the question leaves it as it is.
    f.dialogs.fileAnswers = {chosen + QStringLiteral(".csv")};
    f.dialogs.questionAnswers = {false};
    f.SelectRows({1});
    f.window->ExportCsvBtn->click();
    QCOMPARE(f.dialogs.Texts(ShownBox::Question), QStringList{QStringLiteral("Overwrite the exists file !")});
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(ReadCsv(QString::fromUtf8(file.readAll()))->size(), std::size_t{3});
    file.close();

    f.dialogs.fileAnswers = {f.dir.filePath(QStringLiteral("one"))};
    f.window->ExportResultBtn->click();
    QVERIFY(QFile::exists(f.dir.filePath(QStringLiteral("one_TestMeasResult.txt"))));
    f.dialogs.fileAnswers = {f.dir.filePath(QStringLiteral("one"))};
    f.window->ExportJsonBtn->click();
    QVERIFY(QFile::exists(f.dir.filePath(QStringLiteral("one.json"))));
    QCOMPARE(f.dialogs.Warnings().size(), 1);

    // Several runs as result files: one each, named by its run number, in
    // the folder chosen; never one table of several devices.
    f.SelectRows({0, 2});
    const QString folder = f.dir.filePath(QStringLiteral("each"));
    f.dialogs.fileAnswers = {folder};
    f.window->ExportResultBtn->click();
    QCOMPARE(QDir(folder).entryList(QDir::Files),
             (QStringList{QStringLiteral("Run_2_TestMeasResult.txt"), QStringLiteral("Run_4_TestMeasResult.txt")}));
    QVERIFY(f.window->StatusLabel->text().startsWith(QStringLiteral("2 result files written to ")));
  }

  // A long path in the status line never widens the window past the
  // screen: the label shows it shortened and keeps the whole text.
  void longStatusLineKeepsCloseOnScreen() {
    Fixture f;
    FillSmallStore(f.store);
    f.Open();
    const QString longPath = QStringLiteral("/data/") + QString(400, u'p') + QStringLiteral("/Run_1.csv");
    f.window->StatusLabel->setText(QStringLiteral("1 run exported to ") + longPath);
    QVERIFY2(f.window->minimumSizeHint().width() < 1200, qPrintable(QString::number(f.window->minimumSizeHint().width())));
    QVERIFY(f.window->sizeHint().width() < 1200);
    QVERIFY(f.window->StatusLabel->text().endsWith(longPath));
  }

  // Any column sorts the list, by the store over every run, and keeps its
  // order through a new filter.
  void listSortsByAnyColumn() {
    Fixture f;
    FillSmallStore(f.store);
    f.Open();
    QCOMPARE(f.window->Model().Filter().sortBy, RunSortKey::Started);
    QVERIFY(!f.window->Model().Filter().ascending);
    f.window->RunList->sortByColumn(RunListModel::kVerdict, Qt::AscendingOrder);
    QTRY_COMPARE(f.window->Model().Filter().sortBy, RunSortKey::Verdict);
    QVERIFY(f.window->Model().Filter().ascending);
    f.window->RunList->sortByColumn(RunListModel::kOperator, Qt::DescendingOrder);
    QTRY_COMPARE(f.window->Model().Filter().sortBy, RunSortKey::Operator);
    QVERIFY(!f.window->Model().Filter().ascending);
    f.window->VerdictFilter->setCurrentIndex(1);
    QTRY_VERIFY(f.window->Model().Filter().verdict.has_value());
    QCOMPARE(f.window->Model().Filter().sortBy, RunSortKey::Operator);
  }

  // Certificates of the selection: one PDF with a page per run where the
  // dialog says, or one PDF each in the reports folder.
  void reportButtonsWriteCertificates() {
    Fixture f;
    FillSmallStore(f.store);
    f.Open();
    f.window->ReportBtn->click();
    QCOMPARE(f.dialogs.Warnings(), QStringList{QStringLiteral("Select the runs to export first.")});

    f.SelectRows({0, 2});  // runs 4 and 2
    const QString chosen = f.dir.filePath(QStringLiteral("both.pdf"));
    f.dialogs.fileAnswers = {chosen};
    f.window->ReportBtn->click();
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Printed from the history, a certificate is a reprint and says so.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
      QProcess text;
      text.start(QStringLiteral("pdftotext"), {chosen, QStringLiteral("-")});
      QVERIFY(text.waitForFinished());
      QVERIFY(QString::fromUtf8(text.readAllStandardOutput()).contains(QStringLiteral("Reprint of ")));
    }
    QVERIFY(file.read(5) == "%PDF-");
    file.close();
    QCOMPARE(f.dialogs.fileRequests.back().defaultSuffix, QStringLiteral("pdf"));

    f.window->ReportEachBtn->click();
    const QStringList written =
        QDir(f.dir.filePath(QStringLiteral("reports"))).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    QCOMPARE(written.size(), 2);
    QVERIFY(written.join(' ').contains(QStringLiteral("AB-400_")));
    QCOMPARE(f.dialogs.Warnings().size(), 1);
  }

  // A store that cannot be read: one line in the window, no box, and the
  // window works again once the store does.
  void storeFaultShowsInTheWindow() {
    Fixture f;
    FillSmallStore(f.store);
    f.store.readFailure = StoreStatus::Failed(QStringLiteral("memory:fake: database is locked"));
    f.Open();
    QTRY_COMPARE(f.window->StatusLabel->text(), QStringLiteral("memory:fake: database is locked"));
    QCOMPARE(f.window->Model().rowCount(), 0);
    QVERIFY(f.dialogs.shown.empty());
    f.store.readFailure = {};
    f.window->RefreshBtn->click();
    f.Settle();
    QCOMPARE(f.window->Model().rowCount(), 4);
    QTRY_COMPARE(f.window->StatusLabel->text(), QString());
  }

  // A store that cannot be opened: one warning that says why, no window.
  void storeThatCannotBeOpened() {
    ScriptedDialogs dialogs;
    QWidget owner;
    QVERIFY(!OpenHistoryWindow(QStringLiteral("nosuch:/x"), dialogs, HistoryContext{}, &owner));
    QCOMPARE(dialogs.Warnings().size(), 1);
    QVERIFY(!dialogs.Warnings().front().isEmpty());
    QVERIFY(!owner.findChild<HistoryWindow*>());
  }
};

// The window's widths are measured here.
namespace {
const bool kSystemFonts = (qvt::test::UseSystemFontsOnWindows(), true);
}  // namespace

QTEST_MAIN(TestHistoryWindow)
#include "TestHistoryWindow.moc"
