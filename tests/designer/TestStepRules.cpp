// Step table, catalogue, defaults and number rules.

#include "support/MultiTestMain.h"
#include "designer/ModelCatalogue.h"
#include "designer/NumberText.h"
#include "designer/StepDefaults.h"
#include "designer/StepTable.h"

#include <QTest>

using namespace qvt;

namespace {

// Leaves out column 0, the step number, so index 0 of the list is column 1, the step name. Expect
// builds its list the same way, and the two can be compared directly.
QStringList Fields(const StepTable& table, int row) {
  QStringList fields;
  for (int c = 1; c < kStepColumnCount; ++c) fields << table.Cell(row, c);
  return fields;
}

// Columns 1..19, "" for an empty cell.
QStringList Expect(const char* spaced) {
  // split keeps empty parts, which is what makes an empty cell expressible: a leading '|' leaves
  // the step name empty, "Off||Off" leaves the arc value empty, and a closing '|' leaves the last
  // column empty. A full row therefore has 18 bars for 19 columns.
  QStringList fields = QString::fromLatin1(spaced).split(u'|');
  for (QString& f : fields) f = f.trimmed();
  return fields;
}

const char* kDefault = "|ACW|50|0.100|KV|1.000|mA|0.000|mA|0.000|mA|0.1|1.0|Off||Off|Continue|Off|Off";

}  // namespace

class TestStepTable : public QObject {
  Q_OBJECT
 private slots:
  void startsWithHeaderAndOneStep() {
    StepTable table;
    // Row 0 holds the headings and counts as a row but not as a step, so a step's row index is
    // also its position in the procedure.
    QCOMPARE(table.RowCount(), 2);
    QCOMPARE(table.StepCount(), 1);
    QCOMPARE(table.Cell(0, kHiSet), QStringLiteral("Hi_Set"));
    QCOMPARE(table.Cell(0, kTestValue), QString());
    QCOMPARE(table.Cell(0, kArcValue), QStringLiteral("Value(mA)"));
    QCOMPARE(table.Cell(1, kStep), QStringLiteral("1"));
  }
  void outOfRangeCellsAreEmptyAndIgnoreWrites() {
    StepTable table;
    table.SetCell(5, 1, "x");
    table.SetCell(1, 20, "x");
    table.SetCell(-1, 0, "x");
    QCOMPARE(table.Cell(5, 1), QString());
    QCOMPARE(table.Cell(1, 20), QString());
    // Comparing with a fresh table shows that the stray writes neither grew the table nor landed
    // in another cell.
    QCOMPARE(table, StepTable());
  }
  void insertRemoveAndRenumber() {
    StepTable table;
    table.SetRowCount(4);
    table.RenumberSteps();
    table.SetCell(2, kStepName, "two");
    // The new row goes in front of row 2, so "two" moves to row 3, and removing row 2 further down
    // brings it back.
    table.InsertRow(2);
    QCOMPARE(table.StepCount(), 4);
    QCOMPARE(table.Cell(2, kStepName), QString());
    QCOMPARE(table.Cell(3, kStepName), QStringLiteral("two"));
    table.RenumberSteps();
    QCOMPARE(table.Cell(4, kStep), QStringLiteral("4"));
    QVERIFY(table.RemoveRow(2));
    QCOMPARE(table.Cell(2, kStepName), QStringLiteral("two"));
    // The heading row cannot be removed, and neither can the last remaining step, so a table keeps
    // at least two rows through RemoveRow.
    QVERIFY(!table.RemoveRow(0));
    table.SetRowCount(2);
    QVERIFY(!table.RemoveRow(1));  // the last step stays
    QCOMPARE(table.StepCount(), 1);
  }
};

