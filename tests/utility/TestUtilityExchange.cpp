/*
 * Drives ApplyUtilitySettings and ReadUtilitySettings through a CommandChannel whose line, pacer
 * and dialogs are test doubles, then checks what was sent, how long the channel paused and what
 * came back. The fake instrument on the line answers from its table of values, or from scripted
 * replies where a test supplies them. Tests share no state: each exchange runs on a Fixture of its
 * own, which must be set up or have its line closed before the call. Applying carries on after an
 * unconfirmed value; reading stops at an unusable level or time but skips an unusable sound.
 */
#include "FakeUtilityInstrument.h"
#include "link/UtilitySettingsExchange.h"
#include "support/MultiTestMain.h"
#include "support/RecordingPacer.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedLine.h"

using namespace qvt;
using namespace qvt::test;

// Makes the enum known to Qt's meta-type system, which carries it from addColumn and newRow to
// QFETCH. The macro has to stand outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(qvt::UtilityValue)

namespace {
// Holds one complete exchange setup. The members are built in the order they are declared, so
// channel, which is handed line, pacer, dialogs and state, has to stay below them.
struct Fixture {
  Fixture() {
    instrument.Attach(line);
    state.Connected = true;
  }
  ScriptedLine line;
  RecordingPacer pacer;
  ScriptedDialogs dialogs;
  FormState state;
  FakeUtilityInstrument instrument;
  int offlineCalls = 0;
  // The callback plays the part of the form when the port turns out to be closed: it counts the
  // calls and clears Connected. It captures this, so a Fixture must stay where it was built and
  // not be copied.
  CommandChannel channel{line, pacer, dialogs, state, [this] {
                           ++offlineCalls;
                           state.Connected = false;
                         }};
};

// The reading order, which differs from the writing order: here both sounds come before both
// times, while applying sends a time directly after its sound.
const QByteArrayList kAllQueries{"SYST:LCD:CONT?",    "SYST:LCD:BRIG?",  "SYST:BUZZ:PSOUND?",
                                 "SYST:BUZZ:FSOUND?", "SYST:BUZZ:PTIM?", "SYST:BUZZ:FTIM?"};
}  // namespace

class TestUtilityExchange : public QObject {
  Q_OBJECT
 private slots:
  // With both sounds left on there are six exchanges. A set command and its query travel as one
  // line joined by ";:", so the reply to that line confirms the value just set.
  void applyWritesEveryValueInOrder() {
    Fixture f;
    UtilitySettings values;
    values.contrast = 5;
    values.brightness = 2;
    values.passTime = 1.5;
    values.failTime = 12;
    QVERIFY(ApplyUtilitySettings(f.channel, values));
    QCOMPARE(f.line.written, (QByteArrayList{"SYST:LCD:CONT 5;:SYST:LCD:CONT?",
                                             "SYST:LCD:BRIG 2;:SYST:LCD:BRIG?",
                                             "SYST:BUZZ:PSOUND ON;:SYST:BUZZ:PSOUND?",
                                             "SYST:BUZZ:PTIM 1.5;:SYST:BUZZ:PTIM?",
                                             "SYST:BUZZ:FSOUND ON;:SYST:BUZZ:FSOUND?",
                                             "SYST:BUZZ:FTIM 12;:SYST:BUZZ:FTIM?"}));
    // One pause of 150 for each of the six exchanges; a repeated exchange would show up here as an
    // extra entry.
    QCOMPARE(f.pacer.sleeps, std::vector<int>(6, 150));
    QVERIFY2(!f.state.ExchangeFailed, "every expected reply must match the instrument's");
    // The argument went out as 1.5 but the instrument holds it as "001.5 S", so the confirmation
    // has to compare against the padded form and not against the text sent.
    QCOMPARE(f.instrument.values.value("SYST:BUZZ:PTIM"), QByteArray("001.5 S"));
  }

