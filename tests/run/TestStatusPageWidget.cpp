/*
 * Drives the test status page through its widgets and checks what they show, what goes out on the
 * scripted line and how the form state changes. Two fixtures build the same chain of line, pacer,
 * dialogs, state, channel, steps and page. One has scripted dialogs, the other real message boxes
 * for the tests where focus matters. Each test builds its own fixture, so nothing carries over
 * between tests. The entry point creates the application object first, since widgets need it,
 * saves a picture if asked to, and then runs the registered tests.
 */
#include "designer/StepDefaults.h"
#include "run_ui/DeviceEntries.h"
#include "run_ui/ResultGridView.h"
#include "run_ui/TestStatusPage.h"
#include "support/MultiTestMain.h"
#include "support/RecordingPacer.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedLine.h"
#include "common_ui/QtDialogs.h"

#include <QApplication>
#include <QBrush>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QRadioButton>

using namespace qvt;
using namespace qvt::test;

namespace {

// Members are built in the order declared and destroyed in reverse, so the line, dialogs and state
// exist before the channel and the page receive them, and the page goes first. Keep that order
// when adding members.
struct PageFixture {
  ScriptedLine line;
  RecordingPacer pacer;
  ScriptedDialogs dialogs;
  FormState state;
  CommandChannel channel{line, pacer, dialogs, state, {}};
  StepTable steps;
  int armed = 0;
  TestStatusPage page{state, channel, dialogs, steps, [this] { ++armed; }, {}};

  // Grid rows count from 1 and model rows from 0, while columns are the same in both: Data(1, 19,
  // role) reads model row 0, column 19.
  QVariant Data(int gridRow, int column, int role) {
    QAbstractItemModel* model = page.TestResultGrid->model();
    return model->data(model->index(gridRow - 1, column), role);
  }
};

// A variant that holds no brush gives a default QBrush, whose colour is black, so QColor(0, 0, 0)
// covers both a missing brush and a black one.
QColor Background(const QVariant& v) { return v.value<QBrush>().color(); }

// The page with the real message boxes: a box takes the focus from the
// entry that is being left, as it does for the operator.
struct RealBoxFixture {
  RealBoxFixture() {
    // Keyboard focus needs a visible, active window. Activation arrives later through the event
    // loop, so the tests still wait for it before they use the focus.
    page.show();
    page.activateWindow();
  }
  // Answers every warning box while `action` runs; returns their texts.
  QStringList WarningsDuring(const std::function<void()>& action) {
    QStringList texts;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&texts] {
      // Only message boxes are answered; another kind of modal window would stay open. The text is
      // read before accept() closes the box.
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts << box->text();
        box->accept();
      }
    });
    // Started before the action, because a modal box holds up the action in its own event loop,
    // and only a timer already running can close it from there.
    closer.start(30);
    action();
    // Leaves time for a box that comes up after the action has returned, about six timer ticks, so
    // a late second warning would also land in the list.
    QTest::qWait(200);
    return texts;
  }

  ScriptedLine line;
  RecordingPacer pacer;
  QtDialogs dialogs;
  FormState state;
  CommandChannel channel{line, pacer, dialogs, state, {}};
  StepTable steps;
  TestStatusPage page{state, channel, dialogs, steps, {}, {}};
};

}  // namespace

