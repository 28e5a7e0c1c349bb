/*
 * Checks the rules behind the utility settings directly, with no line or instrument: typed buzzer
 * times become a verdict, settings become a list of exchanges, and replies become values or an
 * error message. Most tests are tables, where a _data slot supplies rows to the slot of the same
 * name. For replies, two questions are kept apart: whether the text is acceptable, and whether a
 * value can be taken from it.
 */
#include "link/UtilitySettings.h"
#include "support/MultiTestMain.h"

#include <QTest>

using namespace qvt;

// Needed so that the verdict can be a column type of the table below; Qt Test moves column values
// through the meta-type system.
Q_DECLARE_METATYPE(qvt::BuzzTimeVerdict)

namespace {
// Flattens each exchange to "set;:query -> expected reply", so that one list comparison covers the
// order, the number and the content of the exchanges.
QByteArrayList SetLines(const std::vector<UtilityExchange>& exchanges) {
  QByteArrayList lines;
  for (const UtilityExchange& e : exchanges) lines << e.setCommand + ";:" + e.query + " -> " + e.expected;
  return lines;
}
}  // namespace

class TestUtilityRules : public QObject {
  Q_OBJECT
 private slots:
  // The range is 0.5 to 999.9 seconds. Zero or an empty entry is replaced by 0.5, but 0.4 is
  // refused and not raised.
  void buzzTimeCheck_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("commaLocale");
    QTest::addColumn<BuzzTimeVerdict>("verdict");
    QTest::addColumn<double>("seconds");
    const auto ok = BuzzTimeVerdict::Accepted;
    const auto zero = BuzzTimeVerdict::ZeroReplaced;
    const auto bad = BuzzTimeVerdict::OutOfRange;
    QTest::newRow("0 becomes 0.5") << "0" << false << zero << 0.5;
    QTest::newRow("0.0 becomes 0.5") << "0.0" << false << zero << 0.5;
    QTest::newRow("empty counts as 0") << "" << false << zero << 0.5;
    QTest::newRow("0.4 below range") << "0.4" << false << bad << 0.0;
    QTest::newRow("0.5 lowest") << "0.5" << false << ok << 0.5;
    QTest::newRow("999.9 highest") << "999.9" << false << ok << 999.9;
    // At one decimal 999.95 would become 1000.0, which no longer fits the range, so it has to be
    // refused and not shown as 999.9.
    QTest::newRow("999.95 above range") << "999.95" << false << bad << 0.0;
    QTest::newRow("1000 above range") << "1000" << false << bad << 0.0;
    // The accepted number is already rounded to the one decimal the entry shows: 12.34 yields
    // 12.3.
    QTest::newRow("more decimals than shown") << "12.34" << false << ok << 12.3;
    QTest::newRow("1,5 on a decimal-comma locale") << "1,5" << true << ok << 1.5;
    // The same text passes in the row above. Whether a comma is a decimal point depends on the
    // flag alone, and without it the text is no number and shares the verdict OutOfRange.
    QTest::newRow("1,5 elsewhere is no number") << "1,5" << false << bad << 0.0;
    QTest::newRow("lone point") << "." << false << bad << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << bad << 0.0;
    // NaN compares false with both bounds, so a plain "below or above the range" test would let it
    // through. This row holds the check to refusing it.
    QTest::newRow("nan is no time") << "nan" << false << bad << 0.0;
    QTest::newRow("negative") << "-1" << false << bad << 0.0;
  }
  void buzzTimeCheck() {
    QFETCH(QString, text);
    QFETCH(bool, commaLocale);
    QFETCH(BuzzTimeVerdict, verdict);
    QFETCH(double, seconds);
    const BuzzTimeCheck check = CheckBuzzTime(text, commaLocale);
    QCOMPARE(check.verdict, verdict);
    // Rows that are out of range carry 0.0 as a filler; seconds has a meaning only with the other
    // two verdicts.
    if (verdict != BuzzTimeVerdict::OutOfRange) QCOMPARE(check.seconds, seconds);
  }

  // One time has three texts: the command argument without needless decimals (12), the expected
  // reply padded to three digits with a unit (012.0 S), and the entry text with one decimal
  // (12.0). Mixing up the first two would make correct replies look wrong.
  void buzzTimeTexts_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("entry");
    QTest::newRow("0.5") << 0.5 << QByteArray("0.5") << QByteArray("000.5 S") << "0.5";
    QTest::newRow("12") << 12.0 << QByteArray("12") << QByteArray("012.0 S") << "12.0";
    QTest::newRow("999.9") << 999.9 << QByteArray("999.9") << QByteArray("999.9 S") << "999.9";
    QTest::newRow("1.5") << 1.5 << QByteArray("1.5") << QByteArray("001.5 S") << "1.5";
    QTest::newRow("100") << 100.0 << QByteArray("100") << QByteArray("100.0 S") << "100.0";
    // Halves must round away from zero as seen in decimal. 2.25 is an exact tie, which rounding to
    // even would turn into 2.2, and 1.15 is stored slightly below its decimal value, so plain
    // formatting of the double would give 1.1 where 1.2 is expected.
    QTest::newRow("half 2.25") << 2.25 << QByteArray("2.3") << QByteArray("002.3 S") << "2.3";
    QTest::newRow("half 10.05") << 10.05 << QByteArray("10.1") << QByteArray("010.1 S") << "10.1";
    QTest::newRow("half 1.15") << 1.15 << QByteArray("1.2") << QByteArray("001.2 S") << "1.2";
  }
  void buzzTimeTexts() {
    QFETCH(double, seconds);
    QFETCH(QByteArray, argument);
    QFETCH(QByteArray, reply);
    QFETCH(QString, entry);
    QCOMPARE(BuzzTimeArgument(seconds), argument);
    QCOMPARE(BuzzTimeReply(seconds), reply);
    QCOMPARE(BuzzTimeEntryText(seconds), entry);
  }

  // A sound's time follows directly after the sound, and pass comes before fail. The sounds are
  // not set here, so the two ON lines also pin down their defaults.
  void exchangesInInstrumentOrder() {
    UtilitySettings values;
    values.contrast = 5;
    values.brightness = 2;
    values.passTime = 12;
    values.failTime = 999.9;
    QCOMPARE(SetLines(UtilityExchanges(values)),
             (QByteArrayList{"SYST:LCD:CONT 5;:SYST:LCD:CONT? -> 5",
                             "SYST:LCD:BRIG 2;:SYST:LCD:BRIG? -> 2",
                             "SYST:BUZZ:PSOUND ON;:SYST:BUZZ:PSOUND? -> ON",
                             "SYST:BUZZ:PTIM 12;:SYST:BUZZ:PTIM? -> 012.0 S",
                             "SYST:BUZZ:FSOUND ON;:SYST:BUZZ:FSOUND? -> ON",
                             "SYST:BUZZ:FTIM 999.9;:SYST:BUZZ:FTIM? -> 999.9 S"}));
  }

  // Switching a sound off drops the exchange for its time, which leaves four exchanges out of six.
  // The times in values are ignored in that case.
  void soundOffSendsNoTime() {
    UtilitySettings values;
    values.passSoundOn = false;
    values.failSoundOn = false;
    QCOMPARE(SetLines(UtilityExchanges(values)),
             (QByteArrayList{"SYST:LCD:CONT 5;:SYST:LCD:CONT? -> 5",
                             "SYST:LCD:BRIG 2;:SYST:LCD:BRIG? -> 2",
                             "SYST:BUZZ:PSOUND OFF;:SYST:BUZZ:PSOUND? -> OFF",
                             "SYST:BUZZ:FSOUND OFF;:SYST:BUZZ:FSOUND? -> OFF"}));
  }

  // The acceptable column tells whether the query can stop repeating, the level column whether the
  // reply names a level. "9" is acceptable but lies beyond 8 levels, and "3" beyond 2. A reply of
  // 0 counts as level 1, which leaves 0 free to mean unusable in this table.
  void levelReply_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("acceptable");
    QTest::addColumn<int>("level");  // 0: unusable
    QTest::newRow("5") << QByteArray("5") << 8 << true << 5;
    QTest::newRow("leading zero") << QByteArray("08") << 8 << true << 8;
    QTest::newRow("0 is the lowest") << QByteArray("0") << 8 << true << 1;
    QTest::newRow("9 has no item") << QByteArray("9") << 8 << true << 0;
    QTest::newRow("3 has no brightness") << QByteArray("3") << 2 << true << 0;
    QTest::newRow("point") << QByteArray("5.0") << 8 << true << 0;
    // Digits alone make a reply acceptable, so the conversion itself has to catch a number too
    // large for an int.
    QTest::newRow("overflow") << QByteArray("99999999999999") << 8 << true << 0;
    QTest::newRow("empty") << QByteArray() << 8 << false << 0;
    QTest::newRow("letters") << QByteArray("abc") << 8 << false << 0;
    // A leftover line end marks two replies run together; reading just the first digit would hide
    // that.
    QTest::newRow("line end left in") << QByteArray("5\r\n5") << 8 << false << 0;
  }
  void levelReply() {
    QFETCH(QByteArray, reply);
    QFETCH(int, levels);
    QFETCH(bool, acceptable);
    QFETCH(int, level);
    QCOMPARE(IsLevelReplyAcceptable(reply), acceptable);
    QCOMPARE(ParseLevelReply(reply, levels).value_or(0), level);
  }

  // An empty reply is not acceptable, so it gets repeated, yet it parses as on once the repeats
  // are used up. Blanks are not trimmed: " ON" fails both tests.
  void soundReply_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("acceptable");
    QTest::addColumn<int>("on");  // -1: unusable
    QTest::newRow("ON") << QByteArray("ON") << true << 1;
    QTest::newRow("off is upper-cased") << QByteArray("off") << true << 0;
    QTest::newRow("empty counts as on") << QByteArray() << false << 1;
    QTest::newRow("garbage") << QByteArray("O#") << false << -1;
    QTest::newRow("padded") << QByteArray(" ON") << false << -1;
  }
  void soundReply() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, acceptable);
    QFETCH(int, on);
    QCOMPARE(IsSoundReplyAcceptable(reply), acceptable);
    const std::optional<bool> parsed = ParseSoundReply(reply);
    // Turns the optional into 1, 0 or -1, so that "off" and "no value" remain different results.
    QCOMPARE(parsed ? int(*parsed) : -1, on);
  }

  // The unit may be missing. "1.2.3 S" and "99999 S" pass the first test and fail the second, so
  // they are not asked for again but still give no time.
  void timeReply_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("acceptable");
    QTest::addColumn<double>("seconds");  // -1: unusable
    QTest::newRow("000.5 S") << QByteArray("000.5 S") << true << 0.5;
    QTest::newRow("999.9 S") << QByteArray("999.9 S") << true << 999.9;
    QTest::newRow("without unit") << QByteArray("012.0") << true << 12.0;
    // A reply of zero is read as 0.0. The replacement by 0.5 belongs to the check of typed entries
    // and does not happen here, which is also why -1 and not 0 stands for unusable.
    QTest::newRow("000.0 S") << QByteArray("000.0 S") << true << 0.0;
    QTest::newRow("two points") << QByteArray("1.2.3 S") << true << -1.0;
    QTest::newRow("too large") << QByteArray("99999 S") << true << -1.0;
    QTest::newRow("letters") << QByteArray("abc") << false << -1.0;
    QTest::newRow("empty") << QByteArray() << false << -1.0;
  }
  void timeReply() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, acceptable);
    QFETCH(double, seconds);
    QCOMPARE(IsTimeReplyAcceptable(reply), acceptable);
    QCOMPARE(ParseTimeReply(reply).value_or(-1.0), seconds);
  }

  // Control characters are written as escapes, so the user sees \r and \x01 in place of an
  // invisible character or a broken line. An empty reply gets a sentence of its own.
  void unusableReplyMessageShowsWhatCame() {
    QCOMPARE(UnusableReplyMessage(UtilityValue::Contrast, "a\r\x01"),
             QStringLiteral(" ''LCD Contrast'' : the instrument's reply \"a\\r\\x01\" to "
                            "SYST:LCD:CONT? is not usable ! "));
    QCOMPARE(UnusableReplyMessage(UtilityValue::FailTime, {}),
             QStringLiteral(" ''Fail Sound Time'' : the instrument gave no reply to "
                            "SYST:BUZZ:FTIM? ! "));
    // A long reply has to be shortened: 5000 characters still give a message of fewer than 200.
    QVERIFY(UnusableReplyMessage(UtilityValue::PassSound, QByteArray(5000, 'x')).size() < 200);
  }
};

QVT_REGISTER_TEST(TestUtilityRules);
#include "TestUtilityRules.moc"