  // The default contrast is 5, and four scripted answers of "1" use up the first attempt and its
  // three repeats. The other five values are still sent, which gives 4 + 5 lines, and the failure
  // is left in ExchangeFailed without a dialog.
  void applyUnconfirmedIsSilentAndGoesOn() {
    Fixture f;
    f.instrument.scripted["SYST:LCD:CONT"] = {"1", "1", "1", "1"};
    QVERIFY(ApplyUtilitySettings(f.channel, UtilitySettings{}));
    QCOMPARE(f.line.written.count("SYST:LCD:CONT 5;:SYST:LCD:CONT?"), 4);
    QCOMPARE(f.line.written.size(), 4 + 5);
    QVERIFY(f.state.ExchangeFailed);
    QVERIFY(f.dialogs.shown.empty());
  }

  // A closed port is different from a wrong reply: the call returns false after one warning, and
  // none of the remaining values is tried.
  void applyOnClosedPortStopsAtFirstSend() {
    Fixture f;
    f.line.open = false;
    QVERIFY(!ApplyUtilitySettings(f.channel, UtilitySettings{}));
    QCOMPARE(f.dialogs.Warnings().size(), 1);
    QVERIFY(!f.state.Connected);
    QVERIFY(f.line.written.isEmpty());
  }

  // PTIM? is asked although the pass sound is OFF, so reading covers six values whatever the
  // sounds say. The lower-case "on" checks that case does not matter.
  void readTakesEveryValue() {
    Fixture f;
    f.instrument.values = {{"SYST:LCD:CONT", "3"},       {"SYST:LCD:BRIG", "1"},
                           {"SYST:BUZZ:PSOUND", "OFF"},  {"SYST:BUZZ:FSOUND", "on"},
                           {"SYST:BUZZ:PTIM", "012.0 S"}, {"SYST:BUZZ:FTIM", "999.9 S"}};
    UtilitySettings values;
    const UtilityReadResult result = ReadUtilitySettings(f.channel, values);
    QCOMPARE(result.status, UtilityReadStatus::Complete);
    QCOMPARE(f.line.written, kAllQueries);
    QCOMPARE(f.pacer.sleeps, std::vector<int>(6, 150));
    QCOMPARE(values.contrast, 3);
    QCOMPARE(values.brightness, 1);
    QCOMPARE(values.passSoundOn, false);
    QCOMPARE(values.failSoundOn, true);
    QCOMPARE(values.passTime, 12.0);
    QCOMPARE(values.failTime, 999.9);
  }

  // CONT? is asked three times because the first two scripted replies are refused. The "-0.5 S"
  // for PTIM? is refused as well, and the second query finds no scripted reply left, so the fake's
  // own answer supplies the 0.5.
  void readRepeatsUntilAcceptable() {
    Fixture f;
    f.instrument.scripted["SYST:LCD:CONT"] = {"", "x7", "7"};
    f.instrument.scripted["SYST:BUZZ:PTIM"] = {"-0.5 S"};
    UtilitySettings values;
    QCOMPARE(ReadUtilitySettings(f.channel, values).status, UtilityReadStatus::Complete);
    QCOMPARE(f.line.written.count("SYST:LCD:CONT?"), 3);
    QCOMPARE(f.line.written.count("SYST:BUZZ:PTIM?"), 2);
    QCOMPARE(values.contrast, 7);
    QCOMPARE(values.passTime, 0.5);
  }

  // passSoundOn starts as false, so the final true can only come from the read itself. An empty
  // sound reply uses up five queries and is then taken as on.
  void readEmptySoundCountsAsOnAfterFiveQueries() {
    Fixture f;
    f.instrument.values["SYST:BUZZ:PSOUND"] = "";
    UtilitySettings values;
    values.passSoundOn = false;
    QCOMPARE(ReadUtilitySettings(f.channel, values).status, UtilityReadStatus::Complete);
    QCOMPARE(f.line.written.count("SYST:BUZZ:PSOUND?"), 5);
    QVERIFY(values.passSoundOn);
  }

