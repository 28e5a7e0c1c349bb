/*
 * Checks how ParseMeasurement turns one comma-separated instrument reply into the cell texts and
 * typed readings of a result row. Reply builds the input, the data functions pair it with the
 * row's function, the model and the decimals for current, and the test functions parse it and
 * compare. The first test covers the texts and where a rejection stops, the second the values
 * behind accepted texts, and the last changes single characters and checks only general rules.
 */
#include "run/MeasurementReply.h"
#include "support/MultiTestMain.h"

using namespace qvt;

namespace {

// The five fields of a reply as the instrument lays them out, with its CR LF.
QByteArray Reply(const char* function, const char* verdict, const char* first,
                 const char* second, const char* time) {
  // Padding is up to the caller: fields of 3, 4, 8, 9 and 8 characters, 4 commas and CR LF make
  // 38. The first operand must be a QByteArray, because adding a char to a const char* would only
  // move the pointer.
  return QByteArray(function) + ',' + verdict + ',' + first + ',' + second + ',' + time + "\r\n";
}

// Marks a cell that was not written. An empty QByteArray could not do this, since a blank verdict
// field gives a written but empty verdict.
const QByteArray kNone = "<none>";

QByteArray Shown(const std::optional<QByteArray>& text) { return text ? *text : kNone; }

}  // namespace

