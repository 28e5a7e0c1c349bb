// The Loading button and the load tick with real widgets: panel, captions,
// disabled controls, ParamsLoaded, and the selection of the failed cells.

#include "loader_ui/LoadController.h"
#include "support/MultiTestMain.h"
#include "LoaderFixture.h"

#include <QPushButton>
#include <QTabWidget>

using namespace qvt;
using namespace qvt::test;

namespace {

// Builds a window with both pages, designer page in front, and a controller wired to it. The
// callbacks only count or record, so a test can read afterwards which ones ran and with what
// arguments.
struct UiFixture : LoaderFixture {
  UiFixture() : LoaderFixture("QVT-4101") {
    window.resize(800, 600);
    designerPage = new QWidget;
    testPage = new QWidget;
    pages = new QTabWidget(&window);
    pages->addTab(testPage, QStringLiteral("Test Status Monitor"));
    pages->addTab(designerPage, QStringLiteral("Procedure Designer"));
    pages->setCurrentWidget(designerPage);
    designerPanel = new QWidget(designerPage);
    loadButton = new QPushButton(QStringLiteral("Loading"), designerPanel);
    // The wiring is filled by position: arming, designer selection, result selection, idle test
    // page. Swapping two callbacks of the same signature would still compile. An empty column list
    // is recorded as column 0, because value(0) falls back to the default.
    controller = std::make_unique<LoadController>(LoadWiring{
        channel, table, state, dialogs, pages, designerPage, designerPanel, loadButton, &window,
        [this] { ++armed; },
        [this](int row, QList<int> columns) { selected << QStringLiteral("designer %1 %2").arg(row).arg(columns.value(0)); },
        [this](int resultColumn) { selected << QStringLiteral("result %1").arg(resultColumn); },
        [this] { ++testPageIdle; }});
    // Qt reports a child widget as visible only when its window is shown too, so visibility checks
    // inside this window depend on this call.
    window.show();
  }

  // Fills rows 1 to count with the same worked step, changing only the step number, and scripts
  // the replies that confirm it. Call it before the load; a test then removes single replies to
  // provoke a failure.
  void LoadSteps(int count) {
    for (int row = 1; row <= count; ++row) {
      QStringList step = WorkedExampleStep();
      step[0] = QString::number(row);
      SetRow(row, step);
      // Step numbers travel as three digits: row 2 is sent as "MANU:STEP 002;:MANU:STEP?" and
      // answered with "002".
      const QByteArray n = QByteArray::number(row).rightJustified(3, '0');
      replies.insert("MANU:STEP " + n + ";:MANU:STEP?", n);
    }
    // The other lines of the trace are the same for each row, so one entry serves them all; the
    // step selection differs per row and was scripted above.
    for (const auto& [line, reply] : WorkedExampleTrace())
      if (!line.startsWith("MANU:STEP ")) replies.insert(line, reply);
    replies.insert("SYST:ERR?", "0,No Error");
  }

  QWidget window;
  QTabWidget* pages;
  QWidget* designerPage;
  QWidget* testPage;
  QWidget* designerPanel;
  QPushButton* loadButton;
  // Declared after the window, so it is destroyed before the widgets whose pointers it was given.
  std::unique_ptr<LoadController> controller;
  int armed = 0;
  int testPageIdle = 0;
  QStringList selected;
};

}  // namespace

// The tests call the click and the tick directly, so no timer has to run. Each test that loads
// builds its own fixture, so replies and state do not carry over.
class TestLoadController : public QObject {
  Q_OBJECT
 private slots:
  void panelLook() {
    LoadParaQVTPanel panel;
    QCOMPARE(panel.size(), QSize(390, 41));
    QCOMPARE(panel.text(), QStringLiteral("Loading Parameter .......... Step 1"));
    QCOMPARE(panel.palette().color(QPalette::Window), QColor(Qt::red));
    QVERIFY(panel.isHidden());
  }

  // The click only shows the panel and locks the designer; the empty line proves that traffic
  // waits for the tick.
  void clickArmsWithoutLoading() {
    UiFixture f;
    f.LoadSteps(1);
    f.controller->ProDesLoadBtnClick();
    QVERIFY(f.controller->IsLoadPanelVisible());
    QCOMPARE(f.controller->Panel()->text(), QStringLiteral("Loading Parameter .......... Step 1"));
    QVERIFY(!f.designerPanel->isEnabled());
    QCOMPARE(f.armed, 1);
    QVERIFY(f.line.written.isEmpty());
  }

