/*
 * Checks how a measured text becomes a number with a unit and a quantity, and how a whole row of
 * result texts gets its typed values. Table-driven cases go through ReadingFromText and then In,
 * which converts to the unit a limit is given in; UnitSpelling is checked by itself. The last test
 * feeds a row of cells to TypedRowFromCells and looks at the readings and the outcome that come
 * back.
 */
#include "run/Reading.h"
#include "run/RunRecord.h"
#include "support/MultiTestMain.h"

using namespace qvt;

// Lets QTest::addColumn and QFETCH carry the optional through a QVariant.
Q_DECLARE_METATYPE(std::optional<Quantity>)

class TestReadings : public QObject {
  Q_OBJECT
 private slots:
  // Texts as the grid, the step table and older stores hold them, brought to
  // the unit of a step's limit.
  void readingsConvertToTheLimitsUnit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<Quantity>>("quantity");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("expected");  // -1: no value
    QTest::addColumn<QString>("spelled");  // the unit's one spelling, empty: no reading
    // Holds no value, so these rows ask for a reading without naming the quantity.
    const std::optional<Quantity> any;
    QTest::newRow("same") << "0.123 mA" << any << "mA" << 0.123 << "mA";
    // Reading and conversion are separate: the reading keeps its own unit "A", and In("mA") gives
    // 25 * 1000 = 25000.
    QTest::newRow("A to mA") << "25.00 A" << any << "mA" << 25000.0 << "A";
    QTest::newRow("table's KV is kV") << "1.500 KV" << any << "kV" << 1.5 << "kV";
    QTest::newRow("MOhm to G_ohm") << "950 MOhm" << any << "G_ohm" << 0.95 << "MOhm";
    QTest::newRow("50 W unit with a blank") << "950 M Ohm" << any << "M_ohm" << 950.0 << "MOhm";
    QTest::newRow("GOhm to M_ohm") << "2.50 GOhm" << any << "M_ohm" << 2500.0 << "GOhm";
    QTest::newRow("G_ohm") << "2.500 G_ohm" << any << "GOhm" << 2.5 << "GOhm";
    // The case of the prefix decides: "m" is a thousandth and "M" a million, so folding case here
    // would be wrong by a factor of 1e9.
    QTest::newRow("mOhm is not MOhm") << "85.0 mOhm" << any << "m_ohm" << 85.0 << "mOhm";
    QTest::newRow("IR prefix alone") << "0500 M" << std::optional(Quantity::Resistance) << "M_ohm" << 500.0 << "MOhm";
    QTest::newRow("GB prefix alone") << "45.0 m" << std::optional(Quantity::Resistance) << "m_ohm" << 45.0 << "mOhm";
    QTest::newRow("a prefix alone needs its quantity") << "0500 M" << any << "M_ohm" << -1.0 << "";
    QTest::newRow("time") << "1.0 S" << std::optional(Quantity::Time) << "S" << 1.0 << "S";
    // A reading does come back, with its unit, but it has no value to convert. The "--.-- mA" row
    // below differs: that gives no reading at all.
    QTest::newRow("over range has no number") << ">50.0 GOhm" << any << "G_ohm" << -1.0 << "GOhm";
    // In gives no value across quantities, while the reading itself stands. In the next row the
    // caller names the quantity, and the mismatch then leaves no reading.
    QTest::newRow("current is no resistance") << "0.123 mA" << any << "M_ohm" << -1.0 << "mA";
    QTest::newRow("not of the expected quantity") << "0.123 mA" << std::optional(Quantity::Resistance)
                                                   << "mA" << -1.0 << "";
    QTest::newRow("unknown unit") << "1.0 furlong" << any << "mA" << -1.0 << "";
    QTest::newRow("no number") << "--.-- mA" << any << "mA" << -1.0 << "";
    QTest::newRow("empty") << "" << any << "mA" << -1.0 << "";
  }
  void readingsConvertToTheLimitsUnit() {
    QFETCH(QString, text);
    QFETCH(std::optional<Quantity>, quantity);
    QFETCH(QString, unit);
    QFETCH(double, expected);
    QFETCH(QString, spelled);
    const std::optional<Reading> reading = ReadingFromText(text, quantity);
    QCOMPARE(reading ? reading->unit : QString(), spelled);
    const double got = reading ? reading->In(unit).value_or(-1.0) : -1.0;
    // The tolerance is relative above 1 and absolute below: 2.5e-5 for 25000, 1e-9 for 0.95 and
    // for the -1 marker.
    QVERIFY2(qAbs(got - expected) < 1e-9 * qMax(1.0, expected), qPrintable(QString::number(got)));
    if (reading) QCOMPARE(reading->text, text);
  }

  void oneSpellingPerUnit_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("spelled");
    QTest::newRow("KV") << "KV" << "kV";
    QTest::newRow("kV") << "kV" << "kV";
    QTest::newRow("G_ohm") << "G_ohm" << "GOhm";
    QTest::newRow("M_ohm") << "M_ohm" << "MOhm";
    QTest::newRow("m_ohm") << "m_ohm" << "mOhm";
    QTest::newRow("M Ohm") << "M Ohm" << "MOhm";
    QTest::newRow("Hz") << "Hz" << "Hz";
    QTest::newRow("seconds") << "S" << "S";
    QTest::newRow("not a unit stays") << "Off" << "Off";
  }
  void oneSpellingPerUnit() {
    QFETCH(QString, word);
    QFETCH(QString, spelled);
    QCOMPARE(UnitSpelling(word), spelled);
  }

  // An older store's row of texts gets its values once, from its cells.
  void rowOfTextsGetsItsValues() {
    std::array<QString, kResultColumnCount> cells;
    cells[kResultFunction] = QStringLiteral("IR");
    cells[kResultMeasured1] = QStringLiteral("0.500 kV");
    // A bare prefix has no meaning without a quantity, so the rest of the row must settle that
    // this is a resistance.
    cells[kResultMeasured2] = QStringLiteral("0500 M");
    cells[kResultTime] = QStringLiteral("1.0 S");
    cells[kResultVerdict] = QStringLiteral("FAIL(LO)");
    const RunRow row = TypedRowFromCells(7, cells);
    QCOMPARE(row.recordNo, 7);
    QCOMPARE(row.ReadingOf(kResultMeasured1)->quantity, Quantity::Voltage);
    QCOMPARE(row.ReadingOf(kResultMeasured2)->quantity, Quantity::Resistance);
    QCOMPARE(*row.ReadingOf(kResultMeasured2)->value, 500.0);
    // The digits stay as written, leading zero included, beside the numeric value 500.
    QCOMPARE(row.ReadingOf(kResultMeasured2)->number, QStringLiteral("0500"));
    QCOMPARE(row.ReadingOf(kResultTime)->unit, QStringLiteral("S"));
    // "FAIL(LO)" splits into the verdict and the text in brackets. The outer parentheses keep the
    // macro from splitting its arguments at the comma inside the braces.
    QCOMPARE(row.outcome, (RowOutcome{RowVerdict::Fail, QStringLiteral("LO")}));
    cells[kResultVerdict].clear();
    QCOMPARE(TypedRowFromCells(7, cells).outcome.verdict, RowVerdict::None);
    cells[kResultVerdict] = QStringLiteral("STOP");
    QCOMPARE(TypedRowFromCells(7, cells).outcome.verdict, RowVerdict::Stop);
  }
};

QVT_REGISTER_TEST(TestReadings);

#include "TestReadings.moc"