// Qt Test finds the private slots by name and fills the table of a test from the slot with the
// same name plus _data. Q_OBJECT in a .cpp file also needs the .moc include at the end.
class TestMeasurementReply : public QObject {
  Q_OBJECT
 private slots:
  void parse_data() {
    // Rows must stream their values in this column order and with these types. A bare literal
    // would be stored as a QString, so the texts are wrapped in QByteArray.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("rowFunction");
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<int>("currentDecimals");
    QTest::addColumn<bool>("rejected");
    QTest::addColumn<QByteArray>("verdict");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QByteArray>("time");

    // Function and verdict.
    QTest::newRow("ACW pass, Hi_Set up to 1.1") << Reply("ACW", "PASS", "1.500kV ", "0.123mA  ", "T=001.0S")
        << QByteArray("ACW") << QByteArray("QVT-4104") << 3 << false
        << QByteArray("PASS") << QByteArray("1.500 kV") << QByteArray("0.123 mA") << QByteArray("1.0 S");
    // The reading of the row above with 2 decimals: 0.123 becomes 0.12, and 0.1 with 1 decimal in
    // the next row. The voltage keeps its three decimals.
    QTest::newRow("ACW current, Hi_Set 5") << Reply("ACW", "PASS", "1.500kV ", "0.123mA  ", "T=001.0S")
        << QByteArray("ACW") << QByteArray("QVT-4104") << 2 << false
        << QByteArray("PASS") << QByteArray("1.500 kV") << QByteArray("0.12 mA") << QByteArray("1.0 S");
    QTest::newRow("ACW current, Hi_Set 20") << Reply("ACW", "PASS", "1.500kV ", "0.123mA  ", "T=001.0S")
        << QByteArray("ACW") << QByteArray("QVT-4104") << 1 << false
        << QByteArray("PASS") << QByteArray("1.500 kV") << QByteArray("0.1 mA") << QByteArray("1.0 S");
    QTest::newRow("DCW fail, lower-case words") << Reply("dcw", "fail", "0.500kV ", "02.50mA  ", "T=012.5S")
        << QByteArray("DCW") << QByteArray("QVT-4202B") << 2 << false
        << QByteArray("FAIL") << QByteArray("0.500 kV") << QByteArray("2.50 mA") << QByteArray("12.5 S");
    // The blanks around the code are dropped before it goes into the brackets. A field of blanks
    // only, as in the next row, is not a code.
    QTest::newRow("code becomes FAIL(code)") << Reply("ACW", " HI ", "1.500kV ", "0.123mA  ", "T=001.0S")
        << QByteArray("ACW") << QByteArray("QVT-4104") << 3 << false
        << QByteArray("FAIL(HI)") << QByteArray("1.500 kV") << QByteArray("0.123 mA") << QByteArray("1.0 S");
    QTest::newRow("empty verdict stays empty") << Reply("ACW", "    ", "1.500kV ", "0.123mA  ", "T=001.0S")
        << QByteArray("ACW") << QByteArray("QVT-4104") << 3 << false
        << QByteArray("") << QByteArray("1.500 kV") << QByteArray("0.123 mA") << QByteArray("1.0 S");
    // currentDecimals has no effect here: it is 3, yet 025.0 becomes 25.00.
    QTest::newRow("GB: two and one decimals") << Reply("GB ", "PASS", "025.0A  ", "100.0mOhm", "T=001.0S")
        << QByteArray("GB") << QByteArray("QVT-4104") << 3 << false
        << QByteArray("PASS") << QByteArray("25.00 A") << QByteArray("100.0 mOhm") << QByteArray("1.0 S");

    // IR readings: "G" at position 6, the 50 W and the 100 W layouts.
    QTest::newRow("IR G on QVT-4203, as received") << Reply(" IR", "PASS", "0.500kV ", "01.23GOhm", "T=001.0S")
        << QByteArray("IR") << QByteArray("QVT-4203") << 3 << false
        << QByteArray("PASS") << QByteArray("0.500 kV") << QByteArray("01.23 GOhm") << QByteArray("1.0 S");
    QTest::newRow("IR over range on QVT-4203") << Reply(" IR", "PASS", "0.500kV ", ">50.0GOhm", "T=001.0S")
        << QByteArray("IR") << QByteArray("QVT-4203") << 3 << false
        << QByteArray("PASS") << QByteArray("0.500 kV") << QByteArray(">50.0 GOhm") << QByteArray("1.0 S");
    // The leading blank is dropped, but the zeros of 01.23 above and 0512 below stay: IR digits
    // are not reformatted as currents are.
    QTest::newRow("IR G on QVT-4104 too") << Reply(" IR", "PASS", "0.500kV ", " 1.23GOhm", "T=001.0S")
        << QByteArray("IR") << QByteArray("QVT-4104") << 3 << false
        << QByteArray("PASS") << QByteArray("0.500 kV") << QByteArray("1.23 GOhm") << QByteArray("1.0 S");
    // Here M is the fifth character, with a blank before Ohm; in the QVT-4204 row it is the sixth,
    // after a leading blank. Both must come out as 0512 MOhm.
    QTest::newRow("IR without G on QVT-4104") << Reply(" IR", "FAIL", "0.500kV ", "0512M Ohm", "T=001.0S")
        << QByteArray("IR") << QByteArray("QVT-4104") << 3 << false
        << QByteArray("FAIL") << QByteArray("0.500 kV") << QByteArray("0512 MOhm") << QByteArray("1.0 S");
    QTest::newRow("IR without G on QVT-4204") << Reply(" IR", "PASS", "0.500kV ", " 0512MOhm", "T=001.0S")
        << QByteArray("IR") << QByteArray("QVT-4204") << 3 << false
        << QByteArray("PASS") << QByteArray("0.500 kV") << QByteArray("0512 MOhm") << QByteArray("1.0 S");
    // Unlike >50.0GOhm above, this is rejected. The verdict and voltage come before the bad field,
    // so they stay written.
    QTest::newRow("over range without G is no number") << Reply(" IR", "FAIL", "0.500kV ", ">999M Ohm", "T=001.0S")
        << QByteArray("IR") << QByteArray("QVT-4104") << 3 << true
        << QByteArray("FAIL") << QByteArray("0.500 kV") << kNone << kNone;

    // Rejections: nothing after the bad field is written.
    QTest::newRow("other function: row unchanged") << Reply("DCW", "PASS", "1.500kV ", "0.123mA  ", "T=001.0S")
        << QByteArray("ACW") << QByteArray("QVT-4104") << 3 << true << kNone << kNone << kNone << kNone;
    // The function matches, so the verdict is written before the sign stops the parse. In the row
    // above the function check fails first and not even the verdict appears.
    QTest::newRow("sign in first value") << Reply("ACW", "PASS", "-1.50kV ", "0.123mA  ", "T=001.0S")
        << QByteArray("ACW") << QByteArray("QVT-4104") << 3 << true << QByteArray("PASS") << kNone << kNone << kNone;
    QTest::newRow("blank in second value") << Reply("ACW", "FAIL", "1.500kV ", "0. 23mA  ", "T=001.0S")
        << QByteArray("ACW") << QByteArray("QVT-4104") << 3 << true
        << QByteArray("FAIL") << QByteArray("1.500 kV") << kNone << kNone;
    QTest::newRow("letters in the time") << Reply("ACW", "PASS", "1.500kV ", "0.123mA  ", "T=0x1.0S")
        << QByteArray("ACW") << QByteArray("QVT-4104") << 3 << true
        << QByteArray("PASS") << QByteArray("1.500 kV") << QByteArray("0.123 mA") << kNone;
    // A check of the characters alone would let 1.5.0 through, so the conversion to a number has
    // to fail as well.
    QTest::newRow("digits and points but no number") << Reply("ACW", "PASS", "1.5.0kV ", "0.123mA  ", "T=001.0S")
        << QByteArray("ACW") << QByteArray("QVT-4104") << 3 << true << QByteArray("PASS") << kNone << kNone << kNone;

    // Fields after the fifth are ignored; a reply with fewer fields writes what it has.
    QTest::newRow("sixth field ignored") << QByteArray("ACW,PASS,1.500kV,0.123mA,T=001.0S ,xx\r\n")
        << QByteArray("ACW") << QByteArray("QVT-4104") << 3 << false
        << QByteArray("PASS") << QByteArray("1.500 kV") << QByteArray("0.123 mA") << QByteArray("1.0 S");
  }