  void tickLoadsAndCaptionCountsSteps() {
    UiFixture f;
    f.LoadSteps(3);
    QStringList captions;
    bool pagesDisabledDuringLoad = true;
    // Runs while a line is being written, which lets the test look at the widgets in the middle of
    // the blocking load.
    f.line.responder = [&](const QByteArray& written) -> QByteArrayList {
      if (written.startsWith("MANU:STEP ")) captions << f.controller->Panel()->text();
      // One write with the pages or the button enabled turns the flag false for good.
      pagesDisabledDuringLoad = pagesDisabledDuringLoad && !f.pages->isEnabled() && !f.loadButton->isEnabled();
      if (f.replies.contains(written)) return {f.replies.value(written) + "\r\n"};
      return {};
    };
    f.controller->ProDesLoadBtnClick();
    f.controller->StepTimerLoadTick();
    QCOMPARE(captions, (QStringList{"Loading Parameter .......... Step 1", "Loading Parameter .......... Step 2",
                                    "Loading Parameter .......... Step 3"}));
    QVERIFY(pagesDisabledDuringLoad);
    QVERIFY(f.state.ParamsLoaded);
    QVERIFY(!f.controller->IsLoadPanelVisible());
    QVERIFY(f.pages->isEnabled());
    QVERIFY(f.designerPanel->isEnabled());
    QVERIFY2(!f.loadButton->isEnabled(), "stays disabled while the procedure stays loaded");
    QVERIFY(f.dialogs.shown.empty());
  }

  void failedLoadSelectsCellsAndReenables() {
    UiFixture f;
    f.LoadSteps(2);
    // Without this reply the high limit is never confirmed, so the load fails at column 6 of step
    // 1.
    f.replies.remove("MANU:ACW:CHIS 0.50005;:MANU:ACW:CHIS?");
    // Starts as loaded, so the check below proves that a failed load clears the flag.
    f.state.ParamsLoaded = true;
    f.controller->ProDesLoadBtnClick();
    f.controller->StepTimerLoadTick();
    QVERIFY(!f.state.ParamsLoaded);
    QVERIFY(f.loadButton->isEnabled());
    QVERIFY(!f.controller->IsLoadPanelVisible());
    QVERIFY(f.designerPanel->isEnabled());
    QVERIFY(f.pages->isEnabled());
    QCOMPARE(f.selected, (QStringList{"designer 1 6", "result 6"}));
    QCOMPARE(f.dialogs.Warnings(), QStringList{QStringLiteral("Step1 ''Hi_Set'' parameter Setting or Quary error !")});
    QCOMPARE(f.testPageIdle, 0);

    // The next click starts again from step 1 with the last caption shown.
    f.line.written.clear();
    f.controller->ProDesLoadBtnClick();
    QVERIFY(f.controller->IsLoadPanelVisible());
    f.controller->StepTimerLoadTick();
    QCOMPARE(f.line.written.value(0), QByteArray("*CLS"));
    QCOMPARE(f.line.written.value(1), QByteArray("MANU:STEP 001;:MANU:STEP?"));
  }

  // The page changes between click and tick. The failure then idles the test page once and leaves
  // the designer panel disabled, unlike a failure with the designer in front.
  void failureWhileTestPageActiveIdlesThatPage() {
    UiFixture f;
    f.LoadSteps(1);
    f.replies.remove("MANU:STEP 001;:MANU:STEP?");
    f.controller->ProDesLoadBtnClick();
    f.pages->setCurrentWidget(f.testPage);
    f.controller->StepTimerLoadTick();
    QCOMPARE(f.testPageIdle, 1);
    QVERIFY(!f.designerPanel->isEnabled());
  }

  // The tick works only after a click has brought up the panel; otherwise nothing is sent.
  void tickWithoutPanelDoesNothing() {
    UiFixture f;
    f.LoadSteps(1);
    f.controller->StepTimerLoadTick();
    QVERIFY(f.line.written.isEmpty());
    QVERIFY(!f.state.ParamsLoaded);
  }
};

QVT_REGISTER_TEST(TestLoadController);

#include "TestLoadController.moc"