// Qt Test runs each private slot as a test; one ending in _data fills the table for its namesake,
// which then runs once per row. A failed QVERIFY or QCOMPARE returns from the slot, so the checks
// after it are skipped.
class TestStatusPageWidget : public QObject {
  Q_OBJECT
 private slots:
  void startsAsTheWindowDesignSays() {
    PageFixture f;
    QCOMPARE(f.page.TypeModeNoLab->text(), QStringLiteral("QVT-4000"));
    QCOMPARE(f.page.TypeModeNoLab->font().pixelSize(), 48);
    QCOMPARE(f.page.ModeInfLab1->text(), QStringLiteral("AC / DC Withstanding Voltage"));
    QCOMPARE(f.page.ModeInfLab2->pos(), QPoint(716, 44));
    QCOMPARE(f.page.ModeInfLab3->pos(), QPoint(982, 30));
    QVERIFY(f.page.SequenceRadio->isChecked());
    QCOMPARE(f.page.LoopEdit->text(), QStringLiteral("1"));
    QCOMPARE(f.page.LoopEdit->maxLength(), 5);
    QVERIFY(f.page.StartBtn->isEnabled() && f.page.MeasSaveBtn->isEnabled() &&
            f.page.ClearTestResultBtn->isEnabled());
    QVERIFY(!f.page.StopBtn->isEnabled());
    // Even without results the model keeps one row.
    QCOMPARE(f.page.TestResultGrid->model()->rowCount(), 1);

    QHeaderView* header = f.page.TestResultGrid->horizontalHeader();
    QCOMPARE(header->height(), 30);
    QCOMPARE(f.page.TestResultGrid->verticalHeader()->defaultSectionSize(), 24);
    const int widths[] = {38, 33, 85, 41, 42, 66, 83, 83, 83, 52, 52, 63, 60, 58, 56, 48, 78, 83, 52, 80};
    for (int c = 0; c < 20; ++c) QCOMPARE(header->sectionSize(c), widths[c]);
    QAbstractItemModel* model = f.page.TestResultGrid->model();
    QCOMPARE(model->headerData(19, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("PASS / FAIL"));
    // A missing heading and an empty one both convert to a string equal to QString(), so either
    // passes.
    QCOMPARE(model->headerData(16, Qt::Horizontal, Qt::DisplayRole).toString(), QString());
  }

  void verdictColours_data() {
    QTest::addColumn<QByteArray>("verdict");
    QTest::addColumn<QColor>("background");
    QTest::newRow("PASS") << QByteArray("PASS") << QColor(0, 255, 0);
    QTest::newRow("FAIL") << QByteArray("FAIL") << QColor(255, 0, 0);
    QTest::newRow("code") << QByteArray("FAIL(HI)") << QColor(255, 0, 0);
    QTest::newRow("STOP") << QByteArray("STOP") << QColor(255, 0, 0);
    QTest::newRow("empty") << QByteArray() << QColor(0, 0, 0);
  }
  void verdictColours() {
    QFETCH(QByteArray, verdict);
    QFETCH(QColor, background);
    PageFixture f;
    f.page.Results().SetMeasuredCell(1, 19, verdict);
    QCOMPARE(Background(f.Data(1, 19, Qt::BackgroundRole)), background);
    QCOMPARE(f.Data(1, 19, Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 0));
    // Only the verdict column has a background of its own; its neighbour returns no brush at all.
    QVERIFY(!f.Data(1, 18, Qt::BackgroundRole).isValid());
    QCOMPARE(f.Data(1, 19, Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);
  }

  // The highlight stops before column 19, so selecting a row leaves the verdict's own colour
  // visible.
  void selectionCoversColumnsUpToEighteen() {
    PageFixture f;
    // The table's count is one more than the model's rows, so 4 gives three result rows, and grid
    // row 3, the last, is model row 2.
    f.page.Results().SetRowCount(4);
    f.page.TestResultGrid->SelectGridRow(3);
    QItemSelectionModel* selection = f.page.TestResultGrid->selectionModel();
    QAbstractItemModel* model = f.page.TestResultGrid->model();
    QVERIFY(selection->isSelected(model->index(2, 0)));
    QVERIFY(selection->isSelected(model->index(2, 18)));
    QVERIFY(!selection->isSelected(model->index(2, 19)));
    QVERIFY(!selection->isSelected(model->index(1, 0)));
    QCOMPARE(f.page.TestResultGrid->CurrentGridRow(), 3);
    QCOMPARE(f.page.TestResultGrid->palette().color(QPalette::Highlight), QColor(255, 255, 0));
  }

  void rowsFollowTheTable() {
    PageFixture f;
    QAbstractItemModel* model = f.page.TestResultGrid->model();
    f.page.Results().SetRowCount(5);
    QCOMPARE(model->rowCount(), 4);
    f.page.Results().SetMeasuredCell(4, 16, "1.500 kV");
    QCOMPARE(f.Data(4, 16, Qt::DisplayRole).toString(), QStringLiteral("1.500 kV"));
    // Clearing goes back to the single row of a new page, not to zero rows.
    f.page.Results().Clear();
    QCOMPARE(model->rowCount(), 1);
  }

  void modelLabelsFollowTheModel() {
    PageFixture f;
    // The lookup's result is dereferenced directly, so the name must be one of the accepted
    // models.
    f.page.ShowModelLabels(*FindAcceptedModel("QVT-4101"));
    QCOMPARE(f.page.TypeModeNoLab->text(), QStringLiteral("QVT-4101"));
    QCOMPARE(f.page.ModeInfLab1->text(), QStringLiteral("AC Withstanding Voltage"));
    QCOMPARE(f.page.ModeInfLab1->pos(), QPoint(716, 30));
    // The page is never shown here, so isVisible() would be false for every label; isHidden()
    // tells whether this one was hidden explicitly.
    QVERIFY(f.page.ModeInfLab2->isHidden());
    f.page.ShowModelLabels(*FindAcceptedModel("QVT-4104"));
    QVERIFY(!f.page.ModeInfLab2->isHidden());
    QCOMPARE(f.page.ModeInfLab2->text(), QStringLiteral("Insulation Resistance / Ground Bond"));
    f.page.ResetForOffline();
    QCOMPARE(f.page.TypeModeNoLab->text(), QStringLiteral("QVT-4000"));
  }

  void startWithLoopOutOfRangeWarnsOnce_data() {
    QTest::addColumn<bool>("enterFirst");
    QTest::newRow("typed, then Start") << false;
    QTest::newRow("Enter, then Start") << true;
  }
  // Leaving the entry and pressing Start could each raise the same warning. Comparing whole lists
  // checks the number of boxes as well as their text: the Enter row expects one box for Enter and
  // one more for Start.
  void startWithLoopOutOfRangeWarnsOnce() {
    QFETCH(bool, enterFirst);
    RealBoxFixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.page));
    // With parameters loaded, a connection and a filled step, the loop count is what remains to
    // refuse the start.
    f.state.ParamsLoaded = true;
    f.state.Connected = true;
    FillDefaultStep(f.steps, 1);
    f.page.LoopEdit->setFocus();
    // Zero is the nearest value below the lower limit of 1.
    f.page.LoopEdit->setText(QStringLiteral("0"));
    const QString loopMessage = QStringLiteral(" ''Loop'' over  range!  1 <= Loop  <= 10000 !");
    if (enterFirst)
      QCOMPARE(f.WarningsDuring([&] { QTest::keyClick(f.page.LoopEdit, Qt::Key_Return); }),
               QStringList{loopMessage});
    QCOMPARE(f.WarningsDuring([&] { QTest::mouseClick(f.page.StartBtn, Qt::LeftButton); }),
             QStringList{loopMessage});
    QVERIFY(!f.state.TestRunning);
    QVERIFY(f.line.written.isEmpty());
    QVERIFY(f.state.InputError);
  }