  // The query count tells two kinds of bad reply apart. Text that is not acceptable, such as
  // "abc", is asked for five times; text that is acceptable but has no usable value, such as "9"
  // or "1.2.3 S", ends the read after one query. Queries for earlier values are added: brightness
  // is second, so 1 + 5, and pass time is fifth, so 4 + 1.
  void readUnusableReplyStopsAndKeepsTheRest_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<UtilityValue>("value");
    QTest::addColumn<int>("queriesMade");
    QTest::newRow("contrast no number") << QByteArray("SYST:LCD:CONT") << QByteArray("abc")
                                        << UtilityValue::Contrast << 5;
    QTest::newRow("contrast beyond the list") << QByteArray("SYST:LCD:CONT") << QByteArray("9")
                                              << UtilityValue::Contrast << 1;
    QTest::newRow("brightness silent") << QByteArray("SYST:LCD:BRIG") << QByteArray()
                                       << UtilityValue::Brightness << 1 + 5;
    QTest::newRow("pass time two points") << QByteArray("SYST:BUZZ:PTIM") << QByteArray("1.2.3 S")
                                          << UtilityValue::PassTime << 4 + 1;
  }
  void readUnusableReplyStopsAndKeepsTheRest() {
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, reply);
    QFETCH(UtilityValue, value);
    QFETCH(int, queriesMade);
    Fixture f;
    f.instrument.values = {{"SYST:LCD:CONT", "2"},       {"SYST:LCD:BRIG", "1"},
                           {"SYST:BUZZ:PSOUND", "OFF"},  {"SYST:BUZZ:FSOUND", "OFF"},
                           {"SYST:BUZZ:PTIM", "003.0 S"}, {"SYST:BUZZ:FTIM", "004.0 S"}};
    f.instrument.values[header] = reply;
    UtilitySettings values;  // the defaults stand for what the overlay showed
    const UtilityReadResult result = ReadUtilitySettings(f.channel, values);
    QCOMPARE(result.status, UtilityReadStatus::ReplyUnusable);
    QCOMPARE(result.value, value);
    QCOMPARE(result.reply, reply);
    QCOMPARE(f.line.written.size(), queriesMade);
    // Values read before the stop are kept, so contrast is 2 unless contrast itself failed. The
    // fail time is asked last and is not reached in these rows, so its default 0.5 stays although
    // the fake holds 4.0.
    QCOMPARE(values.contrast, value == UtilityValue::Contrast ? 5 : 2);
    QCOMPARE(values.failTime, 0.5);
  }

  // A bad sound reply does not end the read. PSOUND? is asked five times between the two levels
  // and the three later values, which makes 2 + 5 + 3 queries; the status is still Complete, and
  // the skipped list records the reply while the old setting stays.
  void readUnusableSoundIsSkippedAndTheTimesStillRead() {
    Fixture f;
    f.instrument.values = {{"SYST:LCD:CONT", "2"},       {"SYST:LCD:BRIG", "1"},
                           {"SYST:BUZZ:PSOUND", "#$"},   {"SYST:BUZZ:FSOUND", "OFF"},
                           {"SYST:BUZZ:PTIM", "003.0 S"}, {"SYST:BUZZ:FTIM", "004.0 S"}};
    UtilitySettings values;
    values.passSoundOn = false;  // what the overlay showed
    const UtilityReadResult result = ReadUtilitySettings(f.channel, values);
    QCOMPARE(result.status, UtilityReadStatus::Complete);
    QCOMPARE(result.skipped.size(), 1u);
    QCOMPARE(result.skipped.front().value, UtilityValue::PassSound);
    QCOMPARE(result.skipped.front().reply, QByteArray("#$"));
    QCOMPARE(f.line.written.size(), 2 + 5 + 3);
    QVERIFY(!values.passSoundOn);
    QVERIFY(!values.failSoundOn);
    QCOMPARE(values.passTime, 3.0);
    QCOMPARE(values.failTime, 4.0);
  }

  // Six values are due, yet the closed port must give one warning and one offline call, so the
  // read has to stop at its first query.
  void readOnClosedPortReportsOnce() {
    Fixture f;
    f.line.open = false;
    UtilitySettings values;
    QCOMPARE(ReadUtilitySettings(f.channel, values).status, UtilityReadStatus::LineClosed);
    QCOMPARE(f.dialogs.Warnings(), QStringList{QStringLiteral("'''' ComPort Off_Line !")});
    QCOMPARE(f.offlineCalls, 1);
  }
};

QVT_REGISTER_TEST(TestUtilityExchange);
#include "TestUtilityExchange.moc"
