/*
 * Checks the limits that tie several values of one test step together: DCW power, GB voltage, Ramp
 * plus Timer, and the ARC value against Hi_Set. Qt Test runs each plain slot once for every row
 * that the slot of the same name with the _data suffix has added. The slot fetches the columns by
 * name, passes them to the rule function and compares the answer with the expected value in the
 * last column, or the last two for the ARC table. Rows share no state, so a new limit case needs
 * just a new row.
 */
#include "support/MultiTestMain.h"
#include "validation/CrossFieldRules.h"

#include <QTest>

using namespace qvt;

// Makes both enums usable as column types, since test data travels through Qt's meta-type system.
// The macro has to stand at global scope, hence the qualified names despite the using directive
// above.
Q_DECLARE_METATYPE(qvt::ModelFamily)
Q_DECLARE_METATYPE(qvt::RampTimerBreach)

class TestCrossFieldRules : public QObject {
  Q_OBJECT

 private slots:
  void dcwPower_data() {
    QTest::addColumn<ModelFamily>("family");
    QTest::addColumn<double>("kiloVolt");
    QTest::addColumn<double>("milliAmp");
    QTest::addColumn<bool>("exceeded");
    // kV times mA gives W, and the limit itself is still allowed: 5.0 * 10.0 = 50 W passes, while
    // 5.001 * 10.0 = 50.01 W does not.
    QTest::newRow("50W exactly 50 W") << ModelFamily::W50 << 5.0 << 10.0 << false;
    QTest::newRow("50W 50.01 W") << ModelFamily::W50 << 5.001 << 10.0 << true;
    QTest::newRow("100W 99.6 W") << ModelFamily::W100 << 6.0 << 16.6 << false;
    QTest::newRow("100W 100.2 W") << ModelFamily::W100 << 6.0 << 16.7 << true;
    QTest::newRow("100W exactly 100 W") << ModelFamily::W100 << 5.0 << 20.0 << false;
    // 6.1 * 21.0 = 128.1 W would break both family limits, so a false here shows that no limit is
    // applied at all.
    QTest::newRow("none has no limit") << ModelFamily::None << 6.1 << 21.0 << false;
  }
  void dcwPower() {
    QFETCH(ModelFamily, family);
    QFETCH(double, kiloVolt);
    QFETCH(double, milliAmp);
    QFETCH(bool, exceeded);
    QCOMPARE(DcwPowerExceeded(family, kiloVolt, milliAmp), exceeded);
  }

  void gbVoltage_data() {
    QTest::addColumn<double>("hiSet");
    QTest::addColumn<double>("ref");
    QTest::addColumn<double>("amp");
    QTest::addColumn<bool>("exceeded");
    // The two resistances are added before multiplying by the current: (150.0 + 30.0) mohm * 30 A
    // = 5400 mV, which is exactly the allowed 5.4 V.
    QTest::newRow("exactly 5.4 V") << 150.0 << 30.0 << 30.0 << false;
    QTest::newRow("5.403 V") << 150.0 << 30.1 << 30.0 << true;
    // Tenths have no exact binary form, so the rule must absorb rounding: 149.9 + 30.1 has to
    // count as 180.0 and not as a hair more.
    QTest::newRow("sum of tenths at the bound") << 149.9 << 30.1 << 30.0 << false;
    // 163.7 mohm * 33 A = 5402.1 mV, just over the bound with no reference value involved.
    QTest::newRow("33 A on 163.7 mohm") << 163.7 << 0.0 << 33.0 << true;
  }
  void gbVoltage() {
    QFETCH(double, hiSet);
    QFETCH(double, ref);
    QFETCH(double, amp);
    QFETCH(bool, exceeded);
    QCOMPARE(GbVoltageExceeded(hiSet, ref, amp), exceeded);
  }

  void rampTimer_data() {
    QTest::addColumn<ModelFamily>("family");
    QTest::addColumn<QString>("function");
    QTest::addColumn<double>("hiSet");
    QTest::addColumn<double>("ramp");
    QTest::addColumn<double>("timer");
    QTest::addColumn<RampTimerBreach>("breach");
    const auto W50 = ModelFamily::W50;
    const auto W100 = ModelFamily::W100;
    const QString acw = QStringLiteral("ACW");
    // Ramp and Timer are summed, and 40.0 + 200.0 = 240 s is still accepted; the next row adds a
    // tenth and fails.
    QTest::newRow("50W 35 mA 240 s")
        << W50 << acw << 35.0 << 40.0 << 200.0 << RampTimerBreach::None;
    QTest::newRow("50W 35 mA 240.1 s")
        << W50 << acw << 35.0 << 40.0 << 200.1 << RampTimerBreach::Family50W;
    QTest::newRow("50W sum of tenths at 240")
        << W50 << acw << 35.0 << 39.9 << 200.1 << RampTimerBreach::None;
    // 1.0 + 240.0 = 241 s is too long, so from here on Hi_Set, function or family decides the
    // outcome. Both ends of the 30 to 40 mA band belong to it.
    QTest::newRow("50W 30 mA lower bound")
        << W50 << acw << 30.0 << 1.0 << 240.0 << RampTimerBreach::Family50W;
    QTest::newRow("50W 40 mA upper bound")
        << W50 << acw << 40.0 << 1.0 << 240.0 << RampTimerBreach::Family50W;
    QTest::newRow("50W 29.9 mA") << W50 << acw << 29.9 << 1.0 << 240.0 << RampTimerBreach::None;
    QTest::newRow("50W 41 mA") << W50 << acw << 41.0 << 40.0 << 200.1 << RampTimerBreach::None;
    QTest::newRow("100W 80 mA") << W100 << acw << 80.0 << 1.0 << 240.0
                                << RampTimerBreach::Family100W;
    QTest::newRow("100W 100 mA") << W100 << acw << 100.0 << 1.0 << 240.0
                                 << RampTimerBreach::Family100W;
    // The same 35 mA and 241 s that break the 50 W rule pass here, because the bands are kept per
    // family.
    QTest::newRow("100W 35 mA") << W100 << acw << 35.0 << 1.0 << 240.0 << RampTimerBreach::None;
    QTest::newRow("DCW never") << W50 << QStringLiteral("DCW") << 35.0 << 1.0 << 240.0
                               << RampTimerBreach::None;
    QTest::newRow("family none") << ModelFamily::None << acw << 35.0 << 1.0 << 240.0
                                 << RampTimerBreach::None;
  }
  void rampTimer() {
    QFETCH(ModelFamily, family);
    QFETCH(QString, function);
    QFETCH(double, hiSet);
    QFETCH(double, ramp);
    QFETCH(double, timer);
    QFETCH(RampTimerBreach, breach);
    QCOMPARE(CheckRampTimer(family, function, hiSet, ramp, timer), breach);
  }

