// The real window against qvt-sim over a pseudo-terminal: connection, the
// refusals around it, losing the line, and closing.

#include "recording/DataFolders.h"
#include "app/Qvt.h"
#include "designer_ui/ProcedureDesignerPage.h"
#include "history_ui/HistoryWindow.h"
#include "link/PortLock.h"
#include "link_ui/ComPortPanel.h"
#include "run_ui/TestStatusPage.h"
#include "support/ScriptedDialogs.h"
#include "support/SimProcess.h"

#include "loader_ui/LoadController.h"

#include <QApplication>
#include <QPushButton>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QWheelEvent>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

using namespace qvt;
using namespace qvt::test;

namespace {

// One simulated instrument and one window wired to it, both built fresh for each test. Member
// order matters: the window is declared last and so destroyed first, while the dialogs it points
// to and the simulator still exist.
struct Session {
  explicit Session(const QStringList& simArgs = {}) : sim(simArgs) {
    // The pattern names the simulator's own port, so it can be set only once sim has been
    // constructed. It is process-wide, and each new Session overwrites what the previous test left
    // there.
    qputenv("QVT_COM_PATTERN", sim.PortPattern().toLocal8Bit());
    form = std::make_unique<TQVTForm>(FormServices{nullptr, nullptr, &dialogs});
  }
  // Goes through the same two handlers as an operator: open the port settings, then press Ok. The
  // state is read straight after the click, so the whole identification exchange has to finish
  // inside the Ok handler.
  bool Connect() {
    form->Serial1Click();
    form->SetComPortOkBtnClick();
    return form->State().Connected;
  }
  // The label is looked up by object name; if that name changes, findChild returns null and this
  // dereference crashes.
  QString StatusText() const { return form->findChild<QLabel*>(QStringLiteral("StatusBarText"))->text(); }

  SimProcess sim;
  ScriptedDialogs dialogs;
  std::unique_ptr<TQVTForm> form;
};

// Polls every 20 ms while qWait keeps the event loop turning, so the window's timers and incoming
// data are still handled. A timeout is not reported: callers must check the condition again
// afterwards, or a test would carry on as if it had been met.
void WaitFor(const std::function<bool()>& condition, int ms = 3000) {
  QDeadlineTimer deadline(ms);
  while (!condition() && !deadline.hasExpired()) QTest::qWait(20);
}

}  // namespace

