/*
 * Drives the utility panel through its child widgets, with an in-memory instrument answering on a
 * scripted line. Opening the panel reads six values, OK sends what is shown, and Cancel reads the
 * six again. A test therefore sets the instrument's values before Open, and empties the record of
 * written lines after it when only the traffic of a later button matters. The panel's requests to
 * lock or release the pages are collected in order, so a whole list is compared rather than a last
 * state.
 */
#include "FakeUtilityInstrument.h"
#include "link_ui/CommonUtilityPanel.h"
#include "support/MultiTestMain.h"
#include "support/RecordingPacer.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedLine.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>

using namespace qvt;
using namespace qvt::test;

namespace {

// Compared whole with the warning, so its spaces and doubled quotes count. The upper bound is
// exclusive: 999.9 is accepted and 1000 is not.
const QString kRangeMessage = QStringLiteral(" ''Time(S)'' over  range! 0.5 S <= Time(S) < 1000 S ! ");

// Members are built in the order they are declared. The channel and the panel take references to
// the members above them, so they must stay below those.
struct PanelFixture {
  PanelFixture() {
    instrument.Attach(line);
    // Without this the panel refuses to open.
    state.Connected = true;
    host.resize(800, 600);
    host.show();
    QObject::connect(&panel, &CommonUtilityPanel::PagesEnabledRequested,
                     [this](bool enabled) { pages.push_back(enabled); });
  }

  QComboBox* List(const char* name) { return panel.findChild<QComboBox*>(name); }
  QLineEdit* Entry(const char* name) { return panel.findChild<QLineEdit*>(name); }
  void Click(const char* name) { panel.findChild<QPushButton*>(name)->click(); }
  // Delivers the event directly, without moving the real focus, so the window need not be active.
  // sendEvent returns after the handlers have run, and the result can be checked at once.
  void Leave(QLineEdit* entry) {
    QFocusEvent leaving(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(entry, &leaving);
  }
  // Uses keys instead of setText so that every character passes the entry's own input handling.
  // The old text is cleared first because the keys would otherwise add to it.
  void Type(QLineEdit* entry, const QString& text) {
    entry->clear();
    QTest::keyClicks(entry, text);
  }
  // isHidden tells whether the panel itself was hidden, whereas isVisible would also depend on the
  // host window.
  bool Shown() const { return !panel.isHidden(); }

  ScriptedLine line;
  RecordingPacer pacer;
  ScriptedDialogs dialogs;
  FormState state;
  FakeUtilityInstrument instrument;
  CommandChannel channel{line, pacer, dialogs, state, [this] { state.Connected = false; }};
  QWidget host;
  // Declared after its parent widget so that it is destroyed first and takes itself off the host's
  // child list. In the other order the host would delete a member it did not allocate.
  CommonUtilityPanel panel{state, channel, dialogs, &host};
  std::vector<bool> pages;
};

// In the order in which they are sent, because the comparison with the written lines is ordered.
const QByteArrayList kAllQueries{"SYST:LCD:CONT?",    "SYST:LCD:BRIG?",  "SYST:BUZZ:PSOUND?",
                                 "SYST:BUZZ:FSOUND?", "SYST:BUZZ:PTIM?", "SYST:BUZZ:FTIM?"};

}  // namespace

// Each test builds its own fixture, so no value or flag carries over. A slot ending in _data
// supplies the rows for the slot of the same name.
class TestCommonUtilityPanel : public QObject {
  Q_OBJECT
 private slots:
  void openReadsTheInstrumentAndLocksThePages() {
    PanelFixture f;
    QVERIFY(!f.Shown());
    QCOMPARE(f.panel.size(), QSize(332, 290));
    // Replacing the values after the fixture is built works because the responder looks them up at
    // each query. The mixed spellings are deliberate input: "off" must select OFF, and "012.0 S"
    // must lose its zeros and unit to become 12.0.
    f.instrument.values = {{"SYST:LCD:CONT", "3"},       {"SYST:LCD:BRIG", "1"},
                           {"SYST:BUZZ:PSOUND", "off"},  {"SYST:BUZZ:FSOUND", "ON"},
                           {"SYST:BUZZ:PTIM", "012.0 S"}, {"SYST:BUZZ:FTIM", "999.9 S"}};
    QVERIFY(f.panel.Open());
    QVERIFY(f.Shown());
    QCOMPARE(f.pages, std::vector<bool>{false});
    QCOMPARE(f.line.written, kAllQueries);
    QCOMPARE(f.List("LCDContrast")->currentText(), QStringLiteral("3"));
    QCOMPARE(f.List("LCDBright")->currentText(), QStringLiteral("DARK"));
    QCOMPARE(f.List("BuzzPassSoundSet")->currentText(), QStringLiteral("OFF"));
    QCOMPARE(f.List("BuzzFailSoundSet")->currentText(), QStringLiteral("ON"));
    QCOMPARE(f.Entry("BuzzPassSoundTime")->text(), QStringLiteral("12.0"));
    QCOMPARE(f.Entry("BuzzFailSoundTime")->text(), QStringLiteral("999.9"));
    QVERIFY2(!f.Entry("BuzzPassSoundTime")->isEnabled(), "a silent buzzer has no time to edit");
    QVERIFY(f.Entry("BuzzFailSoundTime")->isEnabled());
    QVERIFY(f.dialogs.shown.empty());
  }