class TestModelCatalogue : public QObject {
  Q_OBJECT
 private slots:
  void models_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("family");
    QTest::addColumn<QStringList>("functions");
    QTest::addColumn<int>("irUnits");
    QTest::addColumn<int>("arcDefault");
    // The lists are compared in order, so the functions must be offered as ACW, DCW, IR, GB and
    // not merely as the same set.
    const QStringList a{"ACW"}, ad{"ACW", "DCW"}, adi{"ACW", "DCW", "IR"}, all{"ACW", "DCW", "IR", "GB"};
    const int w50 = int(ModelFamily::W50), w100 = int(ModelFamily::W100);
    const int none = int(IrUnitChoice::None), mOnly = int(IrUnitChoice::MegaOhmOnly),
              mg = int(IrUnitChoice::MegaOrGiga);
    QTest::newRow("4101") << QByteArray("QVT-4101") << w50 << a << none << 1;
    QTest::newRow("4102") << QByteArray("QVT-4102") << w50 << ad << none << 1;
    QTest::newRow("4103") << QByteArray("QVT-4103") << w50 << adi << mOnly << 1;
    QTest::newRow("4104") << QByteArray("QVT-4104") << w50 << all << mOnly << 1;
    QTest::newRow("4201B") << QByteArray("QVT-4201B") << w100 << a << none << 2;
    QTest::newRow("4202B") << QByteArray("QVT-4202B") << w100 << ad << none << 2;
    // The unit choice follows the family: the 100 W models with IR offer both units, the 50 W ones
    // M_ohm alone. This model is listed with and without the B.
    QTest::newRow("4203") << QByteArray("QVT-4203") << w100 << adi << mg << 2;
    QTest::newRow("4203B") << QByteArray("QVT-4203B") << w100 << adi << mg << 2;
    QTest::newRow("4204") << QByteArray("QVT-4204") << w100 << all << mg << 2;
  }
  void models() {
    QFETCH(QByteArray, name);
    const ModelInfo* info = FindModel(name);
    // A failed QVERIFY leaves the function, so the null pointer of an unknown name is not
    // dereferenced below.
    QVERIFY(info);
    QTEST(int(info->family), "family");
    QTEST(info->functions, "functions");
    QTEST(int(info->irUnits), "irUnits");
    QTEST(info->arcDefaultMilliAmp, "arcDefault");
  }
  // Names must match exactly. Case, a missing suffix or one trailing blank makes a model unknown;
  // nothing is trimmed or guessed.
  void unknownNamesHaveNothing_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("lower case") << QByteArray("qvt-4101");
    QTest::newRow("without B") << QByteArray("QVT-4201");
    QTest::newRow("trailing blank") << QByteArray("QVT-4204 ");
  }
  // An unknown model is answered with null, None, an empty list or false, so callers can ask
  // without looking the name up first.
  void unknownNamesHaveNothing() {
    QFETCH(QByteArray, name);
    QVERIFY(!FindModel(name));
    QCOMPARE(FamilyOf(name), ModelFamily::None);
    QVERIFY(FunctionsOffered(name).isEmpty());
    QVERIFY(!OffersIrUnitChoice(name));
  }
};

class TestStepDefaults : public QObject {
  Q_OBJECT
 private slots:
  void defaultStepKeepsStepNumber() {
    StepTable table;
    // A number other than the row's own shows that filling in the defaults does not renumber the
    // step.
    table.SetCell(1, kStep, "7");
    FillDefaultStep(table, 1);
    QCOMPARE(table.Cell(1, kStep), QStringLiteral("7"));
    QCOMPARE(Fields(table, 1), Expect(kDefault));
  }

