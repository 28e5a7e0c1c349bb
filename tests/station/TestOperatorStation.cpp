// The operator station in the real window over the scripted instrument:
// the verdict and the counters after PASS, FAIL and STOP, the high-voltage
// indicator, Esc, the statistics window and the engineer lock on every path.

#include "FakeResultStore.h"
#include "app/Qvt.h"
#include "app/StationRecording.h"
#include "app/StoreFaultNotice.h"
#include "history_ui/HistoryWindow.h"
#include "history_ui/RunWindow.h"
#include "designer/StepDefaults.h"
#include "designer_ui/ProDesGrid.h"
#include "designer_ui/ProcedureDesignerPage.h"
#include "link_ui/CommonUtilityPanel.h"
#include "loader_ui/LoadController.h"
#include "run_ui/DeviceEntries.h"
#include "run_ui/ResultGridView.h"
#include "run_ui/TestStatusPage.h"
#include "station_ui/HighVoltageIndicator.h"
#include "station_ui/LargeVerdictView.h"
#include "station_ui/TextFit.h"
#include "station_ui/OperatorStation.h"
#include "station_ui/StatisticsWindow.h"
#include "station_ui/VerdictPanel.h"
#include "station_ui/YieldPanel.h"
#include "support/RecordingPacer.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedLine.h"
#include "support/WindowsSystemFonts.h"

#include <QCheckBox>
#include <QAction>
#include <cmath>
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#ifdef QVT_HAS_QT_CHARTS
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>
#endif
#include <QPushButton>
#include <QRandomGenerator>
#include <QShortcut>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace qvt;
using namespace qvt::test;

namespace {

const QString kPassword = QStringLiteral("HV-engineer 4");
const QByteArray kPassReply = "ACW,PASS,1.500kV ,0.123mA  ,T=001.0S\r\n";
const QByteArray kHighReply = "ACW,HI  ,1.500kV ,61.23mA  ,T=001.0S\r\n";

// The window over a scripted instrument, with its own settings file and a
// scripted dialogs for every box and password entry.
struct Bench {
  explicit Bench(bool locked = false, QTemporaryDir* keepSettings = nullptr) {
    QTemporaryDir* folder = keepSettings ? keepSettings : &dir;
    settings = std::make_unique<QSettings>(folder->filePath(QStringLiteral("station.ini")),
                                           QSettings::IniFormat);
    if (locked) {
      EngineerLock setup(*settings, [] { return QDateTime::currentDateTimeUtc(); });
      setup.SetPassword(kPassword);
      setup.SetEnabled(true);
    }
    line.open = false;
    line.responder = [this](const QByteArray& sent) -> QByteArrayList {
      if (sent == "*IDN?") return {"QVT-4104,SN1,V3.02\r\n"};
      if (sent == "TEST:RET ON;:TEST:RET?") return {"ON\r\n"};
      if (sent == "MAIN:FUNC MANU;:MAIN:FUNC?") return {"MANU MODE\r\n"};
      if (sent.startsWith("MANU:STEP ")) return {sent.mid(10, 3) + "\r\n"};
      if (sent == "FUNC:TEST ON;:FUNC:TEST?") return {"TEST ON\r\n"};
      if (sent == "FUNC:TEST OFF;:FUNC:TEST?") return {"OK\r\nTEST OFF\r\n"};
      if (sent == "MEAS?") return {measurement};
      return {};
    };
    form = std::make_unique<TQVTForm>(FormServices{&line, &pacer, &dialogs,
                                                   QStringLiteral("sqlite:") +
                                                       folder->filePath(QStringLiteral("results.sqlite")),
                                                   settings->fileName()});
  }
  ~Bench() {
    // The form asks before closing; the tests do not close it.
    form.reset();
  }

  OperatorStation& Station() { return *form->Desk(); }
  TestStatusPage& Page() { return *form->TestStatusPanel; }
  ProcedureDesignerPage& Designer() { return *form->ProDesPanel; }
  QPushButton* DesignerButton(const char* name) {
    return Designer().findChild<QPushButton*>(QLatin1String(name));
  }
  HighVoltage Indicator() { return Station().highVoltage->State(); }

  bool Connect() {
    form->Serial1Click();
    form->SetComPortOkBtnClick();
    return form->State().Connected;
  }
  void Deliver() {
    while (line.open && !line.pieces.empty()) emit line.CharactersReceived(int(line.pieces.front().size()));
  }
  // Starts the one-step procedure; the instrument's test is then running.
  void Start() {
    form->State().ParamsLoaded = true;
    Page().StartBtn->click();
  }
  // The instrument ends its test and answers the measurement.
  void Finish(const QByteArray& reply) {
    measurement = reply;
    line.Inject("OK\r\n");
    Deliver();
  }

  QTemporaryDir dir;
  std::unique_ptr<QSettings> settings;
  ScriptedLine line;
  RecordingPacer pacer;
  ScriptedDialogs dialogs;
  QByteArray measurement = kPassReply;
  // The secret entries are answered in turn with the text boxes.
  std::deque<std::optional<QString>>& passwords = dialogs.textAnswers;  // default: cancel
  // The password entries shown, through the window's dialogs.
  QStringList Prompts() const { return dialogs.Texts(ShownBox::Input).filter(QStringLiteral("password")); }
  // An input box other than the password's came up.
  bool AskedForText() const { return Prompts().size() < dialogs.Texts(ShownBox::Input).size(); }
  std::unique_ptr<TQVTForm> form;
};

void PressEscape(QWidget* target) {
  QWidget* window = target->window();
  window->show();
  window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window));
  target->setFocus();
  QTest::keyClick(target, Qt::Key_Escape);
}

}  // namespace