class TestMainWindow : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    // Must run before the first Session, so that the data folders land in the temporary directory
    // and not in the real home. If this function fails, Qt Test runs none of the tests.
    qputenv("HOME", home_.path().toLocal8Bit());
  }

  void startsOfflineWithPagesLocked() {
    Session s;
    QVERIFY(!s.form->TestStatusPanel->isEnabled());
    QVERIFY(!s.form->ProDesPanel->isEnabled());
    QVERIFY(!s.form->CommonUtility1->isEnabled());
    QCOMPARE(s.form->windowTitle(), QStringLiteral("QVT-4000 Series"));
    QCOMPARE(s.form->QVTPag->currentWidget(), s.form->TestMonTab);
    QVERIFY(QDir(StandardDataFolders().procedures).exists());
    QVERIFY(QDir(StandardDataFolders().results).exists());
  }

  void connectsToSimulatedInstrument() {
    Session s({QStringLiteral("--model"), QStringLiteral("QVT-4104"), QStringLiteral("--serial"),
               QStringLiteral("ABC1234567"), QStringLiteral("--firmware"), QStringLiteral("V3.02")});
    QVERIFY(s.sim.Started());
    QVERIFY(s.Connect());
    QCOMPARE(s.form->State().ModelName, QByteArray("QVT-4104"));
    QVERIFY(s.form->State().FwExtendedRange);
    QVERIFY(!s.form->State().ExchangeFailed);
    QVERIFY(s.form->ProDesPanel->isEnabled());
    QVERIFY(s.form->CommonUtility1->isEnabled());
    QCOMPARE(s.form->QVTPag->currentWidget(), s.form->ProDesTab);
    QCOMPARE(s.StatusText(),
             QStringLiteral("  Com Port: 1  /  Baud Rate: 115200  /  Serial No: ABC1234567  /  FW Version: V3.02"));
    // The whole list is compared, so an extra, missing or reordered command during connection
    // fails here.
    QCOMPARE(s.sim.ReceivedLines(), (QStringList{"*CLS", "*IDN?", "TEST:RET ON;:TEST:RET?",
                                                 "MAIN:FUNC MANU;:MAIN:FUNC?"}));
    QVERIFY(s.dialogs.shown.empty());

    // Ok again while connected keeps the connection.
    s.form->Serial1Click();
    s.form->SetComPortOkBtnClick();
    QCOMPARE(s.dialogs.Texts(ShownBox::Notice), QStringList{QStringLiteral("Com port have been opened!")});
    QVERIFY(s.form->State().Connected);
    QVERIFY(s.form->ProDesPanel->isEnabled());
  }

  // The terminal page still exists as a widget but is not among the tabs. The test tries keyboard,
  // wheel and mouse in turn and checks after each single step.
  void terminalPageCannotBeReached() {
    Session s;
    QVERIFY(s.Connect());
    // The window has to be really shown: isVisible() is false for any child of a hidden window, so
    // half of the reached() check would otherwise prove nothing.
    s.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(s.form.get()));
    QTabWidget* pages = s.form->QVTPag;
    QCOMPARE(pages->indexOf(s.form->TabSheet1), -1);
    auto reached = [&] { return s.form->TabSheet1->isVisible() || pages->currentWidget() == s.form->TabSheet1; };
    for (int i = 0; i < 4; ++i) {
      QTest::keyClick(pages, Qt::Key_Tab, Qt::ControlModifier);
      QVERIFY(!reached());
      // Qt reports Shift+Tab as Key_Backtab, so the backward step sends that key with both
      // modifiers.
      QTest::keyClick(pages, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
      QVERIFY(!reached());
    }
    QTabBar* tabs = pages->tabBar();
    // One wheel notch is 120 units. Three notches one way and three back try both directions;
    // sendEvent delivers synchronously, so the event may live on the stack.
    for (const int delta : {-120, -120, -120, 120, 120, 120}) {
      const QPointF at = tabs->rect().center();
      QWheelEvent wheel(at, tabs->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(tabs, &wheel);
      QVERIFY(!reached());
    }
    for (int i = 0; i < tabs->count(); ++i) {
      QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
      QVERIFY(!reached());
    }

    // The receive handler still keeps the memo in step with what arrived.
    s.form->Channel().SendCommand("*IDN?");
    auto* memo = s.form->TabSheet1->findChild<QPlainTextEdit*>(QStringLiteral("ReceiveMemo"));
    WaitFor([&] { return memo->toPlainText().contains(QStringLiteral("QVT-4104")); });
    // The wait accepts the model name anywhere in the memo; this check also demands that nothing
    // stands before it.
    QVERIFY(memo->toPlainText().startsWith(QStringLiteral("QVT-4104")));
  }

  // The firmware limit depends on the family. In the 41xx rows V3.01 is not extended and V3.02 is;
  // in the 42xx rows the step lies between V2.01 and V2.02. Hence V2.50 is too old for a 4103
  // although V2.02 is enough for a 4203. The second label appears for models whose number ends in
  // 3 or 4, and only the 4101 and 4201B show the AC-only text.
  void connectsToEachModelOfTheSeries_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<QString>("label1");
    QTest::addColumn<bool>("label2Shown");
    QTest::newRow("4101") << "QVT-4101" << "V3.02" << true << "AC Withstanding Voltage" << false;
    QTest::newRow("4102") << "QVT-4102" << "V3.01" << false << "AC / DC Withstanding Voltage" << false;
    QTest::newRow("4103") << "QVT-4103" << "V2.50" << false << "AC / DC Withstanding Voltage" << true;
    QTest::newRow("4104") << "QVT-4104" << "V3.10" << true << "AC / DC Withstanding Voltage" << true;
    QTest::newRow("4203") << "QVT-4203" << "V2.02" << true << "AC / DC Withstanding Voltage" << true;
    QTest::newRow("4204") << "QVT-4204" << "V2.01" << false << "AC / DC Withstanding Voltage" << true;
    QTest::newRow("4201B") << "QVT-4201B" << "V2.02" << true << "AC Withstanding Voltage" << false;
    QTest::newRow("4202B") << "QVT-4202B" << "V1.00" << false << "AC / DC Withstanding Voltage" << false;
    QTest::newRow("4203B") << "QVT-4203B" << "V2.10" << true << "AC / DC Withstanding Voltage" << true;
  }
  void connectsToEachModelOfTheSeries() {
    QFETCH(QString, model);
    QFETCH(QString, firmware);
    QFETCH(bool, extended);
    QFETCH(QString, label1);
    QFETCH(bool, label2Shown);
    Session s({QStringLiteral("--model"), model, QStringLiteral("--firmware"), firmware});
    QVERIFY(s.Connect());
    QCOMPARE(s.form->State().ModelName, model.toLatin1());
    QCOMPARE(s.form->State().FwExtendedRange, extended);
    QCOMPARE(s.form->TestStatusPanel->TypeModeNoLab->text(), model);
    QCOMPARE(s.form->TestStatusPanel->ModeInfLab1->text(), label1);
    // The window is never shown here, so isVisible() would be false for every model. isVisibleTo()
    // asks whether the label would appear if its panel did.
    QCOMPARE(s.form->TestStatusPanel->ModeInfLab2->isVisibleTo(s.form->TestStatusPanel), label2Shown);
    QCOMPARE(s.form->ProDesPanel->LoadButton()->toolTip(), QStringLiteral("Loading parameter to ") + model);
  }

  void unknownModelIsRejected() {
    Session s({QStringLiteral("--model"), QStringLiteral("QVT-9000")});
    QVERIFY(!s.Connect());
    QCOMPARE(s.dialogs.Warnings().size(), 1);
    QVERIFY(s.dialogs.Warnings().first().startsWith(QStringLiteral("The Software for QVT-4101")));
    QCOMPARE(s.StatusText(), QStringLiteral(" ComPort Off_Line "));
    QVERIFY(!s.form->ProDesPanel->isEnabled());
    // The port stays open; Ok again closes it and tries from the start.
    s.form->SetComPortOkBtnClick();
    QCOMPARE(s.dialogs.Warnings().size(), 2);
    // No notice means the second Ok did not take the "Com port have been opened!" path, which
    // belongs to a port with an accepted instrument.
    QVERIFY(s.dialogs.Texts(ShownBox::Notice).isEmpty());
  }

  void missingPortShowsTheLayersError() {
    Session s;
    // Has to come after the Session, whose constructor sets the working pattern, and before
    // Connect().
    qputenv("QVT_COM_PATTERN", home_.filePath(QStringLiteral("nothing-here-%d")).toLocal8Bit());
    QVERIFY(!s.Connect());
    QCOMPARE(s.dialogs.Texts(ShownBox::Notice).size(), 1);
    // Only the presence of a text is checked, not its wording.
    QVERIFY(!s.dialogs.Texts(ShownBox::Notice).first().isEmpty());
    QVERIFY(!s.form->ProDesPanel->isEnabled());
  }

  void silentInstrumentGoesOffline() {
    Session s({QStringLiteral("--fault"), QStringLiteral("silent")});
    QVERIFY(!s.Connect());
    // The quotes enclose the model name, which is still empty because no reply came; after a
    // successful connection the same warning reads ''QVT-4104''.
    QCOMPARE(s.dialogs.Warnings(), QStringList{QStringLiteral("'''' ComPort Off_Line !")});
    QCOMPARE(s.StatusText(), QStringLiteral(" ComPort Off_Line "));
    // The identification query is sent five times before the program gives up.
    QCOMPARE(s.sim.ReceivedLines().count(QStringLiteral("*IDN?")), 5);
  }

  void splitAndLateRepliesStillConnect_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("split") << QStringLiteral("split:40");
    QTest::newRow("late within the pause") << QStringLiteral("late:60");
  }
  void splitAndLateRepliesStillConnect() {
    QFETCH(QString, fault);
    Session s({QStringLiteral("--fault"), fault});
    QVERIFY(s.Connect());
    QCOMPARE(s.form->State().ModelName, QByteArray("QVT-4104"));
  }

  void lostLineTakesProgramOffline() {
    Session s({QStringLiteral("--fault"), QStringLiteral("hangup:4")});
    QVERIFY(s.Connect());
    // Connect() has already returned true; the loss is noticed only while this wait runs the event
    // loop.
    WaitFor([&] { return !s.form->State().Connected; });
    QVERIFY(!s.form->State().Connected);
    QCOMPARE(s.dialogs.Warnings(), QStringList{QStringLiteral("''QVT-4104'' ComPort Off_Line !")});
    QCOMPARE(s.StatusText(), QStringLiteral(" ComPort Off_Line "));
    QVERIFY(!s.form->ProDesPanel->isEnabled());
    // The lost line's lock is given up: the device name may soon reach
    // another instrument (terminal numbers are reused).
    {
      // The link is resolved to the terminal device behind it, since the lock concerns the device.
      // The enclosing block ends the probe's life before the reconnect below, so that it does not
      // compete with the window for the same device.
      PortLock probe;
      QVERIFY2(probe.Acquire(QFileInfo(s.sim.LinkPath()).canonicalFilePath()), qPrintable(probe.BusyText()));
    }

    // The simulator's line comes back; a new Ok connects again.
    WaitFor([&] { return s.sim.LinkIsUp(); });
    QVERIFY(s.Connect());
  }

  void closingHandsInstrumentBackToLocal() {
    Session s;
    QVERIFY(s.Connect());
    // Answers are used in order: the first close is refused and the window stays, the second is
    // confirmed.
    s.dialogs.questionAnswers = {false, true};
    QVERIFY(!s.form->close());
    QCOMPARE(s.dialogs.Texts(ShownBox::Question), QStringList{QStringLiteral("Sure to quit ?")});
    QVERIFY(s.form->close());
    QCOMPARE(s.sim.ReceivedLines().last(), QStringLiteral("*RMTOFF"));
  }

  void loadsAndRunsTheDefaultStep() {
    Session s({QStringLiteral("--time-scale"), QStringLiteral("0.05"), QStringLiteral("--verdicts"),
               QStringLiteral("PASS")});
    QVERIFY(s.Connect());
    s.form->ProDesPanel->LoadButton()->click();
    // Any dialog also ends the wait, so a failed load shows its warning text in the next check
    // instead of running into the 15 s limit.
    WaitFor([&] { return s.form->State().ParamsLoaded || !s.dialogs.shown.empty(); }, 15000);
    QVERIFY2(s.dialogs.shown.empty(), qPrintable(s.dialogs.Warnings().join(u'|')));
    QVERIFY(s.form->State().ParamsLoaded);
    QVERIFY(!s.form->Loader->IsLoadPanelVisible());
    QVERIFY(s.form->ProDesPanel->isEnabled());

    s.form->QVTPag->setCurrentWidget(s.form->TestMonTab);
    s.form->TestStatusPanel->StartBtn->click();
    // TestRunning would also be false if the start had been refused. The result cells and the
    // recorded traffic below are what tell a finished run from one that never began.
    WaitFor([&] { return !s.form->State().TestRunning; }, 15000);
    QVERIFY(!s.form->State().TestRunning);
    QCOMPARE(s.form->TestStatusPanel->Results().Cell(1, 19), QStringLiteral("PASS"));
    QCOMPARE(s.form->TestStatusPanel->Results().Cell(1, 3), QStringLiteral("ACW"));
    const QStringList traffic = s.sim.ReceivedLines();
    QVERIFY(traffic.contains(QStringLiteral("FUNC:TEST ON;:FUNC:TEST?")));
    QVERIFY(traffic.contains(QStringLiteral("MEAS?")));
  }

  void closingDuringARunStopsTheTestFirst() {
    Session s({QStringLiteral("--time-scale"), QStringLiteral("1")});
    QVERIFY(s.Connect());
    s.form->ProDesPanel->LoadButton()->click();
    WaitFor([&] { return s.form->State().ParamsLoaded; }, 15000);
    QVERIFY(s.form->State().ParamsLoaded);
    s.form->QVTPag->setCurrentWidget(s.form->TestMonTab);
    s.form->TestStatusPanel->StartBtn->click();
    QVERIFY(s.form->State().TestRunning);
    QVERIFY(s.form->close());
    const QStringList traffic = s.sim.ReceivedLines();
    const qsizetype off = traffic.indexOf(QStringLiteral("FUNC:TEST OFF;:FUNC:TEST?"));
    // indexOf gives -1 if the stop command was never sent; the traffic is then printed. Together
    // with the next two checks this proves the order: stop the test first, hand back to local
    // last.
    QVERIFY2(off >= 0, qPrintable(traffic.join(u'|')));
    QCOMPARE(traffic.last(), QStringLiteral("*RMTOFF"));
    QVERIFY(off < traffic.size() - 1);
  }

  void unsavedDesignerHoldsThePageAndTheWindow() {
    Session s;
    QVERIFY(s.Connect());
    s.form->ProDesPanel->ProDesEditBtnClick();
    QVERIFY(s.form->ProDesPanel->HasUnsavedChanges());
    const QString notSaved = QStringLiteral(" ''Procedure Designer'' has not been save ");

    s.form->QVTPag->setCurrentWidget(s.form->TestMonTab);
    // The page change is undone, so the designer is current again after the warning.
    QCOMPARE(s.form->QVTPag->currentWidget(), s.form->ProDesTab);
    QCOMPARE(s.dialogs.Warnings(), QStringList{notSaved});

    QVERIFY(!s.form->close());
    QCOMPARE(s.dialogs.Warnings(), (QStringList{notSaved, notSaved}));
    QVERIFY2(s.dialogs.Texts(ShownBox::Question).isEmpty(), "no quit question while unsaved");
    // A refused close must leave the instrument under remote control, because the program goes on
    // using it.
    QVERIFY(!s.sim.ReceivedLines().contains(QStringLiteral("*RMTOFF")));
  }

  // "History" comes right after the described items and opens one window over the
  // store in the result folder; asking again brings that window forward.
  void historyItemOpensOneWindowOverTheStationStore() {
    Session s;
    const QList<QAction*> items = s.form->menuBar()->actions();
    QCOMPARE(items.value(0)->text().remove(u'&'), QStringLiteral("Setting"));
    QCOMPARE(items.value(1)->text().remove(u'&'), QStringLiteral("About"));
    QCOMPARE(items.value(2)->text().remove(u'&'), QStringLiteral("History"));
    s.form->History1->trigger();
    s.form->History1->trigger();
    // The second trigger must reuse the first window, so exactly one child of this type may exist.
    QCOMPARE(s.form->findChildren<HistoryWindow*>().size(), 1);
    QVERIFY(s.form->findChild<HistoryWindow*>()->isVisible());
    QVERIFY(QFile::exists(QDir(StandardDataFolders().results).filePath(QStringLiteral("qvt-results.sqlite"))));
    QVERIFY(s.dialogs.Warnings().isEmpty());
  }

  // Keyboard only: every item of the bar and of its menus has a mnemonic,
  // none used twice in one place.
  void menusHaveMnemonics() {
    Session s;
    // Each place is one set of items that compete for the same keys: the bar itself, then each
    // menu opened directly from it. Menus nested deeper are not collected.
    QList<QList<QAction*>> places{s.form->menuBar()->actions()};
    for (QAction* item : s.form->menuBar()->actions())
      if (item->menu()) places << item->menu()->actions();
    for (const QList<QAction*>& place : places) {
      QSet<QChar> used;
      for (QAction* action : place) {
        if (action->isSeparator()) continue;
        const QString text = action->text();
        const qsizetype marker = text.indexOf(u'&');
        QVERIFY2(marker >= 0 && marker + 1 < text.size(), qPrintable(text));
        // Mnemonics ignore case, so "&Save" and "&side" would both give 's' and clash. The set
        // starts empty for each place, so two different menus may use the same letter.
        const QChar key = text.at(marker + 1).toLower();
        QVERIFY2(!used.contains(key), qPrintable(text));
        used.insert(key);
      }
    }
  }

  void closingOfflineSendsNothing() {
    Session s;
    QVERIFY(s.form->close());
    // Without a connection even the closing *RMTOFF must stay away.
    QVERIFY(s.sim.ReceivedLines().isEmpty());
  }

 private:
  // Lives as long as the test object, so every Session shares this home and files left by one test
  // are still there for the next.
  QTemporaryDir home_;
};

int main(int argc, char** argv) {
  // The tests build real widgets, so the application object must exist before them and outlive
  // them.
  QApplication app(argc, argv);
  TestMainWindow test;
  return QTest::qExec(&test, argc, argv);
}
#include "TestMainWindow.moc"