  // The two uses of the ARC table differ for a Hi_Set that lies in no row.
  void arcTable_data() {
    QTest::addColumn<ModelFamily>("family");
    QTest::addColumn<QString>("function");
    QTest::addColumn<double>("hiSet");
    QTest::addColumn<double>("arc");
    QTest::addColumn<bool>("valueCheckFails");
    QTest::addColumn<bool>("hiSetCheckFails");
    const auto W50 = ModelFamily::W50;
    const auto W100 = ModelFamily::W100;
    const QString acw = QStringLiteral("ACW");
    const QString dcw = QStringLiteral("DCW");
    QTest::newRow("50W 0.001 mA, 1 mA") << W50 << acw << 0.001 << 1.0 << false << false;
    QTest::newRow("50W 1.1 mA, 2 mA") << W50 << acw << 1.1 << 2.0 << false << false;
    // For Hi_Set 1.1 mA the ARC value may run from 1 to 2 mA, so a thousandth beyond either end
    // fails both checks.
    QTest::newRow("50W 1.1 mA, 2.001 mA") << W50 << acw << 1.1 << 2.001 << true << true;
    QTest::newRow("50W 1.1 mA, 0.999 mA") << W50 << acw << 1.1 << 0.999 << true << true;
    // 1.104 mA falls just above a row that still holds 1.1 mA. With no row there is no range to
    // compare with, so the value check passes while the Hi_Set check rejects.
    QTest::newRow("50W 1.104 mA in no row") << W50 << acw << 1.104 << 1.5 << false << true;
    QTest::newRow("50W 1.11 mA, 20 mA") << W50 << dcw << 1.11 << 20.0 << false << false;
    QTest::newRow("50W 11 mA, 20.1 mA") << W50 << dcw << 11.0 << 20.1 << true << true;
    QTest::newRow("50W DCW 15 mA in no row") << W50 << dcw << 15.0 << 50.0 << false << true;
    QTest::newRow("50W ACW 42 mA, 80 mA") << W50 << acw << 42.0 << 80.0 << false << false;
    QTest::newRow("50W ACW 42.1 mA in no row") << W50 << acw << 42.1 << 80.0 << false << true;
    // An ARC value of 0 is accepted here, and so is 1.5 mA; with Hi_Set 5 mA the same 1.5 mA is
    // refused.
    QTest::newRow("100W 0.5 mA, 0 mA") << W100 << acw << 0.5 << 0.0 << false << false;
    QTest::newRow("100W 0.5 mA, 1.5 mA") << W100 << acw << 0.5 << 1.5 << false << false;
    QTest::newRow("100W 5 mA, 1.5 mA") << W100 << acw << 5.0 << 1.5 << true << true;
    QTest::newRow("100W ACW 110 mA, 200 mA") << W100 << acw << 110.0 << 200.0 << false << false;
    QTest::newRow("100W ACW 11.1 mA, 1.9 mA") << W100 << acw << 11.1 << 1.9 << true << true;
    QTest::newRow("100W DCW 21 mA, 40 mA") << W100 << dcw << 21.0 << 40.0 << false << false;
    QTest::newRow("100W DCW 21 mA, 40.1 mA") << W100 << dcw << 21.0 << 40.1 << true << true;
    QTest::newRow("100W DCW 21.1 mA in no row") << W100 << dcw << 21.1 << 40.0 << false << true;
    QTest::newRow("family none") << ModelFamily::None << acw << 5.0 << 999.0 << false << false;
  }
  void arcTable() {
    QFETCH(ModelFamily, family);
    QFETCH(QString, function);
    QFETCH(double, hiSet);
    QFETCH(double, arc);
    QFETCH(bool, valueCheckFails);
    QFETCH(bool, hiSetCheckFails);
    // Both checks get identical arguments. In this table a failing value check always comes with a
    // failing Hi_Set check, but not the other way round.
    QCOMPARE(ArcValueOutOfRange(family, function, hiSet, arc), valueCheckFails);
    QCOMPARE(ArcTableRejectsHiSet(family, function, hiSet, arc), hiSetCheckFails);
  }
};

QVT_REGISTER_TEST(TestCrossFieldRules);
#include "TestCrossFieldRules.moc"