class TestOperatorStation : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    qputenv("HOME", home_.path().toLocal8Bit());
  }

  void verdictCountersAndIndicatorOverPassFailAndStop() {
    QTemporaryDir settingsDir;
    {
      Bench b(false, &settingsDir);
      QVERIFY(b.Connect());
      VerdictPanel* verdict = b.Station().verdictPanel;
      YieldPanel* yield = b.Station().yieldPanel;
      QCOMPARE(b.Indicator(), HighVoltage::Off);
      QCOMPARE(yield->yieldLabel->text(), QStringLiteral("\u2013"));

      b.Start();
      QVERIFY(b.form->State().TestRunning);
      QCOMPARE(b.Indicator(), HighVoltage::On);
      QCOMPARE(b.Station().highVoltage->Text(), QStringLiteral("HV ON\nHIGH VOLTAGE OUTPUT"));
      QCOMPARE(verdict->VerdictText(), QStringLiteral("\u2013"));
      b.Finish(kPassReply);
      QVERIFY(!b.form->State().TestRunning);
      QCOMPARE(b.Indicator(), HighVoltage::Off);
      QCOMPARE(verdict->VerdictText(), QStringLiteral("PASS"));
      QCOMPARE(verdict->palette().color(QPalette::Window), QColor(0, 255, 0));
      QCOMPARE(verdict->FailureText(), QString());
      QCOMPARE(yield->testedLabel->text(), QStringLiteral("Tested 1"));
      QCOMPARE(yield->yieldLabel->text(), QStringLiteral("100.0 %"));

      b.Start();
      QCOMPARE(verdict->VerdictText(), QStringLiteral("\u2013"));  // Start clears it
      b.Finish(kHighReply);
      QCOMPARE(b.Page().Results().Cell(2, 19), QStringLiteral("FAIL(HI)"));
      QCOMPARE(verdict->VerdictText(), QStringLiteral("FAIL"));
      QCOMPARE(verdict->palette().color(QPalette::Window), QColor(255, 0, 0));
      QVERIFY2(verdict->FailureText().startsWith(QStringLiteral("Step 1: high  61.230 mA > Hi_Set 1.000 mA")),
               qPrintable(verdict->FailureText()));
      QCOMPARE(yield->failedLabel->text(), QStringLiteral("Failed 1"));
      QCOMPARE(yield->yieldLabel->text(), QStringLiteral("50.0 %"));

      // Esc from the grid stops the test as the Stop button does.
      b.Start();
      QCOMPARE(b.Indicator(), HighVoltage::On);
      QVERIFY(b.Station().escapeShortcut->isEnabled());
      PressEscape(b.Page().TestResultGrid);
      QVERIFY(!b.form->State().TestRunning);
      QCOMPARE(b.line.written.last(), QByteArray("FUNC:TEST OFF;:FUNC:TEST?"));
      QCOMPARE(b.Page().Results().Cell(3, 19), QStringLiteral("STOP"));
      QCOMPARE(b.Indicator(), HighVoltage::Off);
      QCOMPARE(verdict->VerdictText(), QStringLiteral("STOP"));
      QCOMPARE(verdict->palette().color(QPalette::Window), QColor(255, 255, 0));
      QCOMPARE(yield->testedLabel->text(), QStringLiteral("Tested 2"));  // a stop is no verdict
      QVERIFY(!b.Station().escapeShortcut->isEnabled());
      b.form->hide();
    }
    // The shift's counts survive a restart.
    Bench again(false, &settingsDir);
    QCOMPARE(again.Station().yieldPanel->testedLabel->text(), QStringLiteral("Tested 2"));
    QCOMPARE(again.Station().yieldPanel->yieldLabel->text(), QStringLiteral("50.0 %"));
  }

  // Each verdict shows whole in its 122 px field, however wide the font
  // the system gives for the station's: no ink in the field's outer columns.
  void verdictIsNeverClipped_data() {
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("family");  // what "MS Sans Serif" becomes; empty: the system's choice
    const QStringList families{QString(), QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans Mono"),
                               QStringLiteral("DejaVu Serif")};
    for (const QString& family : families)
      for (const RunVerdict verdict : {RunVerdict::Pass, RunVerdict::Fail, RunVerdict::Stop, RunVerdict::Error,
                                       RunVerdict::Incomplete})
        QTest::addRow("%s %s", qPrintable(RunVerdictText(verdict)), family.isEmpty() ? "system" : qPrintable(family))
            << int(verdict) << family;
  }
  void verdictIsNeverClipped() {
    QFETCH(int, verdict);
    QFETCH(QString, family);
    const QString stationFamily = QStringLiteral("MS Sans Serif");
    if (!family.isEmpty()) QFont::insertSubstitution(stationFamily, family);
    struct Restore {
      QString name;
      ~Restore() { QFont::removeSubstitutions(name); }
    } restore{family.isEmpty() ? QString() : stationFamily};
    QWidget page;
    page.resize(1280, 200);
    VerdictPanel panel(&page);
    panel.setGeometry(stationlayout::kVerdict);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    panel.ShowVerdict(RunVerdict(verdict), QStringLiteral("SN-1"), std::nullopt);
    QCOMPARE(panel.verdictLabel->width(), 122);
    const QImage image = panel.verdictLabel->grab().toImage();
    const QColor background = panel.verdictLabel->palette().color(QPalette::Window);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (const int x : {0, 1, image.width() - 2, image.width() - 1})
        QVERIFY2(image.pixelColor(x, y) == background,
                 qPrintable(QStringLiteral("ink at the edge, column %1 row %2").arg(x).arg(y)));
      for (int x = 0; x < image.width(); ++x) ink += image.pixelColor(x, y) != background;
    }
    QVERIFY(ink > 0);
    // The field's line fits its height too.
    QVERIFY(QFontMetrics(panel.verdictLabel->font()).height() <= panel.verdictLabel->height());
  }

  // A word longer than any verdict is set smaller rather than cut.
  void longerWordsAreSetSmaller_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("INCOMPLETE") << QStringLiteral("INCOMPLETE");
    QTest::newRow("REFUSED") << QStringLiteral("REFUSED");
    QTest::newRow("WWWWWWWWWWWW") << QStringLiteral("WWWWWWWWWWWW");
  }
  void longerWordsAreSetSmaller() {
    QFETCH(QString, text);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    const QSize room(116, 62);
    const int pixels = FittingPixelSize(font, text, room, 46, 6);
    QVERIFY(pixels < 46);
    font.setPixelSize(pixels);
    QVERIFY(CoveredWidth(font, text) <= room.width());
    font.setPixelSize(pixels + 1);
    QVERIFY(CoveredWidth(font, text) > room.width() || QFontMetrics(font).height() > room.height());
  }

  // While a run goes on the panel says which step of how many (and the loop
  // of how many) is being tested; the verdict replaces it at the end.
  void verdictPanelSaysWhichStepIsTested() {
    Bench b;
    QVERIFY(b.Connect());
    b.Page().Device->DutEdit->setText(QStringLiteral("SN-7"));
    b.Page().LoopEdit->setText(QStringLiteral("2"));
    b.Start();
    QVERIFY(b.form->State().TestRunning);
    VerdictPanel* panel = b.Station().verdictPanel;
    QCOMPARE(panel->failureLabel->text(), QStringLiteral("Testing step 1 of 1"));
    QCOMPARE(panel->detailLabel->text(), QStringLiteral("Loop 1 of 2"));
    QCOMPARE(panel->SerialText(), QStringLiteral("DUT: SN-7"));
    QCOMPARE(panel->VerdictText(), QStringLiteral("\u2013"));
    b.Finish(kPassReply);
    QTRY_COMPARE(panel->detailLabel->text(), QStringLiteral("Loop 2 of 2"));
    QCOMPARE(panel->failureLabel->text(), QStringLiteral("Testing step 1 of 1"));
    b.Finish(kPassReply);
    QCOMPARE(panel->VerdictText(), QStringLiteral("PASS"));
    QCOMPARE(panel->failureLabel->text(), QString());
    QCOMPARE(panel->detailLabel->text(), QString());
    // One loop: no loop line.
    b.Page().LoopEdit->setText(QStringLiteral("1"));
    b.Start();
    QCOMPARE(panel->failureLabel->text(), QStringLiteral("Testing step 1 of 1"));
    QCOMPARE(panel->detailLabel->text(), QString());
    b.Finish(kPassReply);
    b.form->hide();
  }

  // F11 shows the verdict, the DUT and the failure full screen, capitals at
  // least 20 mm high, in the verdict's colours, until the next Start; the
  // keyboard stays with the main window, so the next scan lands in the DUT
  // entry, also when the keys reach the large view itself.
  void largeVerdictFullScreenUntilTheNextStart() {
    Bench b;
    QVERIFY(b.Connect());
    b.form->show();
    b.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(b.form.get()));
    QLineEdit* dut = b.Page().Device->DutEdit;
    dut->setText(QStringLiteral("SN-FAIL-1"));
    b.Start();
    b.Finish(kHighReply);
    QCOMPARE(b.Station().verdictPanel->VerdictText(), QStringLiteral("FAIL"));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dut));

    QTest::keyClick(dut, Qt::Key_F11);
    LargeVerdictView* view = b.Station().LargeVerdict();
    QVERIFY(b.Station().LargeVerdictShown());
    QVERIFY(b.Station().largeVerdictAction->isChecked());
    QVERIFY(QTest::qWaitForWindowExposed(view));
    const QScreen* screen = b.form->screen();
    QCOMPARE(view->geometry(), screen->geometry());
    QCOMPARE(view->Shown().verdictText, QStringLiteral("FAIL"));
    const QStringList lines = view->Lines();
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("DUT: SN-FAIL-1"));
    QCOMPARE(lines[1], QStringLiteral("Step 1: high"));
    QCOMPARE(lines[2], QStringLiteral("61.230 mA > Hi_Set 1.000 mA"));
    // 20 mm capitals on this screen, measured in the fonts drawn.
    const double ppi = screen->physicalSize().isEmpty()
                           ? std::hypot(1920.0, 1080.0) / 24.0
                           : std::hypot(double(screen->geometry().width()), double(screen->geometry().height())) /
                                 (std::hypot(screen->physicalSize().width(), screen->physicalSize().height()) / 25.4);
    QVERIFY(view->MinimumCapPixels() >= 20.0 / 25.4 * ppi - 0.001);
    QVERIFY(QFontMetricsF(view->LineFont()).capHeight() >= view->MinimumCapPixels());
    QVERIFY(QFontMetricsF(view->VerdictFont()).capHeight() >= view->MinimumCapPixels());
    QVERIFY(CoveredWidth(view->VerdictFont(), QStringLiteral("FAIL")) <= view->width());
    // The certificate's FAIL: white on deep red, readable without colour.
    QCOMPARE(view->Background(), QColor(150, 0, 0));
    QCOMPARE(view->TextColour(), QColor(255, 255, 255));
    QCOMPARE(view->grab().toImage().pixelColor(view->width() / 2, view->height() - 40), QColor(150, 0, 0));

    // The keyboard stayed: a scan goes to the DUT entry ...
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(b.form.get()));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dut));
    dut->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("SN-2"));
    QCOMPARE(dut->text(), QStringLiteral("SN-2"));
    // ... and so do keys that reach the view itself (a click on it, say).
    QTest::keyClicks(view, QStringLiteral("-B"));
    QCOMPARE(dut->text(), QStringLiteral("SN-2-B"));
    QVERIFY(view->isVisible());

    // Esc leaves it; F11 brings it back; the next Start leaves it.
    QTest::keyClick(dut, Qt::Key_Escape);
    QVERIFY(!b.Station().LargeVerdictShown());
    QVERIFY(!b.Station().largeVerdictAction->isChecked());
    QTest::keyClick(dut, Qt::Key_F11);
    QVERIFY(b.Station().LargeVerdictShown());
    QTest::keyClick(dut, Qt::Key_F11);
    QVERIFY(!b.Station().LargeVerdictShown());
    QTest::keyClick(dut, Qt::Key_F11);
    QVERIFY(b.Station().LargeVerdictShown());
    b.Start();
    QVERIFY(b.form->State().TestRunning);
    QVERIFY(!b.Station().LargeVerdictShown());

    // Opened during a run it follows the run; Esc then stops the test, and
    // the large view shows the stop.
    QTest::keyClick(dut, Qt::Key_F11);
    QVERIFY(b.Station().LargeVerdictShown());
    QCOMPARE(view->Lines().value(1), QStringLiteral("Testing step 1 of 1"));
    QTest::keyClick(dut, Qt::Key_Escape);
    QVERIFY(!b.form->State().TestRunning);
    QCOMPARE(b.line.written.last(), QByteArray("FUNC:TEST OFF;:FUNC:TEST?"));
    QVERIFY(b.Station().LargeVerdictShown());
    QCOMPARE(view->Shown().verdictText, QStringLiteral("STOP"));
    QCOMPARE(view->Background(), QColor(255, 255, 0));
    QCOMPARE(view->TextColour(), QColor(0, 0, 0));
    QTest::keyClick(dut, Qt::Key_Escape);
    QVERIFY(!b.Station().LargeVerdictShown());
    b.form->hide();
  }

  void resetAsksBeforeANewShift() {
    Bench b;
    QVERIFY(b.Connect());
    b.Start();
    b.Finish(kPassReply);
    b.dialogs.questionAnswers = {false, true};
    b.Station().yieldPanel->resetButton->click();
    QCOMPARE(b.Station().yieldPanel->testedLabel->text(), QStringLiteral("Tested 1"));
    b.Station().yieldPanel->resetButton->click();
    QCOMPARE(b.Station().yieldPanel->testedLabel->text(), QStringLiteral("Tested 0"));
    QCOMPARE(b.dialogs.Texts(ShownBox::Question).size(), 2);
  }

  // Esc stops the test from the station's other windows too, and a device
  // whose first step failed stays FAIL when the run is then stopped: in the
  // verdict panel, the shift counters and the store.
  void escapeFromAnotherWindowStopsAFailedDevice_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("Statistics") << "Statistics";
    QTest::newRow("History") << "History";
    QTest::newRow("stored run") << "stored run";
  }
  void escapeFromAnotherWindowStopsAFailedDevice() {
    QFETCH(QString, window);
    Bench b;
    b.form->show();
    QVERIFY(b.Connect());
    b.Start();
    b.Finish(kPassReply);  // one run on record, for the stored-run window
    StepTable& steps = b.form->Steps();
    steps.SetRowCount(3);
    FillDefaultStep(steps, 2);
    steps.RenumberSteps();
    b.form->State().StepCount = steps.StepCount();

    QWidget* other = nullptr;
    if (window == "Statistics") {
      b.Station().OpenStatistics();
      other = b.Station().Statistics();
    } else {
      b.form->History1Click();
      auto* history = b.form->findChild<HistoryWindow*>();
      QVERIFY(history);
      other = history;
      if (window == "stored run") {
        StoreStatus status;
        const std::vector<RunSummary> runs = b.form->Station()->Recorder()->Store()->FindRuns({}, 0, 1, &status);
        QCOMPARE(runs.size(), std::size_t{1});
        other = history->OpenRun(runs[0].id);
      }
    }
    QVERIFY(other);

    b.Start();
    b.Finish(kHighReply);  // step 1 fails; step 2 starts from the step timer
    QTRY_COMPARE(b.line.written.count("FUNC:TEST ON;:FUNC:TEST?"), 3);
    QVERIFY(b.form->State().TestRunning);
    PressEscape(other);
    QVERIFY(!b.form->State().TestRunning);
    QCOMPARE(b.line.written.last(), QByteArray("FUNC:TEST OFF;:FUNC:TEST?"));
    QCOMPARE(b.Page().Results().Cell(3, 19), QStringLiteral("STOP"));  // the row's own text
    VerdictPanel* verdict = b.Station().verdictPanel;
    QCOMPARE(verdict->VerdictText(), QStringLiteral("FAIL"));
    QCOMPARE(verdict->palette().color(QPalette::Window), QColor(255, 0, 0));
    QCOMPARE(b.Station().yieldPanel->failedLabel->text(), QStringLiteral("Failed 1"));
    StoreStatus status;
    const std::vector<RunSummary> runs = b.form->Station()->Recorder()->Store()->FindRuns({}, 0, 1, &status);
    QCOMPARE(runs.size(), std::size_t{1});
    QCOMPARE(RunVerdictText(runs[0].verdict), QStringLiteral("FAIL"));
    other->close();
    b.form->hide();
  }

  // A Stop pressed while the window is busy starting a step (the click waits
  // in the event queue behind the blocking exchanges) keeps that step's test
  // from ever starting.
  void stopDuringAStepStartKeepsItsTestOff() {
    Bench b;
    b.form->show();
    QVERIFY(b.Connect());
    StepTable& steps = b.form->Steps();
    steps.SetRowCount(3);
    FillDefaultStep(steps, 2);
    steps.RenumberSteps();
    b.form->State().StepCount = steps.StepCount();
    const auto scripted = b.line.responder;
    QPushButton* stop = b.Page().StopBtn;
    b.line.responder = [&](const QByteArray& sent) {
      if (sent == "TEST:RET ON;:TEST:RET?" && b.line.written.count("FUNC:TEST ON;:FUNC:TEST?") == 1)
        QMetaObject::invokeMethod(stop, "click", Qt::QueuedConnection);
      return scripted(sent);
    };
    b.Start();
    b.Finish(kPassReply);  // step 2 starts from the step timer; Stop is pressed meanwhile
    QTRY_VERIFY(!b.form->State().TestRunning);
    QCOMPARE(b.line.written.count("FUNC:TEST ON;:FUNC:TEST?"), 1);
    QCOMPARE(b.line.written.last(), QByteArray("FUNC:TEST OFF;:FUNC:TEST?"));
    QCOMPARE(b.Station().verdictPanel->VerdictText(), QStringLiteral("STOP"));
    b.form->hide();
  }

  // A store that fails in the middle of a run holds nothing: no box while the
  // run goes on, a red mark with the reason and a note at once, the box once
  // the run has ended.
  void storeFaultDuringARunHoldsNothing() {
    Bench b;
    QVERIFY(b.Connect());
    b.Start();
    b.Finish(kPassReply);  // the store is open and holds a run
    {
      QSqlDatabase blocker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("blocker"));
      blocker.setDatabaseName(b.dir.filePath(QStringLiteral("results.sqlite")));
      QVERIFY(blocker.open());
      QVERIFY(QSqlQuery(blocker).exec(QStringLiteral("BEGIN EXCLUSIVE")));
      b.dialogs.shown.clear();
      b.Start();
      StoreFaultNotice* notice = b.form->StoreNotice();
      QVERIFY(b.form->State().TestRunning);
      QCOMPARE(b.dialogs.shown.size(), std::size_t{0});
      QVERIFY(!notice->Mark()->isHidden());
      QVERIFY2(notice->Mark()->text().startsWith(QStringLiteral("Result store: ")), qPrintable(notice->Mark()->text()));
      QVERIFY(notice->Note() && notice->Note()->isVisible() && !notice->Note()->isModal());
      b.Finish(kPassReply);
      QCOMPARE(b.dialogs.shown.size(), std::size_t{0});  // not inside the receive handler
      QTRY_COMPARE(b.dialogs.shown.size(), std::size_t{1});
      QVERIFY(!notice->Note());
      QSqlQuery(blocker).exec(QStringLiteral("ROLLBACK"));
      blocker.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("blocker"));
  }

  // A server that comes back within the grace leaves only the status mark;
  // one that stays away gets its one box.
  void shortServerOutageShowsNoBox() {
    Bench b;
    StoreFaultNotice* notice = b.form->StoreNotice();
    notice->SetServerGraceMs(200);
    notice->ServerProblem(QStringLiteral("The result server cannot be reached."));
    QVERIFY(!notice->Mark()->isHidden());
    QVERIFY(notice->Mark()->text().startsWith(QStringLiteral("Result server: ")));
    notice->ServerRecovered();
    QVERIFY(notice->Mark()->isHidden());
    QTest::qWait(400);
    QCOMPARE(b.dialogs.shown.size(), std::size_t{0});
    notice->ServerProblem(QStringLiteral("The result server cannot be reached."));
    QTRY_COMPARE(b.dialogs.shown.size(), std::size_t{1});
  }

  void escapeIsLeftAloneWhenNothingCanBeStopped() {
    Bench b;
    QVERIFY(b.Connect());
    QVERIFY(!b.Station().escapeShortcut->isEnabled());
    int escapesSeen = 0;
    struct Counter : QObject {
      int* seen;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) ++*seen;
        return false;
      }
    } counter;
    counter.seen = &escapesSeen;
    b.Page().LoopEdit->installEventFilter(&counter);
    PressEscape(b.Page().LoopEdit);
    QCOMPARE(escapesSeen, 1);  // the entry got its Esc
    QVERIFY(!b.line.written.contains("FUNC:TEST OFF;:FUNC:TEST?"));
    b.form->hide();
  }

  void lineLostDuringATestLeavesTheOutputUnknown() {
    Bench b;
    QVERIFY(b.Connect());
    b.Start();
    QCOMPARE(b.Indicator(), HighVoltage::On);
    b.line.open = false;
    emit b.line.LineLost();
    QTRY_VERIFY(!b.form->State().Connected);
    QCOMPARE(b.Indicator(), HighVoltage::Unknown);
    QCOMPARE(b.Station().highVoltage->Text(), QStringLiteral("HV ?\noutput state unknown"));
    // Only the instrument confirming the stop proves the output off: the
    // connection after such a loss stops the test before anything else.
    b.dialogs.shown.clear();
    b.line.written.clear();
    QVERIFY(b.Connect());
    QVERIFY(!b.line.written.isEmpty());
    QVERIFY(b.line.written.front().startsWith("FUNC:TEST OFF"));
    QCOMPARE(b.Indicator(), HighVoltage::Off);
  }

  void lockIsOffByDefault() {
    Bench b;
    QVERIFY(b.Connect());
    b.DesignerButton("ProDesEditBtn")->click();
    QVERIFY(b.Designer().InEditMode());
    b.form->CommonUtility1->trigger();
    QVERIFY(b.Prompts().isEmpty());
  }

  void everyLockedPathAsksForThePassword_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("answer");  // cancel, wrong, right
    const QStringList paths{"Edit", "New", "Open", "F2", "Add Step", "Save", "Insert", "Delete",
                            "Common Utility", "Station Settings"};
    for (const QString& path : paths)
      for (const char* answer : {"cancel", "wrong", "right"})
        QTest::addRow("%s, %s", qPrintable(path), answer) << path << QString::fromLatin1(answer);
  }
  void everyLockedPathAsksForThePassword() {
    QFETCH(QString, path);
    QFETCH(QString, answer);
    Bench b(true);
    QVERIFY(b.Connect());
    QVERIFY(b.Station().Lock().OperatorMode());
    ProDesGrid* grid = b.Designer().Grid();
    const bool editing = path == "Add Step" || path == "Save" || path == "Insert" || path == "Delete";
    if (editing) {
      // The engineer was editing when the lock closed again (the menu
      // refuses that; the guard must hold all the same).
      b.passwords = {kPassword};
      b.DesignerButton("ProDesEditBtn")->click();
      QVERIFY(b.Designer().InEditMode());
      QTest::keyClick(grid, Qt::Key_Insert);
      QCOMPARE(b.form->Steps().StepCount(), 2);
      b.Station().Lock().Relock();
    }
    b.dialogs.shown.clear();
    b.passwords = {answer == "cancel" ? std::nullopt
                   : answer == "wrong" ? std::optional<QString>(QStringLiteral("guess"))
                                       : std::optional<QString>(kPassword)};
    const int stepsBefore = b.form->Steps().StepCount();

    bool done = false;
    if (path == "Edit") {
      b.DesignerButton("ProDesEditBtn")->click();
      done = b.Designer().InEditMode();
    } else if (path == "New") {
      b.DesignerButton("ProDesNewBtn")->click();
      done = b.Designer().InEditMode();
    } else if (path == "Open") {
      b.DesignerButton("ProDesOpenBtn")->click();
      done = !b.dialogs.Texts(ShownBox::OpenFile).isEmpty();
    } else if (path == "F2") {
      QTest::keyClick(grid, Qt::Key_F2);
      done = b.AskedForText();
    } else if (path == "Add Step") {
      b.DesignerButton("ProDesInsertStepBtn")->click();
      done = b.AskedForText();
    } else if (path == "Save") {
      b.DesignerButton("ProDesSaveBtn")->click();
      done = !b.dialogs.Texts(ShownBox::SaveFile).isEmpty();
    } else if (path == "Insert") {
      QTest::keyClick(grid, Qt::Key_Insert);
      done = b.form->Steps().StepCount() == stepsBefore + 1;
    } else if (path == "Delete") {
      grid->SetCurrentCell(2, 0);
      QTest::keyClick(grid, Qt::Key_Delete);
      done = b.form->Steps().StepCount() == stepsBefore - 1;
    } else if (path == "Common Utility") {
      b.form->CommonUtility1->trigger();
      done = !b.form->CommonUtilityPanel_->isHidden();
    } else if (path == "Station Settings") {
      // The settings dialog is modal: note that it came up, then close it.
      QTimer::singleShot(0, [&done] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
          done = true;
          dialog->close();
        }
      });
      b.form->StationSettings1->trigger();
      QCoreApplication::processEvents();
    }
    QCOMPARE(b.Prompts(), QStringList{QStringLiteral("Engineer password:")});
    QCOMPARE(done, answer == "right");
    QCOMPARE(b.dialogs.Warnings().contains(QStringLiteral("Wrong engineer password.")), answer == "wrong");
    QCOMPARE(b.Station().Lock().OperatorMode(), answer != "right");
  }

  void operatorPathsStayOpen() {
    Bench b(true);
    QVERIFY(b.Connect());
    b.Start();
    b.Page().StopBtn->click();
    b.Start();
    b.Finish(kPassReply);
    b.Station().statisticsAction->trigger();
    b.form->Serial1Click();
    b.form->SetComPortCancelBtnClick();
    b.form->Loader->ProDesLoadBtnClick();
    QTRY_VERIFY(!b.form->Loader->IsLoading());
    QVERIFY(b.Prompts().isEmpty());
    QCOMPARE(b.Station().verdictPanel->VerdictText(), QStringLiteral("PASS"));
    b.Station().Statistics()->close();
  }

  void engineerSwitchesTheLockOnAndStoresOnlyTheHash() {
    Bench b;
    QVERIFY(b.Connect());
    b.passwords = {kPassword, kPassword};
    b.Station().lockOnOffAction->trigger();
    QVERIFY(b.Station().Lock().Enabled());
    QVERIFY(!b.Station().Lock().OperatorMode());
    QVERIFY(b.Station().operatorModeAction->isEnabled());
    // Not while a procedure is being edited.
    b.DesignerButton("ProDesEditBtn")->click();
    b.Station().operatorModeAction->trigger();
    QVERIFY(!b.Station().Lock().OperatorMode());
    QVERIFY(b.dialogs.Warnings().contains(
        QStringLiteral("Save or cancel the procedure being edited before operator mode.")));
    b.DesignerButton("ProDesNewBtn")->click();  // "Cancel" in edit mode
    QVERIFY(!b.Designer().InEditMode());
    b.Station().operatorModeAction->trigger();
    QVERIFY(b.Station().Lock().OperatorMode());
    b.DesignerButton("ProDesEditBtn")->click();
    QVERIFY(!b.Designer().InEditMode());

    b.settings->sync();
    QFile file(b.settings->fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QVERIFY2(stored.contains("PasswordHash=\"pbkdf2-sha256$200000$"), stored.constData());
    QVERIFY(!stored.contains(kPassword.toUtf8()));
    QVERIFY(!stored.contains(kPassword.toUtf8().toBase64()));

    // Two different entries change nothing.
    b.passwords = {kPassword, QStringLiteral("a"), QStringLiteral("b")};
    b.Station().changePasswordAction->trigger();
    QVERIFY(b.dialogs.Warnings().contains(QStringLiteral("The two passwords differ; nothing was changed.")));
  }

 private:
  QTemporaryDir home_;
};

