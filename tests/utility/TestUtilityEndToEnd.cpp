// The overlay against qvt-sim over a real pseudo-terminal, with the real
// serial line and the real sleeps.

#include "common/Pacer.h"
#include "link/SystemSerialLine.h"
#include "link_ui/CommonUtilityPanel.h"
#include "support/ScriptedDialogs.h"
#include "support/SimProcess.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace qvt;
using namespace qvt::test;

namespace {
// Connected stays false if the simulator does not start or its port does not open, so each test
// checks it first. The simulator is declared first: it runs before the line is opened and is
// stopped only after the line has been destroyed.
struct Connected {
  explicit Connected(const QStringList& simArgs = {}) : sim(simArgs) {
    if (!sim.Started() || !line.Open(sim.LinkPath())) return;
    state.Connected = true;
    host.resize(800, 600);
    host.show();
  }
  QComboBox* List(const char* name) { return panel.findChild<QComboBox*>(name); }
  QLineEdit* Entry(const char* name) { return panel.findChild<QLineEdit*>(name); }
  void Click(const char* name) { panel.findChild<QPushButton*>(name)->click(); }
  // Clears first, since typed keys would add to the time already shown.
  void SetTime(const char* name, const QString& text) {
    Entry(name)->clear();
    QTest::keyClicks(Entry(name), text);
  }

  SimProcess sim;
  SystemSerialLine line;
  BlockingPacer pacer;
  ScriptedDialogs dialogs;
  FormState state;
  CommandChannel channel{line, pacer, dialogs, state, [this] { state.Connected = false; }};
  QWidget host;
  CommonUtilityPanel panel{state, channel, dialogs, &host};
};
}  // namespace

class TestUtilityEndToEnd : public QObject {
  Q_OBJECT
 private slots:
  // Opens the panel three times against one simulator. Each Open reads the values back, so what it
  // shows was stored by the instrument and not just left in the widgets.
  void changedValuesPersistInTheInstrument() {
    Connected c;
    QVERIFY(c.state.Connected);
    QVERIFY(c.panel.Open());
    QCOMPARE(c.List("LCDContrast")->currentText(), QStringLiteral("5"));
    QCOMPARE(c.List("LCDBright")->currentText(), QStringLiteral("BRIGHT"));
    QCOMPARE(c.Entry("BuzzPassSoundTime")->text(), QStringLiteral("0.5"));

    c.List("LCDContrast")->setCurrentText(QStringLiteral("2"));
    c.List("LCDBright")->setCurrentText(QStringLiteral("DARK"));
    c.SetTime("BuzzPassSoundTime", QStringLiteral("2.5"));
    c.SetTime("BuzzFailSoundTime", QStringLiteral("999.9"));
    c.Click("CommonUtilityOkBtn");
    QVERIFY(c.panel.isHidden());
    QVERIFY2(!c.state.ExchangeFailed, "the instrument must confirm every value");

    // The times stay in the instrument while their sounds are switched off.
    QVERIFY(c.panel.Open());
    QCOMPARE(c.List("LCDContrast")->currentText(), QStringLiteral("2"));
    QCOMPARE(c.List("LCDBright")->currentText(), QStringLiteral("DARK"));
    QCOMPARE(c.Entry("BuzzPassSoundTime")->text(), QStringLiteral("2.5"));
    QCOMPARE(c.Entry("BuzzFailSoundTime")->text(), QStringLiteral("999.9"));
    // With both sounds off, this OK sends no times. The 999.9 seen at the next Open is therefore
    // the one stored by the first OK.
    c.List("BuzzPassSoundSet")->setCurrentText(QStringLiteral("OFF"));
    c.List("BuzzFailSoundSet")->setCurrentText(QStringLiteral("OFF"));
    c.Click("CommonUtilityOkBtn");
    QVERIFY(!c.state.ExchangeFailed);

    QVERIFY(c.panel.Open());
    QCOMPARE(c.List("BuzzPassSoundSet")->currentText(), QStringLiteral("OFF"));
    QCOMPARE(c.List("BuzzFailSoundSet")->currentText(), QStringLiteral("OFF"));
    QVERIFY(!c.Entry("BuzzPassSoundTime")->isEnabled());
    QCOMPARE(c.Entry("BuzzFailSoundTime")->text(), QStringLiteral("999.9"));
    c.Click("CommonUtilityCancelBtn");
    QVERIFY(c.dialogs.shown.empty());

    // The simulator's own log shows what really crossed the line, independent of what the panel
    // displays.
    const QStringList received = c.sim.ReceivedLines();
    QVERIFY(received.contains(QStringLiteral("SYST:LCD:CONT 2;:SYST:LCD:CONT?")));
    QVERIFY(received.contains(QStringLiteral("SYST:BUZZ:PTIM 2.5;:SYST:BUZZ:PTIM?")));
    QVERIFY(received.contains(QStringLiteral("SYST:BUZZ:FSOUND OFF;:SYST:BUZZ:FSOUND?")));
    // Once only: the first OK sent it, the second left it out because the pass sound was OFF, and
    // Cancel sends only queries.
    QCOMPARE(received.count(QStringLiteral("SYST:BUZZ:PTIM 2.5;:SYST:BUZZ:PTIM?")), 1);
  }

  // An unreadable answer is asked for again before the user hears of it: the first query reaches
  // the simulator five times, yet there is one message and the panel stays open.
  void garbledRepliesGiveAMessageNotACrash() {
    Connected c({QStringLiteral("--fault"), QStringLiteral("garbage:1")});
    QVERIFY(c.state.Connected);
    QVERIFY(c.panel.Open());
    QCOMPARE(c.dialogs.Warnings().size(), 1);
    QVERIFY(c.dialogs.Warnings().front().startsWith(QStringLiteral(" ''LCD Contrast'' : ")));
    QVERIFY(!c.panel.isHidden());
    // Counted before Cancel, which reads the instrument again and would send this query anew.
    QCOMPARE(c.sim.ReceivedLines().count(QStringLiteral("SYST:LCD:CONT?")), 5);
    c.Click("CommonUtilityCancelBtn");
    QVERIFY(c.panel.isHidden());
  }
};

// The application object must exist before the test creates widgets. qExec returns the number of
// failed tests, so the exit code is zero only when all pass.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TestUtilityEndToEnd test;
  return QTest::qExec(&test, argc, argv);
}
#include "TestUtilityEndToEnd.moc"