  // Each row breaks just one condition: the first is connected but running, the second is idle but
  // not connected.
  void openDoesNothingDuringARunOrOffLine_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("connected");
    QTest::newRow("run active") << true << true;
    QTest::newRow("not connected") << false << false;
  }
  void openDoesNothingDuringARunOrOffLine() {
    QFETCH(bool, running);
    QFETCH(bool, connected);
    PanelFixture f;
    f.state.TestRunning = running;
    f.state.Connected = connected;
    QVERIFY(!f.panel.Open());
    QVERIFY(!f.Shown());
    QVERIFY(f.line.written.isEmpty());
    QVERIFY(f.pages.empty());
  }

  // Each set command carries its own query on the same line, so the reply holds the value just
  // stored. For 2.5 the instrument stores and reports "002.5 S". Fail sound goes out although it
  // was not changed, but there is no PTIM line, because the pass sound is OFF: five lines, not
  // six.
  void okSendsExactlyWhatIsShown() {
    PanelFixture f;
    f.instrument.values["SYST:LCD:CONT"] = "1";
    f.instrument.values["SYST:LCD:BRIG"] = "1";
    QVERIFY(f.panel.Open());
    // Drops the six queries that Open has just written.
    f.line.written.clear();
    f.List("LCDContrast")->setCurrentText(QStringLiteral("5"));
    f.List("LCDBright")->setCurrentText(QStringLiteral("BRIGHT"));
    f.List("BuzzPassSoundSet")->setCurrentText(QStringLiteral("OFF"));
    QVERIFY(!f.Entry("BuzzPassSoundTime")->isEnabled());
    f.Type(f.Entry("BuzzFailSoundTime"), QStringLiteral("2.5"));
    f.Click("CommonUtilityOkBtn");
    QVERIFY(!f.Shown());
    QCOMPARE(f.pages, (std::vector<bool>{false, true}));
    QCOMPARE(f.line.written, (QByteArrayList{"SYST:LCD:CONT 5;:SYST:LCD:CONT?",
                                             "SYST:LCD:BRIG 2;:SYST:LCD:BRIG?",
                                             "SYST:BUZZ:PSOUND OFF;:SYST:BUZZ:PSOUND?",
                                             "SYST:BUZZ:FSOUND ON;:SYST:BUZZ:FSOUND?",
                                             "SYST:BUZZ:FTIM 2.5;:SYST:BUZZ:FTIM?"}));
    QVERIFY(!f.state.ExchangeFailed);
  }