// Statistics and the verdict's serial number, with a store and a device
// serial the window itself does not have yet.
class TestStationStatistics : public QObject {
  Q_OBJECT
 private slots:
  // One reading once labelled its count axis 0, 0, 1, 1, 1.
  void countingAxesHaveWholeTicks() {
    StatisticsWindow stats(nullptr, [] { return QDateTime::currentDateTimeUtc(); });
    stats.ShowReadings({0.5}, 0);
#ifdef QVT_HAS_QT_CHARTS
    for (QChartView* view : {stats.runChartView, stats.histogramView}) {
      const Qt::Orientation counting = view == stats.runChartView ? Qt::Horizontal : Qt::Vertical;
      auto* axis = qobject_cast<QValueAxis*>(view->chart()->axes(counting).first());
      QCOMPARE(axis->tickType(), QValueAxis::TicksDynamic);
      QCOMPARE(axis->tickInterval(), 1.0);
      QCOMPARE(axis->tickAnchor(), 0.0);
      QCOMPARE(axis->labelFormat(), QStringLiteral("%d"));
    }
#else
    QCOMPARE(stats.runChartView->AxisX()->Ticks(), (QList<double>{1, 2}));
    QCOMPARE(stats.histogramView->AxisY()->Ticks(), (QList<double>{0, 1}));
    QCOMPARE(stats.histogramView->AxisY()->Label(1), QStringLiteral("1"));
#endif
  }

