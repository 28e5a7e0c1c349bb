/*
 * Checks the text helpers for cutting, trimming, recognising, parsing and formatting numbers as
 * text. Most checks are table driven: a `_data` slot fills named rows, and Qt Test runs the slot
 * of the same name once for each row. The expected values fix the edge cases callers can rely on,
 * such as positions that start at one, empty input, and halves that round away from zero. The
 * slots share no data, but the last one changes the process-wide default locale while it runs.
 */
#include "common/TextUtils.h"

#include <QTest>

using namespace qvt;

class TestTextUtils : public QObject {
  Q_OBJECT
 private slots:
  void substring_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("expected");
    // Positions start at one: start 2 with count 3 takes the letters B, C and D.
    QTest::newRow("middle") << QByteArray("ABCDE") << 2 << 3 << QByteArray("BCD");
    // The start is raised to 1 and the count stays 2, so the result is AB; the count is not
    // shortened by the positions before the text.
    QTest::newRow("start below one counts as one") << QByteArray("ABCDE") << -4 << 2 << QByteArray("AB");
    QTest::newRow("beyond end") << QByteArray("ABC") << 4 << 1 << QByteArray();
    QTest::newRow("count zero") << QByteArray("ABC") << 1 << 0 << QByteArray();
    QTest::newRow("never runs past end") << QByteArray("ABC") << 2 << 99 << QByteArray("BC");
  }
  void substring() {
    QFETCH(QByteArray, text);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(QByteArray, expected);
    QCOMPARE(Substring(text, start, count), expected);
  }

  void lastTwoChars() {
    QCOMPARE(LastTwoChars("OK\r\n"), QByteArray("\r\n"));
    QCOMPARE(LastTwoChars("X"), QByteArray("X"));
    QCOMPARE(LastTwoChars(""), QByteArray());
  }

  void trimDropsBlanksAndControls() {
    QCOMPARE(TrimText(QByteArray("\t  ACW \r\n")), QByteArray("ACW"));
    // Only the ends are trimmed; the blank between x and y stays.
    QCOMPARE(TrimText(QStringLiteral("\x01 x y \x1f")), QStringLiteral("x y"));
    QCOMPARE(TrimText(QByteArray("   ")), QByteArray());
  }

  void isNumericText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("numeric");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("firmware number") << QStringLiteral("3.02") << true;
    // The test is for digits and points, not for a valid number; ParseDecimal refuses this same
    // text further down.
    QTest::newRow("several points still count") << QStringLiteral("1.2.3") << true;
    QTest::newRow("leading letter") << QStringLiteral("V3.0") << false;
    QTest::newRow("sign") << QStringLiteral("-1") << false;
    QTest::newRow("blank") << QStringLiteral("1 ") << false;
  }
  void isNumericText() {
    QFETCH(QString, text);
    QFETCH(bool, numeric);
    QCOMPARE(IsNumericText(text), numeric);
    // The QString and QByteArray overloads must agree on each row.
    QCOMPARE(IsNumericText(text.toLatin1()), numeric);
  }

  void normalizeNumberText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("comma");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty becomes zero") << QString() << false << QStringLiteral("0");
    QTest::newRow("empty becomes zero on comma locale") << QString() << true << QStringLiteral("0");
    QTest::newRow("comma locale converts and trims") << QStringLiteral(" 1,5\t") << true << QStringLiteral("1.5");
    // Without the comma flag the text comes back untouched, outer blank included.
    QTest::newRow("point locale leaves it") << QStringLiteral(" 1,5") << false << QStringLiteral(" 1,5");
  }
  void normalizeNumberText() {
    QFETCH(QString, text);
    QFETCH(bool, comma);
    QFETCH(QString, expected);
    QCOMPARE(NormalizeNumberText(text, comma), expected);
  }

  void fixedTextRoundsHalvesAwayFromZero_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.25") << 0.25 << 1 << "0.3";
    QTest::newRow("0.125") << 0.125 << 2 << "0.13";
    QTest::newRow("2.25") << 2.25 << 1 << "2.3";
    QTest::newRow("10.5") << 10.5 << 0 << "11";
    // The nearest double to 0.15 lies slightly below it, so rounding the stored value would give
    // 0.1. The expected 0.2 follows the decimal digits as written.
    QTest::newRow("0.15 as typed, not as stored") << 0.15 << 1 << "0.2";
    QTest::newRow("2.675") << 2.675 << 2 << "2.68";
    QTest::newRow("1.005") << 1.005 << 2 << "1.01";
    QTest::newRow("below the half") << 2.2499 << 1 << "2.2";
    QTest::newRow("negative half") << -0.25 << 1 << "-0.3";
    // The carry runs through both nines and adds a digit before the point: 9.995 becomes 10.00.
    QTest::newRow("carry into a new digit") << 9.995 << 2 << "10.00";
    QTest::newRow("carry 99.95") << 99.95 << 1 << "100.0";
    QTest::newRow("padding") << 1.5 << 3 << "1.500";
    QTest::newRow("small to zero") << 0.0004 << 3 << "0.000";
    QTest::newRow("small half") << 0.0005 << 3 << "0.001";
    QTest::newRow("tiny") << 1e-12 << 2 << "0.00";
    QTest::newRow("zero") << 0.0 << 2 << "0.00";
    QTest::newRow("large") << 123456789.0 << 1 << "123456789.0";
    QTest::newRow("1e20") << 1e20 << 0 << "100000000000000000000";
  }
  void fixedTextRoundsHalvesAwayFromZero() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QTEST(FormatFixed(value, decimals), "text");
  }

  void conversionsUsePointWhateverTheLocale() {
    // German writes the decimal point as a comma, so a helper that followed the default locale
    // would fail the checks below.
    QLocale::setDefault(QLocale(QLocale::German));
    double value = 0;
    QVERIFY(ParseDecimal(QStringLiteral("1.5"), &value));
    QCOMPARE(value, 1.5);
    QVERIFY(!ParseDecimal(QStringLiteral("1,5"), &value));
    QVERIFY(!ParseDecimal(QStringLiteral("1.2.3"), &value));
    QCOMPARE(FormatFixed(1.5, 3), QStringLiteral("1.500"));
    QLocale::setDefault(QLocale::c());
  }
};

// No application object is created, as these helpers need neither widgets nor an event loop.
QTEST_APPLESS_MAIN(TestTextUtils)
#include "TestTextUtils.moc"