  // The comma stays on screen but the command carries a point. The instrument reads 1.5 and
  // formats it as "001.5 S", and the exchange succeeds only if the panel expects that same text.
  void commaTypedTimeIsSentWithPoint() {
    PanelFixture f;
    f.state.CommaDecimalLocale = true;
    QVERIFY(f.panel.Open());
    f.line.written.clear();
    f.Type(f.Entry("BuzzPassSoundTime"), QStringLiteral("1,5"));
    QCOMPARE(f.Entry("BuzzPassSoundTime")->text(), QStringLiteral("1,5"));
    f.Click("CommonUtilityOkBtn");
    QCOMPARE(f.line.written.count("SYST:BUZZ:PTIM 1.5;:SYST:BUZZ:PTIM?"), 1);
    QVERIFY2(!f.state.ExchangeFailed, "the expected reply must be 001.5 S");
    QCOMPARE(f.instrument.values.value("SYST:BUZZ:PTIM"), QByteArray("001.5 S"));
  }

  // The comma is dropped, not turned into a point, so these keys give 15. The panel is not even
  // opened, as the entry filters its keys by itself.
  void commaIsNoSeparatorOnAPointLocale() {
    PanelFixture f;
    f.Type(f.Entry("BuzzPassSoundTime"), QStringLiteral("1,5"));
    QCOMPARE(f.Entry("BuzzPassSoundTime")->text(), QStringLiteral("15"));
  }

  // The error flag is shared with entries outside this panel. It does not stop Open, but it blocks
  // OK until something clears it, and Cancel does.
  void okRefusedWhileAnyEntryHoldsAnError() {
    PanelFixture f;
    f.state.InputError = true;  // e.g. the Loop entry out of range
    QVERIFY(f.panel.Open());
    f.line.written.clear();
    f.Click("CommonUtilityOkBtn");
    QVERIFY(f.Shown());
    QVERIFY(f.line.written.isEmpty());
    QCOMPARE(f.pages, std::vector<bool>{false});

    f.Click("CommonUtilityCancelBtn");
    QVERIFY(!f.state.InputError);
    QVERIFY(!f.Shown());
    QCOMPARE(f.pages, (std::vector<bool>{false, true}));
    // The refused OK wrote nothing, so these are the queries of Cancel alone.
    QCOMPARE(f.line.written, kAllQueries);
  }