  void statisticsReadTheStoreAndTakeLiveRows() {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    FormState state;
    ScriptedLine inner;
    RecordingPacer pacer;
    ScriptedDialogs dialogs;
    CommandChannel channel(inner, pacer, dialogs, state, {});
    StepTable steps;
    steps.SetRowCount(2);
    FillDefaultStep(steps, 1);
    steps.RenumberSteps();
    steps.SetCell(1, kHiSet, QStringLiteral("0.600"));
    steps.SetCell(1, kHiUnit, QStringLiteral("mA"));
    steps.SetCell(1, kLoSet, QStringLiteral("0.450"));
    steps.SetCell(1, kLoUnit, QStringLiteral("mA"));
    QWidget window;
    auto* page = new TestStatusPage(state, channel, dialogs, steps, {}, {}, &window);
    TappedSerialLine line(inner);
    FakeResultStore store;
    for (double v : {0.512, 0.498, 0.505, 0.520, 0.489, 0.501, 0.495, 0.510, 0.507})
      store.points.push_back({1, 1, QDateTime::currentDateTimeUtc(), v * 1000, QStringLiteral("uA")});
    store.points.back().unit = QStringLiteral("mA");  // one the station can read
    store.points.back().value = 0.507;
    OperatorStation station(
        {&window, page, nullptr, &line, &dialogs, &steps, [&store] { return &store; }, &settings, {}, {}});

    station.OpenStatistics();
    StatisticsWindow* stats = station.Statistics();
    QVERIFY(stats);
    QCOMPARE(store.askedStep, 1);
    QCOMPARE(store.askedSha, DescribeProcedure(steps, {}).sha256Hex);
    QCOMPARE(stats->Values().size(), 1);  // "uA" is no unit of the series
    QVERIFY(stats->SummaryText().contains(QStringLiteral("(8 over range or unusable, left out)")));

    for (auto& point : store.points) {
      point.unit = QStringLiteral("mA");
      point.value = point.value > 1 ? point.value / 1000 : point.value;
    }
    stats->reloadButton->click();
    QCOMPARE(stats->Values().size(), 9);

    // A run records a row of this procedure's step 1: it appears at once.
    RunOpening opening;
    opening.procedure = DescribeProcedure(steps, {});
    opening.startedUtc = QDateTime::currentDateTimeUtc();
    opening.dutSerial = QStringLiteral("DUT-0042");
    station.RunStarted(opening);
    RunRow row;
    row.recordNo = 1;
    row.cells[kResultStep] = QStringLiteral("1");
    row.cells[kResultHiSet] = QStringLiteral("0.600 mA");
    row.cells[kResultLoSet] = QStringLiteral("0.450 mA");
    row.cells[kResultMeasured2] = QStringLiteral("0.493 mA");
    row.cells[kResultVerdict] = QStringLiteral("PASS");
    row = TypedRowFromCells(row.recordNo, row.cells);
    station.RowFinished(row);
    QCOMPARE(stats->Values().size(), 10);
    const Summary& summary = stats->CurrentSummary();
    QVERIFY(qAbs(summary.mean - 0.503) < 5e-5);
    QVERIFY(qAbs(*summary.cpk - 1.8419) < 5e-5);
#ifdef QVT_HAS_QT_CHARTS
    auto* series = qobject_cast<QLineSeries*>(stats->runChartView->chart()->series().first());
    QCOMPARE(series->count(), 10);
#else
    QCOMPARE(stats->runChartView->Series().front()->points().size(), 10);
#endif
    QVERIFY(stats->SummaryText().contains(QStringLiteral("Cpk = 1.842")));

    // Another procedure's rows are not this one's.
    RunStarted(station, "other");
    station.RowFinished(row);
    QCOMPARE(stats->Values().size(), 10);

    // The verdict names the device and the first failed step.
    station.RunStarted(opening);
    row.cells[kResultMeasured2] = QStringLiteral("0.700 mA");
    row.cells[kResultVerdict] = QStringLiteral("FAIL");
    row = TypedRowFromCells(row.recordNo, row.cells);
    station.RowFinished(row);
    station.RunEnded({RunVerdict::Fail, QDateTime::currentDateTimeUtc()});
    QCOMPARE(station.verdictPanel->SerialText(), QStringLiteral("DUT: DUT-0042"));
    QCOMPARE(station.verdictPanel->FailureText(), QStringLiteral("Step 1: high  0.700 mA > Hi_Set 0.600 mA"));
    QCOMPARE(stats->Values().size(), 11);

    // Where the line is set up: engineers' runs are left out unless asked
    // for, and the first attempts can be shown alone, from the store and live.
    QVERIFY(!stats->firstAttemptsCheck->isVisibleTo(stats));
    QVERIFY(!store.askedSelection.withEngineeringRuns && !store.askedSelection.firstAttemptsOnly);
    station.SetDeviceYieldShown(true);
    station.OpenStatistics();
    QVERIFY(stats->firstAttemptsCheck->isVisibleTo(stats));
    stats->firstAttemptsCheck->setChecked(true);
    stats->reloadButton->click();
    QVERIFY(store.askedSelection.firstAttemptsOnly);
    const int shown = int(stats->Values().size());
    for (const auto& [attempt, engineering] : {std::pair{2, false}, std::pair{1, true}, std::pair{1, false}}) {
      opening.attempt = attempt;
      opening.engineering = engineering;
      station.RunStarted(opening);
      station.RowFinished(row);
      station.RunEnded({RunVerdict::Fail, QDateTime::currentDateTimeUtc()});
    }
    QCOMPARE(int(stats->Values().size()), shown + 1);
    // An engineer's run is no device of the shift.
    QCOMPARE(station.Tally().Devices().devices, 1);
    stats->close();
  }