  void functionDefaults_data() {
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QStringList>("expected");  // columns 1..19, column 2 as before
    QTest::newRow("ACW") << QByteArray("QVT-4204") << "ACW"
                         << Expect("|GB|50|0.100|KV|1.000|mA|0.000|mA|0.000|mA|0.1|1.0|Off||Off|Continue|Off|Off");
    // Direct current has no frequency, so column 3 is emptied; the other values are those of ACW.
    QTest::newRow("DCW drops name and frequency") << QByteArray("QVT-4104") << "DCW"
                         << Expect("|GB||0.100|KV|1.000|mA|0.000|mA|0.000|mA|0.1|1.0|Off||Off|Continue|Off|Off");
    QTest::newRow("IR 50 W") << QByteArray("QVT-4104") << "IR"
                         << Expect("|GB||0.100|KV|9999|M_ohm|1|M_ohm|0|M_ohm|0.1|1.0|||Off|Continue|Off|");
    // Hi_Set is given in G_ohm while Lo_Set and Ref stay in M_ohm, so the units of one step can
    // differ, and a limit has to be read together with the unit beside it.
    QTest::newRow("IR 100 W mixed units") << QByteArray("QVT-4204") << "IR"
                         << Expect("|GB||0.100|KV|50.00|G_ohm|1|M_ohm|0|M_ohm|0.1|1.0|||Off|Continue|Off|");
    QTest::newRow("GB") << QByteArray("QVT-4204") << "GB"
                         << Expect("|GB|50|3.00|A|100.0|m_ohm|0.0|m_ohm|0.0|m_ohm||1.0|||Off|Continue|Off|");
    // An unknown function empties the 17 columns after the function; the step name is emptied as
    // for the known functions.
    QTest::newRow("unknown word empties") << QByteArray("QVT-4204") << "XYZ"
                         << (QStringList{"", "GB"} + QStringList(17, QString()));
  }
  void functionDefaults() {
    QFETCH(QByteArray, model);
    QFETCH(QString, function);
    StepTable table;
    FillDefaultStep(table, 1);
    // The typed name and the 7.50 are there to be lost: choosing a function replaces the earlier
    // values of the step instead of merging with them.
    table.SetCell(1, kStepName, "mine");
    table.SetCell(1, kHiSet, "7.50");
    table.SetCell(1, kFunction, "GB");  // shows column 2 is left alone
    ApplyFunctionDefaults(table, 1, function, model);
    QTEST(Fields(table, 1), "expected");
    QCOMPARE(table.Cell(1, kStep), QStringLiteral("1"));
  }

  void unitDefaults_data() {
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("valueColumn");
    QTest::addColumn<QString>("expected");
    const QByteArray m = "QVT-4203";
    // A unit column sets the value one column to its left, so 7 acts on 6, 9 on 8 and 11 on 10.
    QTest::newRow("Hi M_ohm") << m << "IR" << 7 << "M_ohm" << 6 << "999";
    QTest::newRow("Hi G_ohm") << m << "IR" << 7 << "G_ohm" << 6 << "50.00";
    QTest::newRow("Lo M_ohm") << m << "IR" << 9 << "M_ohm" << 8 << "1";
    QTest::newRow("Lo G_ohm") << m << "IR" << 9 << "G_ohm" << 8 << "1.000";
    QTest::newRow("Ref M_ohm") << m << "IR" << 11 << "M_ohm" << 10 << "0";
    QTest::newRow("Ref G_ohm") << m << "IR" << 11 << "G_ohm" << 10 << "0.000";
    QTest::newRow("other unit word") << m << "IR" << 7 << "mA" << 6 << "x";
    QTest::newRow("not an IR row") << m << "ACW" << 7 << "G_ohm" << 6 << "x";
    // The unit default depends on the model offering a choice. This one has M_ohm alone, so the
    // value stays as it was.
    QTest::newRow("50 W has no choice") << QByteArray("QVT-4104") << "IR" << 7 << "G_ohm" << 6 << "x";
    QTest::newRow("not a unit column") << m << "IR" << 6 << "G_ohm" << 6 << "x";
  }
  void unitDefaults() {
    QFETCH(QByteArray, model);
    QFETCH(QString, function);
    QFETCH(int, column);
    QFETCH(QString, unit);
    QFETCH(int, valueColumn);
    StepTable table;
    table.SetCell(1, kFunction, function);
    // The "x" marks what was not touched, both in the rows that expect no change and in the two
    // value columns beside the one under test.
    for (int c : {kHiSet, kLoSet, kRef}) table.SetCell(1, c, "x");
    ApplyUnitDefaults(table, 1, column, unit, model);
    QTEST(table.Cell(1, valueColumn), "expected");
    for (int c : {kHiSet, kLoSet, kRef})
      if (c != valueColumn) QCOMPARE(table.Cell(1, c), QStringLiteral("x"));
  }