  void parse() {
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, rowFunction);
    QFETCH(QByteArray, model);
    QFETCH(int, currentDecimals);
    QFETCH(bool, rejected);
    QFETCH(QByteArray, verdict);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QByteArray, time);
    // The row with the sixth field is 39 characters long and is exempt by its name, so renaming it
    // would bring this check back.
    if (!QByteArray(QTest::currentDataTag()).startsWith("sixth"))
      QCOMPARE(reply.size(), qsizetype(kMeasurementReplyLength));

    const MeasurementCells cells = ParseMeasurement(reply, rowFunction, model, currentDecimals);
    QCOMPARE(cells.rejected, rejected);
    QCOMPARE(Shown(cells.verdict), verdict);
    QCOMPARE(Shown(cells.measured[0]), first);
    QCOMPARE(Shown(cells.measured[1]), second);
    QCOMPARE(Shown(cells.measured[2]), time);
  }

  // Beside each text the reply gives its value: the number the text shows,
  // its unit in the one spelling and what it measures.
  void valuesBesideTheTexts_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("rowFunction");
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<int>("currentDecimals");
    // The value is the parsed number and the last part its digits as shown: 0512 gives 512 and
    // 0512, 45.0 gives 45 and 45.0.
    QTest::addColumn<QString>("second");  // value|unit|quantity|number of column 17
    QTest::addColumn<RowVerdict>("verdict");
    // The bare code, such as HI, without the FAIL() that the verdict text puts around it.
    QTest::addColumn<QString>("code");
    QTest::newRow("ACW current rounded as shown") << Reply("ACW", "PASS", "1.500kV ", "0.123mA  ", "T=001.0S")
        << QByteArray("ACW") << QByteArray("QVT-4104") << 2 << "0.12|mA|current|0.12" << RowVerdict::Pass << "";
    QTest::newRow("IR 50 W") << Reply(" IR", "FAIL", "0.500kV ", "0512M Ohm", "T=001.0S")
        << QByteArray("IR") << QByteArray("QVT-4104") << 3 << "512|MOhm|resistance|0512" << RowVerdict::Fail << "";
    // An over-range reading is accepted but has no value, so it cannot be taken for a measured 50.
    QTest::newRow("IR over range: no number") << Reply(" IR", "PASS", "0.500kV ", ">50.0GOhm", "T=001.0S")
        << QByteArray("IR") << QByteArray("QVT-4203") << 3 << "none|GOhm|resistance|>50.0" << RowVerdict::Pass << "";
    QTest::newRow("GB") << Reply("GB ", " HI ", "025.0A  ", "045.0mOhm", "T=001.0S")
        << QByteArray("GB") << QByteArray("QVT-4104") << 3 << "45|mOhm|resistance|45.0" << RowVerdict::Fail << "HI";
    QTest::newRow("empty verdict") << Reply("ACW", "    ", "1.500kV ", "0.123mA  ", "T=001.0S")
        << QByteArray("ACW") << QByteArray("QVT-4104") << 3 << "0.123|mA|current|0.123" << RowVerdict::None << "";
  }
  void valuesBesideTheTexts() {
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, rowFunction);
    QFETCH(QByteArray, model);
    QFETCH(int, currentDecimals);
    QFETCH(QString, second);
    QFETCH(RowVerdict, verdict);
    QFETCH(QString, code);
    const MeasurementCells cells = ParseMeasurement(reply, rowFunction, model, currentDecimals);
    QVERIFY(!cells.rejected);
    // The extra parentheses keep the comma inside the braces from splitting the macro arguments.
    QCOMPARE(cells.outcome, (RowOutcome{verdict, code}));
    for (std::size_t i = 0; i < cells.readings.size(); ++i) {
      // QVERIFY leaves the function on failure, so the readings are dereferenced only after this
      // check.
      QVERIFY(cells.readings[i]);
      QCOMPARE(cells.readings[i]->text.toLatin1(), *cells.measured[i]);
    }
    const Reading& r = *cells.readings[1];
    QCOMPARE(QStringList({r.value ? QString::number(*r.value) : QStringLiteral("none"), r.unit,
                          QuantityName(r.quantity), r.number}).join(u'|'),
             second);
    QCOMPARE(cells.readings[0]->quantity, rowFunction == "GB" ? Quantity::Current : Quantity::Voltage);
    // A constant rather than a column, because every row of this table sends T=001.0S. A row with
    // another time would fail here.
    QCOMPARE(*cells.readings[2]->value, 1.0);
    QCOMPARE(cells.readings[2]->quantity, Quantity::Time);
  }

  // Any one character of a reply replaced: never a crash, and the promises
  // the run control relies on still hold.
  void everySingleCharacterChangeIsHandled() {
    const QByteArray replies[] = {Reply("ACW", "PASS", "1.500kV ", "0.123mA  ", "T=001.0S"),
                                  Reply(" IR", "PASS", "0.500kV ", ">50.0GOhm", "T=001.0S")};
    const QByteArray rowFunctions[] = {"ACW", "IR"};
    // A comma splits a field in two, and another character put over a comma joins two fields. With
    // 2 replies of 38 characters and 12 replacements this makes 912 parses.
    const char replacements[] = {' ', ',', '>', 'G', '.', '\n', '\r', '\0', '\xff', 'x', '9', '-'};
    for (int r = 0; r < 2; ++r) {
      for (qsizetype at = 0; at < replies[r].size(); ++at) {
        for (char c : replacements) {
          QByteArray reply = replies[r];
          reply[at] = c;
          const MeasurementCells cells = ParseMeasurement(reply, rowFunctions[r], "QVT-4203", 3);
          // These two rules follow from the order of writing: verdict, first value, second value,
          // time. Without a verdict the parse stopped before the values, and a rejected reply
          // stopped at the time at the latest.
          if (!cells.verdict) QVERIFY(!cells.measured[0] && !cells.measured[1] && !cells.measured[2]);
          if (cells.rejected) QVERIFY(!cells.measured[2]);
          // The blank stands between number and unit, as in 1.500 kV, so a written text without
          // one is malformed.
          for (const auto& text : cells.measured)
            if (text) QVERIFY2(text->contains(' '), text->constData());
        }
      }
    }
  }
};

QVT_REGISTER_TEST(TestMeasurementReply);

#include "TestMeasurementReply.moc"