  void timeCheckOnLeaving_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("errorBefore");
    QTest::addColumn<bool>("warned");
    QTest::addColumn<bool>("errorAfter");
    QTest::addColumn<QString>("shown");
    // Zero is replaced by the minimum without a warning, and an error set earlier stays set.
    QTest::newRow("0 silently 0.5, flag untouched") << "0" << true << false << true << "0.5";
    QTest::newRow("empty like 0") << "" << false << false << false << "0.5";
    QTest::newRow("0.4 rejected") << "0.4" << false << true << true << "0.4";
    // A rejected text stays as typed, so the user can correct it.
    QTest::newRow("1000 rejected") << "1000" << false << true << true << "1000";
    QTest::newRow("999.9 accepted, flag cleared") << "999.9" << true << false << false << "999.9";
    QTest::newRow("shown with one decimal") << "7" << false << false << false << "7.0";
  }
  void timeCheckOnLeaving() {
    QFETCH(QString, typed);
    QFETCH(bool, errorBefore);
    QFETCH(bool, warned);
    QFETCH(bool, errorAfter);
    QFETCH(QString, shown);
    PanelFixture f;
    QVERIFY(f.panel.Open());
    f.state.InputError = errorBefore;
    QLineEdit* entry = f.Entry("BuzzPassSoundTime");
    f.Type(entry, typed);
    f.Leave(entry);
    QCOMPARE(f.dialogs.Warnings(), warned ? QStringList{kRangeMessage} : QStringList{});
    // The list of shown boxes is empty when no warning is due, so front() may be used only here.
    if (warned) QCOMPARE(f.dialogs.shown.front().caption, QStringLiteral("Warning"));
    QCOMPARE(f.state.InputError, errorAfter);
    QCOMPARE(entry->text(), shown);
  }

  void takingTheFocusBackIsNoLeaving() {
    PanelFixture f;
    // Real focus changes are needed here, and Qt delivers them only in the active window.
    f.host.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.host));
    QVERIFY(f.panel.Open());
    QLineEdit* pass = f.Entry("BuzzPassSoundTime");
    QLineEdit* fail = f.Entry("BuzzFailSoundTime");
    pass->setFocus(Qt::TabFocusReason);
    f.Type(pass, QStringLiteral("1000"));
    // Leaving "1000" raises the warning and the panel gives the focus back to the pass entry. That
    // makes the fail entry lose it at once, holding a valid 0.5. If this counted as a normal
    // leaving, its check would clear the error that the 1000 has just set.
    fail->setFocus(Qt::TabFocusReason);
    QCOMPARE(f.dialogs.Warnings(), QStringList{kRangeMessage});
    QVERIFY(pass->hasFocus());
    QVERIFY2(f.state.InputError, "the entry that lost the focus again must not clear the error");

    f.Click("CommonUtilityCancelBtn");
    QVERIFY(!f.state.InputError);
    QCOMPARE(f.dialogs.Warnings().size(), 1);
  }

  // Enter runs the same range check as leaving but touches the flag in neither direction: 1000
  // leaves it false, and the corrected 0 leaves it true. Return and the keypad's Enter are
  // separate key codes, so both are pressed.
  void enterKeyChecksButLeavesTheFlag() {
    PanelFixture f;
    QVERIFY(f.panel.Open());
    QLineEdit* entry = f.Entry("BuzzFailSoundTime");
    f.Type(entry, QStringLiteral("1000"));
    QTest::keyClick(entry, Qt::Key_Return);
    QCOMPARE(f.dialogs.Warnings(), QStringList{kRangeMessage});
    QVERIFY(!f.state.InputError);

    f.state.InputError = true;
    f.Type(entry, QStringLiteral("0"));
    QTest::keyClick(entry, Qt::Key_Enter);
    QCOMPARE(entry->text(), QStringLiteral("0.5"));
    QCOMPARE(f.dialogs.Warnings().size(), 1);
    QVERIFY(f.state.InputError);
  }

  void okChecksTheTimesItself() {
    PanelFixture f;
    QVERIFY(f.panel.Open());
    f.line.written.clear();
    f.Type(f.Entry("BuzzFailSoundTime"), QStringLiteral("1000"));
    // click() moves no focus, so no leaving check has run and OK has to find the 1000 itself.
    f.Click("CommonUtilityOkBtn");
    QCOMPARE(f.dialogs.Warnings(), QStringList{kRangeMessage});
    QVERIFY(f.state.InputError);
    QVERIFY(f.Shown());
    QVERIFY(f.line.written.isEmpty());

    f.Type(f.Entry("BuzzFailSoundTime"), QStringLiteral("999.9"));
    // The refused OK left the error flag set, and OK stays blocked while it is. Leaving with a
    // valid time clears it, so this must come before the second click.
    f.Leave(f.Entry("BuzzFailSoundTime"));
    f.Click("CommonUtilityOkBtn");
    QVERIFY(!f.Shown());
    QCOMPARE(f.line.written.last(), QByteArray("SYST:BUZZ:FTIM 999.9;:SYST:BUZZ:FTIM?"));
  }

  // The edits are thrown away by reading the instrument again, not by restoring a saved copy: all
  // six queries go out, and "004.0 S" replaces the typed 7.
  void cancelShowsTheInstrumentsValuesAgain() {
    PanelFixture f;
    f.instrument.values["SYST:LCD:CONT"] = "3";
    f.instrument.values["SYST:BUZZ:PTIM"] = "004.0 S";
    QVERIFY(f.panel.Open());
    f.line.written.clear();
    f.List("LCDContrast")->setCurrentIndex(0);
    f.Type(f.Entry("BuzzPassSoundTime"), QStringLiteral("7"));
    f.Click("CommonUtilityCancelBtn");
    QCOMPARE(f.line.written, kAllQueries);
    QCOMPARE(f.List("LCDContrast")->currentText(), QStringLiteral("3"));
    QCOMPARE(f.Entry("BuzzPassSoundTime")->text(), QStringLiteral("4.0"));
    QVERIFY(!f.Shown());
  }

  void unusableReplyIsReportedAndTheOverlayStaysUsable() {
    PanelFixture f;
    // Brightness travels as a number, 1 for DARK and 2 for BRIGHT, so the word itself is not a
    // usable reply.
    f.instrument.values["SYST:LCD:BRIG"] = "BRIGHT";
    f.instrument.values["SYST:LCD:CONT"] = "2";
    QVERIFY(f.panel.Open());
    QCOMPARE(f.dialogs.Warnings(),
             QStringList{QStringLiteral(" ''LCD Brightness'' : the instrument's reply \"BRIGHT\" "
                                        "to SYST:LCD:BRIG? is not usable ! ")});
    QVERIFY(f.Shown());
    QCOMPARE(f.List("LCDContrast")->currentText(), QStringLiteral("2"));
    QCOMPARE(f.List("LCDBright")->currentText(), QStringLiteral("BRIGHT"));
    f.line.written.clear();
    f.Click("CommonUtilityOkBtn");
    QVERIFY(!f.Shown());
    QCOMPARE(f.line.written.first(), QByteArray("SYST:LCD:CONT 2;:SYST:LCD:CONT?"));
  }

  // One bad reply does not end the reading: the fail time is queried last and still arrives as
  // 7.5. The fail sound shows ON, although "LOUD" selected nothing.
  void unusableSoundIsReportedAndTheRestStillShown() {
    PanelFixture f;
    f.instrument.values = {{"SYST:LCD:CONT", "3"},       {"SYST:LCD:BRIG", "1"},
                           {"SYST:BUZZ:PSOUND", "OFF"},  {"SYST:BUZZ:FSOUND", "LOUD"},
                           {"SYST:BUZZ:PTIM", "012.0 S"}, {"SYST:BUZZ:FTIM", "007.5 S"}};
    QVERIFY(f.panel.Open());
    QCOMPARE(f.dialogs.Warnings(),
             QStringList{QStringLiteral(" ''Fail Sound'' : the instrument's reply \"LOUD\" "
                                        "to SYST:BUZZ:FSOUND? is not usable ! ")});
    QCOMPARE(f.List("BuzzPassSoundSet")->currentText(), QStringLiteral("OFF"));
    QCOMPARE(f.List("BuzzFailSoundSet")->currentText(), QStringLiteral("ON"));
    QCOMPARE(f.Entry("BuzzPassSoundTime")->text(), QStringLiteral("12.0"));
    QCOMPARE(f.Entry("BuzzFailSoundTime")->text(), QStringLiteral("7.5"));
    QVERIFY(f.Shown());
  }

  // Closed before the overlay opens, or lost by the write of its first query:
  // either way the box comes before Open returns, not after the pages are
  // handed back as if the instrument were still there.
  void closedPortHidesTheOverlayAfterOneMessage_data() {
    QTest::addColumn<bool>("lostByWrite");
    QTest::newRow("closed already") << false;
    QTest::newRow("lost by the first query") << true;
  }
  void closedPortHidesTheOverlayAfterOneMessage() {
    QFETCH(bool, lostByWrite);
    PanelFixture f;
    if (lostByWrite) {
      // Replaces the fake instrument's responder. The line records the query before calling it,
      // and that write still reports success, so one line is written and the loss shows only
      // afterwards.
      f.line.responder = [&f](const QByteArray&) {
        f.line.open = false;
        return QByteArrayList{};
      };
    } else {
      f.line.open = false;
    }
    // Open reports true even though the overlay is hidden again by the time it returns.
    QVERIFY(f.panel.Open());
    QCOMPARE(f.line.written.size(), lostByWrite ? 1 : 0);
    QCOMPARE(f.dialogs.Warnings(), QStringList{QStringLiteral("'''' ComPort Off_Line !")});
    QVERIFY(!f.Shown());
    // The lock is requested twice and no release follows, so the pages stay disabled while the
    // port is gone.
    QCOMPARE(f.pages, (std::vector<bool>{false, false}));
  }
};

QVT_REGISTER_TEST(TestCommonUtilityPanel);
#include "TestCommonUtilityPanel.moc"