  // Keyboard only: the scan's Enter moves to Start, the next Enter starts;
  // the entry gets the focus back with its text selected, so the next scan
  // replaces the serial.
  void scanEnterThenEnterStarts() {
    RealBoxFixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.page));
    f.state.ParamsLoaded = true;
    f.state.Connected = true;
    FillDefaultStep(f.steps, 1);
    // Each key is the exact text sent and each value its answer. The start selects step 1, turns
    // TEST:RET on and then switches the test on.
    f.line.replies.insert("MANU:STEP 001;:MANU:STEP?", "001");
    f.line.replies.insert("TEST:RET ON;:TEST:RET?", "ON");
    f.line.replies.insert("FUNC:TEST ON;:FUNC:TEST?", "TEST ON");
    QLineEdit* dut = f.page.Device->DutEdit;
    dut->setFocus();
    QTest::keyClicks(dut, QStringLiteral("SN-A"));
    QTest::keyClick(dut, Qt::Key_Return);
    QTRY_VERIFY(f.page.StartBtn->hasFocus());
    QTest::keyClick(f.page.StartBtn, Qt::Key_Return);
    QVERIFY(f.state.TestRunning);

    // Setting the focus on a widget that already has it sends no focus event, so it goes elsewhere
    // first to make the serial entry receive it anew.
    f.page.LoopEdit->setFocus();
    dut->setFocus();
    QTRY_COMPARE(dut->selectedText(), QStringLiteral("SN-A"));
    // Typing replaces the selected text; without the selection the entry would not end up as just
    // "SN-B".
    QTest::keyClicks(dut, QStringLiteral("SN-B"));
    QCOMPARE(dut->text(), QStringLiteral("SN-B"));
  }

  // After a box that refuses the start, the serial entry has the focus.
  void refusedStartReturnsToTheSerialEntry() {
    RealBoxFixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.page));
    f.state.Connected = true;  // nothing loaded: the start is refused with a box
    FillDefaultStep(f.steps, 1);
    f.page.StartBtn->setFocus();
    // Any box will do here; its wording is not checked.
    QVERIFY(!f.WarningsDuring([&] { QTest::keyClick(f.page.StartBtn, Qt::Key_Return); }).isEmpty());
    QVERIFY(!f.state.TestRunning);
    // The window's focus widget: the box's closing need not give the window back its activation here.
    QTRY_COMPARE(f.page.focusWidget(), f.page.Device->DutEdit);
  }

  void runningTurnsTheHighlightRed() {
    PageFixture f;
    f.state.ParamsLoaded = true;
    f.state.Connected = true;
    FillDefaultStep(f.steps, 1);
    f.line.replies.insert("MANU:STEP 001;:MANU:STEP?", "001");
    f.line.replies.insert("TEST:RET ON;:TEST:RET?", "ON");
    f.line.replies.insert("FUNC:TEST ON;:FUNC:TEST?", "TEST ON");
    QTest::mouseClick(f.page.StartBtn, Qt::LeftButton);
    QVERIFY(f.state.TestRunning);
    QCOMPARE(f.page.TestResultGrid->palette().color(QPalette::Highlight), QColor(255, 0, 0));
    QVERIFY(f.page.StopBtn->isEnabled());
    QVERIFY(!f.page.TestModeGroupBox->isEnabled());
    // The running step's row is filled in at the start, before any measurement arrives.
    QCOMPARE(f.Data(1, 3, Qt::DisplayRole).toString(), QStringLiteral("ACW"));
    // Going offline in the middle of a run must restore the idle look: yellow highlight, Stop
    // disabled and the mode group enabled again.
    f.page.ResetForOffline();
    QCOMPARE(f.page.TestResultGrid->palette().color(QPalette::Highlight), QColor(255, 255, 0));
    QVERIFY(!f.page.StopBtn->isEnabled());
    QVERIFY(f.page.TestModeGroupBox->isEnabled());
  }
};

QVT_REGISTER_TEST(TestStatusPageWidget);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The variable's value is the path of the picture. The block closes before the tests run, so its
  // page is gone by then.
  if (qEnvironmentVariableIsSet("QVT_RUN_SCREENSHOT")) {
    PageFixture f;
    f.page.resize(1266, 540);
    // A count of 3 gives two result rows, one for each verdict below.
    f.page.Results().SetRowCount(3);
    f.page.Results().SetMeasuredCell(1, 19, "PASS");
    f.page.Results().SetMeasuredCell(2, 19, "FAIL(HI)");
    f.page.grab().save(qEnvironmentVariable("QVT_RUN_SCREENSHOT"));
  }
  return qvt::test::RunRegisteredTests(argc, argv);
}

#include "TestStatusPageWidget.moc"