 private:
  static void RunStarted(OperatorStation& station, const QByteArray& sha) {
    RunOpening opening;
    opening.procedure.sha256Hex = sha;
    opening.startedUtc = QDateTime::currentDateTimeUtc();
    station.RunStarted(opening);
  }
};

// With QVT_STATION_SCREENSHOTS set to a folder: a shift of runs over the
// scripted instrument into a real store, then the station view after a
// failure and the statistics window, saved as PNG files for the README.
void SaveScreenshots(const QString& folder) {
  QTemporaryDir home;
  qputenv("HOME", home.path().toLocal8Bit());
  Bench b;
  if (!b.Connect()) return;
  b.form->show();
  b.form->QVTPag->setCurrentWidget(b.form->TestMonTab);
  QRandomGenerator random(4000);
  for (int run = 0; run < 60; ++run) {
    const double current = 0.55 + (random.generateDouble() + random.generateDouble() - 1.0) * 0.12;
    b.Start();
    b.Finish("ACW,PASS,1.500kV ," + QByteArray::number(current, 'f', 3) + "mA  ,T=001.0S\r\n");
  }
  b.Page().Device->DutEdit->setText(QStringLiteral("PSU-2026-0417"));
  b.Page().Device->OperatorEdit->setText(QStringLiteral("A. Operator"));
  b.Start();
  b.Finish("ACW,HI  ,1.500kV ,1.234mA  ,T=001.0S\r\n");
  QCoreApplication::processEvents();
  b.form->grab().save(folder + QStringLiteral("/station-view.png"));
  b.Start();  // the next device is under test: high voltage on
  QCoreApplication::processEvents();
  b.form->grab().save(folder + QStringLiteral("/station-view-running.png"));
  b.Page().StopBtn->click();
  b.Station().OpenStatistics();
  StatisticsWindow* stats = b.Station().Statistics();
  stats->resize(1180, 600);
  QTest::qWait(200);
  stats->grab().save(folder + QStringLiteral("/statistics-window.png"));
  stats->close();
  b.form->hide();
}

int main(int argc, char** argv) {
  // Verdicts and lines are measured in the fonts drawn.
  qvt::test::UseSystemFontsOnWindows();
  QApplication app(argc, argv);
  if (const QString folder = qEnvironmentVariable("QVT_STATION_SCREENSHOTS"); !folder.isEmpty()) {
    SaveScreenshots(folder);
    return 0;
  }
  int status = 0;
  {
    TestOperatorStation window;
    status |= QTest::qExec(&window, argc, argv);
  }
  {
    TestStationStatistics statistics;
    status |= QTest::qExec(&statistics, argc, argv);
  }
  return status;
}

#include "TestOperatorStation.moc"