  void arcDefaults_data() {
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QString>("hiSet");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("expected");
    // The amount comes from the model, 1 mA for 50 W and 2 mA for 100 W, and the decimals from
    // Hi_Set. So 2 mA is written 2.00 at 5.00 and 2.0 at 20.0.
    QTest::newRow("50 W Hi 1.000") << QByteArray("QVT-4101") << "1.000" << "Continue" << "1.000";
    QTest::newRow("100 W Hi 5.00") << QByteArray("QVT-4202B") << "5.00" << "Stop" << "2.00";
    QTest::newRow("Hi 20.0") << QByteArray("QVT-4202B") << "20.0" << "Stop" << "2.0";
    QTest::newRow("Hi 1.100") << QByteArray("QVT-4202B") << "1.100" << "Stop" << "2.000";
    QTest::newRow("Hi 11.00") << QByteArray("QVT-4202B") << "11.00" << "Stop" << "2.00";
    QTest::newRow("empty Hi counts 0") << QByteArray("QVT-4202B") << "" << "Stop" << "2.000";
    QTest::newRow("Off empties") << QByteArray("QVT-4202B") << "20.0" << "Off" << "";
    // An empty Hi_Set counts as 0, but text that is no number leaves the arc value alone, as do an
    // unknown model and a mode in the wrong case.
    QTest::newRow("Hi not a number") << QByteArray("QVT-4202B") << "abc" << "Stop" << "old";
    QTest::newRow("unknown model") << QByteArray("XYZ") << "1.000" << "Stop" << "old";
    QTest::newRow("unknown mode") << QByteArray("QVT-4202B") << "1.000" << "stop" << "old";
  }
  void arcDefaults() {
    QFETCH(QByteArray, model);
    QFETCH(QString, hiSet);
    QFETCH(QString, mode);
    StepTable table;
    table.SetCell(1, kHiSet, hiSet);
    table.SetCell(1, kArcValue, "old");
    ApplyArcDefaults(table, 1, mode, model);
    QTEST(table.Cell(1, kArcValue), "expected");
  }

  // Both limits belong to the finer range: 1.1 still has three decimals and 11 still has two, and
  // the next larger value loses one.
  void currentDecimals_data() {
    QTest::addColumn<double>("hiSet");
    QTest::addColumn<int>("decimals");
    QTest::newRow("0") << 0.0 << 3;
    QTest::newRow("1.1") << 1.1 << 3;
    QTest::newRow("1.1001") << 1.1001 << 2;
    QTest::newRow("11") << 11.0 << 2;
    QTest::newRow("11.01") << 11.01 << 1;
    QTest::newRow("120") << 120.0 << 1;
  }
  void currentDecimals() {
    QFETCH(double, hiSet);
    QTEST(CurrentDecimals(hiSet), "decimals");
  }

  void significantDigits_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("rounded");
    QTest::newRow("short stays") << 42.04 << 42.04;
    QTest::newRow("six digits") << 123456.0 << 123460.0;
    QTest::newRow("small") << 0.000123456 << 0.00012346;
    QTest::newRow("zero") << 0.0 << 0.0;
    QTest::newRow("half at the sixth digit") << 1.00025 << 1.0003;
    // The digit before the half is even, so rounding half to even would give 123440; the rule is
    // away from zero, which the negative row confirms for the other sign.
    QTest::newRow("half at the sixth digit, even before") << 123445.0 << 123450.0;
    QTest::newRow("negative half") << -2.00025 << -2.0003;
  }
  void significantDigits() {
    QFETCH(double, value);
    QFETCH(double, rounded);
    // QCOMPARE allows doubles a tiny relative difference, so the last binary digits of the scaling
    // do not matter, while a wrong fifth digit still fails.
    QCOMPARE(RoundToSignificantDigits(value, 5), rounded);
  }
};

QVT_REGISTER_TEST(TestStepTable);
QVT_REGISTER_TEST(TestModelCatalogue);
QVT_REGISTER_TEST(TestStepDefaults);

#include "TestStepRules.moc"
