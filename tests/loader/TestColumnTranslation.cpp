// The per-column translation: nudge windows at their edges, the reply
// patterns, the IR unit rules, the GB voltage rule, and cells that must never
// reach the instrument.

#include "designer/ModelCatalogue.h"
#include "designer/StepDefaults.h"
#include "loader/ColumnTranslation.h"
#include "loader/NumberTexts.h"
#include "support/MultiTestMain.h"

using namespace qvt;

namespace {

// A step of `function` with the designer's defaults for `model`, then the
// cells given as "column=text".
StepTable StepOf(const QByteArray& model, const QString& function, const QStringList& cells) {
  // The table is filled from general to special: step number, common defaults, function, defaults
  // of that function for the model, and then the cells of the test. The cells must come last, or
  // the defaults would overwrite them.
  StepTable table;
  table.SetCell(1, kStep, QStringLiteral("1"));
  FillDefaultStep(table, 1);
  table.SetCell(1, kFunction, function);
  ApplyFunctionDefaults(table, 1, function, model);
  for (const QString& cell : cells) {
    // Splits at the first equals sign, so the rest of the text may hold anything. "4=5.000" sets
    // column 4 to 5.000, and "1=" empties column 1.
    const qsizetype eq = cell.indexOf(u'=');
    table.SetCell(1, cell.left(eq).toInt(), cell.mid(eq + 1));
  }
  return table;
}

// Runs the two stages the tests look at together: ReadColumnInput gathers from the row what one
// column needs, and TranslateColumn turns that into a FieldExchange. Neighbouring cells matter
// too, since Hi_Set, the units and the ARC mode influence other columns.
FieldExchange Translate(const QByteArray& model, const QString& function, const QStringList& cells,
                        int column) {
  const StepTable table = StepOf(model, function, cells);
  // The closing false means that numbers use a decimal point; commaLocaleNumbers passes true.
  return TranslateColumn(ReadColumnInput(table, 1, column, FindModel(model), false));
}

}  // namespace

// Covers the two number formats behind the translation: the padded text expected in replies and
// the slightly raised text sent in commands.
class TestNumberTexts : public QObject {
  Q_OBJECT
 private slots:
  // In a pattern the zeros before the point set the least number of digits and those after it the
  // number of decimals: 5.5 with 00.00 gives 05.50.
  void digitPatterns_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("0.5 0.000") << 0.5 << QByteArray("0.000") << QByteArray("0.500");
    QTest::newRow("5.5 00.00") << 5.5 << QByteArray("00.00") << QByteArray("05.50");
    QTest::newRow("0.5 000.0") << 0.5 << QByteArray("000.0") << QByteArray("000.5");
    QTest::newRow("500 0000") << 500.0 << QByteArray("0000") << QByteArray("0500");
    // The pattern is a minimum width; a larger number keeps all its digits, because cutting one
    // off would change the value.
    QTest::newRow("wider than the pattern") << 1234.5 << QByteArray("000.0") << QByteArray("1234.5");
    QTest::newRow("rounds") << 0.12345 << QByteArray("0.000") << QByteArray("0.123");
    // Halves are rounded away from zero: 0.25 gives 0.3, where rounding to even would give 0.2.
    QTest::newRow("half 0.25") << 0.25 << QByteArray("000.0") << QByteArray("000.3");
    QTest::newRow("half 0.125") << 0.125 << QByteArray("00.00") << QByteArray("00.13");
    QTest::newRow("half 2.25") << 2.25 << QByteArray("000.0") << QByteArray("002.3");
    QTest::newRow("half 10.5") << 10.5 << QByteArray("0000") << QByteArray("0011");
    QTest::newRow("half 1.005") << 1.005 << QByteArray("0.000") << QByteArray("1.005");
    QTest::newRow("half 1.0005") << 1.0005 << QByteArray("0.000") << QByteArray("1.001");
    // The double nearest to 1.15 lies slightly below it, so rounding its binary value would give
    // 1.1. The rounding has to follow the decimal number as written.
    QTest::newRow("half 1.15") << 1.15 << QByteArray("000.0") << QByteArray("001.2");
  }
  void digitPatterns() {
    QFETCH(double, value);
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, text);
    QCOMPARE(FormatDigitPattern(value, pattern.constData()), text);
  }

  // The nudge adds 0.00005, a twentieth of the last digit in a three-decimal reply. 4.999 goes out
  // as 4.99905, and the instrument is still expected to report 4.999.
  void nudge_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("1.5") << 1.5 << QByteArray("1.50005");
    QTest::newRow("0.1") << 0.1 << QByteArray("0.10005");
    QTest::newRow("4.999") << 4.999 << QByteArray("4.99905");
    QTest::newRow("100") << 100.0 << QByteArray("100.00005");
    // General number formatting would write this value as 5e-05, so the text has to be made in
    // plain decimal notation.
    QTest::newRow("zero, no exponent") << 0.0 << QByteArray("0.00005");
    QTest::newRow("998.9") << 998.9 << QByteArray("998.90005");
  }
  void nudge() {
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(NudgedNumberText(value), text);
  }
};

// A column has three outcomes, each with its own test: an exchange to send, nothing to send
// because the field does not apply, or a refused cell that stops the load.
class TestColumnTranslation : public QObject {
  Q_OBJECT
 private slots:
  // Each row names the model, the function, the cells that differ from the defaults and the column
  // to translate, then the command and the reply expected for it. "Typed" rows send the cell text
  // unchanged, "nudged" rows send it raised by 0.00005. Pairs on both sides of an edge pin down
  // where each window ends.
  void sentFields_data() {
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<int>("column");
    QTest::addColumn<QByteArray>("commandText");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray m4101 = "QVT-4101", m4102 = "QVT-4102", m4104 = "QVT-4104";
    const QByteArray m4203 = "QVT-4203", m4204 = "QVT-4204", m4201 = "QVT-4201B";
    const QString acw = QStringLiteral("ACW"), dcw = QStringLiteral("DCW");
    const QString ir = QStringLiteral("IR"), gb = QStringLiteral("GB");

    // Test value: the top of every window goes as typed.
    QTest::newRow("ACW 5.000 typed") << m4101 << acw << QStringList{"4=5.000"} << 4
                                     << QByteArray("MANU:ACW:VOLT 5.000") << QByteArray("5.000kV");
    // One step below the top value the nudge applies; at 5.000 it would carry the value past the
    // top.
    QTest::newRow("ACW 4.999 nudged") << m4101 << acw << QStringList{"4=4.999"} << 4
                                      << QByteArray("MANU:ACW:VOLT 4.99905") << QByteArray("4.999kV");
    // The lower edge is inside the window, so 0.100 is nudged while a value below it goes as
    // typed.
    QTest::newRow("ACW 0.100 nudged") << m4101 << acw << QStringList{"4=0.100"} << 4
                                      << QByteArray("MANU:ACW:VOLT 0.10005") << QByteArray("0.100kV");
    QTest::newRow("ACW 0.070 below") << m4101 << acw << QStringList{"4=0.070"} << 4
                                     << QByteArray("MANU:ACW:VOLT 0.070") << QByteArray("0.070kV");
    // DCW has a higher top than ACW, 6.100 against 5.000, so the window depends on the function.
    QTest::newRow("DCW 6.100 typed") << m4102 << dcw << QStringList{"4=6.100"} << 4
                                     << QByteArray("MANU:DCW:VOLT 6.100") << QByteArray("6.100kV");
    QTest::newRow("DCW 6.099 nudged") << m4102 << dcw << QStringList{"4=6.099"} << 4
                                      << QByteArray("MANU:DCW:VOLT 6.09905") << QByteArray("6.099kV");
    QTest::newRow("IR 1.000 typed") << m4104 << ir << QStringList{"4=1.000"} << 4
                                    << QByteArray("MANU:IR:VOLT 1.000") << QByteArray("1.000kV");
    // IR starts lower than ACW: 0.050 is nudged here, although 0.070 is not under ACW.
    QTest::newRow("IR 0.050 nudged") << m4104 << ir << QStringList{"4=0.050"} << 4
                                     << QByteArray("MANU:IR:VOLT 0.05005") << QByteArray("0.050kV");
    QTest::newRow("GB 33.00 typed") << m4104 << gb << QStringList{"4=33.00"} << 4
                                    << QByteArray("MANU:GB:CURR 33.00") << QByteArray("33.00A");
    // For GB this column holds a current, so both the command and the reply change: the pattern
    // 00.00 turns 3.00 into 03.00A.
    QTest::newRow("GB 3.00 nudged") << m4104 << gb << QStringList{"4=3.00"} << 4
                                    << QByteArray("MANU:GB:CURR 3.00005") << QByteArray("03.00A");

    // ACW and DCW currents: windows by family, reply pattern by Hi_Set.
    QTest::newRow("DCW Hi 11.00 on 4102 typed") << m4102 << dcw << QStringList{"6=11.00"} << 6
        << QByteArray("MANU:DCW:CHIS 11.00") << QByteArray("11.00mA");
    QTest::newRow("DCW Hi 10.99 on 4102 nudged") << m4102 << dcw << QStringList{"6=10.99"} << 6
        << QByteArray("MANU:DCW:CHIS 10.99005") << QByteArray("10.99mA");
    // The same 11.00 goes as typed on the QVT-4102; the window of this model reaches further, so
    // it is nudged.
    QTest::newRow("DCW Hi 11.00 on 4204 nudged") << m4204 << dcw << QStringList{"6=11.00"} << 6
        << QByteArray("MANU:DCW:CHIS 11.00005") << QByteArray("11.00mA");
    QTest::newRow("ACW Hi 42.0 on 4101 typed") << m4101 << acw << QStringList{"6=42.0"} << 6
        << QByteArray("MANU:ACW:CHIS 42.0") << QByteArray("042.0mA");
    // 42.0 is the top on the QVT-4101 but lies inside the wider window of this model.
    QTest::newRow("ACW Hi 42.0 on 4201B nudged") << m4201 << acw << QStringList{"6=42.0"} << 6
        << QByteArray("MANU:ACW:CHIS 42.00005") << QByteArray("042.0mA");
    // The typed value marks the top of the ACW window for this model.
    QTest::newRow("ACW Hi 110.0 on 4201B typed") << m4201 << acw << QStringList{"6=110.0"} << 6
        << QByteArray("MANU:ACW:CHIS 110.0") << QByteArray("110.0mA");
    // Lo_Set is shown in the format that Hi_Set selects: with 5.00 there, 1.50 is expected as
    // 01.50mA and not as 1.500mA.
    QTest::newRow("ACW Lo with Hi 5.00") << m4101 << acw << QStringList{"6=5.00", "8=1.50"} << 8
        << QByteArray("MANU:ACW:CLOS 1.50005") << QByteArray("01.50mA");
    // Zero is outside the nudge window, so Ref stays 0.0. The Hi_Set of 20.0 selects one decimal
    // for the reply, 000.0mA.
    QTest::newRow("ACW Ref 0 typed") << m4101 << acw << QStringList{"6=20.0", "10=0.0"} << 10
        << QByteArray("MANU:ACW:REF 0.0") << QByteArray("000.0mA");

    // ARC value: window by the Hi_Set range.
    QTest::newRow("ARC 2.000 Hi 0.800 4203 typed") << m4203 << acw
        << QStringList{"6=0.800", "14=Continue", "15=2.000"} << 15
        << QByteArray("MANU:ACW:ARCC 2.000") << QByteArray("2.000mA");
    // With the same Hi_Set as the row before, 1.500 is below the top of 2.000 and gets the nudge.
    QTest::newRow("ARC 1.500 Hi 0.800 4203 nudged") << m4203 << acw
        << QStringList{"6=0.800", "14=Stop", "15=1.500"} << 15
        << QByteArray("MANU:ACW:ARCC 1.50005") << QByteArray("1.500mA");
    QTest::newRow("ARC 1.000 Hi 0.500 4101 nudged") << m4101 << acw
        << QStringList{"6=0.500", "14=Stop", "15=1.000"} << 15
        << QByteArray("MANU:ACW:ARCC 1.00005") << QByteArray("1.000mA");
    // A larger Hi_Set moves the ARC window up. With 40.0 it ends at 80.0, so 79.9 is nudged and
    // the 80.0 of the next row is not.
    QTest::newRow("ARC 79.9 Hi 40.0 4101 nudged") << m4101 << acw
        << QStringList{"6=40.0", "14=Stop", "15=79.9"} << 15
        << QByteArray("MANU:ACW:ARCC 79.90005") << QByteArray("079.9mA");
    QTest::newRow("ARC 80.0 Hi 40.0 4101 typed") << m4101 << acw
        << QStringList{"6=40.0", "14=Stop", "15=80.0"} << 15
        << QByteArray("MANU:ACW:ARCC 80.0") << QByteArray("080.0mA");
    // DCW follows the same pattern with ranges of its own; the reply has one decimal, as the
    // Hi_Set of 21.0 asks.
    QTest::newRow("DCW ARC 39.9 Hi 21.0 4204 nudged") << m4204 << dcw
        << QStringList{"6=21.0", "14=Stop", "15=39.9"} << 15
        << QByteArray("MANU:DCW:ARCC 39.90005") << QByteArray("039.9mA");
    // 1.105 falls between two Hi_Set ranges, so no window applies and the value goes as typed. The
    // reply format is still needed and comes out with two decimals.
    QTest::newRow("ARC Hi 1.105 in no range typed") << m4101 << acw
        << QStringList{"6=1.105", "14=Stop", "15=1.50"} << 15
        << QByteArray("MANU:ACW:ARCC 1.50") << QByteArray("01.50mA");

    // IR, 100 W: unit letters, NULL, and the reply by the size of the value.
    QTest::newRow("IR 4203 Hi 60 G is NULL") << m4203 << ir << QStringList{"6=60.00", "7=G_ohm"} << 6
        << QByteArray("MANU:IR:RHIS NULL") << QByteArray("NULL");
    // The limit itself is still a number and goes as typed; the 60.00 of the row before lies above
    // it and is sent as NULL.
    QTest::newRow("IR 4203 Hi 50 G typed") << m4203 << ir << QStringList{"6=50.00", "7=G_ohm"} << 6
        << QByteArray("MANU:IR:RHIS 50.00G") << QByteArray("50.00G");
    // The command stays in the typed unit while the reply is expected in the instrument's: 0.5 G
    // is 500 M, padded to 0500M.
    QTest::newRow("IR 4203 Lo 0.5 G") << m4203 << ir << QStringList{"8=0.500", "9=G_ohm"} << 8
        << QByteArray("MANU:IR:RLOS 0.50005G") << QByteArray("0500M");
    // From the size of the value the reply is expected in G with three decimals here, and with two
    // decimals for the 20 G of the next row.
    QTest::newRow("IR 4203 Lo 5 G") << m4203 << ir << QStringList{"8=5", "9=G_ohm"} << 8
        << QByteArray("MANU:IR:RLOS 5.00005G") << QByteArray("5.000G");
    QTest::newRow("IR 4203 Lo 20 G") << m4203 << ir << QStringList{"8=20", "9=G_ohm"} << 8
        << QByteArray("MANU:IR:RLOS 20.00005G") << QByteArray("20.00G");
    // 0.001 G is 1 M, so this row and the next expect the same reply although their commands
    // differ in number and unit. Neither is nudged.
    QTest::newRow("IR 4203 Lo 0.001 G typed") << m4203 << ir << QStringList{"8=0.001", "9=G_ohm"} << 8
        << QByteArray("MANU:IR:RLOS 0.001G") << QByteArray("0001M");
    QTest::newRow("IR 4203 Lo 1 M") << m4203 << ir << QStringList{"8=1", "9=M_ohm"} << 8
        << QByteArray("MANU:IR:RLOS 1M") << QByteArray("0001M");
    // Zero passes through as a number with its unit letter; it does not turn into NULL.
    QTest::newRow("IR 4204 Ref 0 M") << m4204 << ir << QStringList{"10=0", "11=M_ohm"} << 10
        << QByteArray("MANU:IR:REF 0M") << QByteArray("0000M");

    // IR, 50 W: plain megohm, NULL above 9999.
    QTest::newRow("IR 4104 Lo 5") << m4104 << ir << QStringList{"8=5"} << 8
        << QByteArray("MANU:IR:RLOS 5") << QByteArray("0005M");
    // The 50 W models get the bare number, without a unit letter, yet their reply carries an M.
    // 9999 is also the largest value the four-digit reply can hold.
    QTest::newRow("IR 4104 Hi 9999") << m4104 << ir << QStringList{"6=9999"} << 6
        << QByteArray("MANU:IR:RHIS 9999") << QByteArray("9999M");
    QTest::newRow("IR 4104 Hi 10000 is NULL") << m4104 << ir << QStringList{"6=10000"} << 6
        << QByteArray("MANU:IR:RHIS NULL") << QByteArray("NULL");

    // GB: resistances nudged only while the limit voltage stays below 5.4 V.
    QTest::newRow("GB Hi 100 at 1.0 V nudged") << m4104 << gb << QStringList{"4=10.00", "6=100.0", "10=0.0"} << 6
        << QByteArray("MANU:GB:RHIS 100.00005") << QByteArray("100.0m Ohm");
    // The voltage is as low as in the row before, but a zero resistance is outside the nudge
    // window whatever the voltage.
    QTest::newRow("GB Ref 0 typed") << m4104 << gb << QStringList{"4=10.00", "6=100.0", "10=0.0"} << 10
        << QByteArray("MANU:GB:REF 0.0") << QByteArray("000.0m Ohm");
    // The limit voltage is current times resistance: 30.00 A times 180.0 milliohm is 5.4 V, which
    // is no longer below the limit. The first GB row has 10.00 A times 100.0 milliohm, or 1.0 V.
    QTest::newRow("GB Hi 180 at 5.4 V typed") << m4104 << gb << QStringList{"4=30.00", "6=180.0", "10=0.0"} << 6
        << QByteArray("MANU:GB:RHIS 180.0") << QByteArray("180.0m Ohm");
    // 3.00 A times 100.0 milliohm is just 0.3 V, so it is the value 0.1 itself that lies outside
    // the window; 0.2 is inside.
    QTest::newRow("GB Lo 0.1 typed") << m4104 << gb << QStringList{"4=3.00", "6=100.0", "8=0.1"} << 8
        << QByteArray("MANU:GB:RLOS 0.1") << QByteArray("000.1m Ohm");
    QTest::newRow("GB Lo 0.2 nudged") << m4104 << gb << QStringList{"4=3.00", "6=100.0", "8=0.2"} << 8
        << QByteArray("MANU:GB:RLOS 0.20005") << QByteArray("000.2m Ohm");

    // Times.
    QTest::newRow("Ramp 999.9 typed") << m4101 << acw << QStringList{"12=999.9"} << 12
        << QByteArray("MANU:RTIM 999.9") << QByteArray("999.9 S");
    // 999.9 is the top of the ramp window, so the nudge starts one step below it.
    QTest::newRow("Ramp 999.8 nudged") << m4101 << acw << QStringList{"12=999.8"} << 12
        << QByteArray("MANU:RTIM 999.80005") << QByteArray("999.8 S");
    // An empty time counts as zero and is sent without the nudge, so the instrument gets a
    // definite value instead of a command without an argument.
    QTest::newRow("Ramp empty is 0") << m4101 << acw << QStringList{"12="} << 12
        << QByteArray("MANU:RTIM 0") << QByteArray("000.0 S");
    // The IR timer window starts at 1.0, so 0.9 goes as typed. GB takes the nudge at 0.5 already,
    // which makes this edge a matter of the function.
    QTest::newRow("IR Timer 0.9 typed") << m4104 << ir << QStringList{"13=0.9"} << 13
        << QByteArray("MANU:IR:TTIM 0.9") << QByteArray("000.9 S");
    QTest::newRow("IR Timer 1.0 nudged") << m4104 << ir << QStringList{"13=1.0"} << 13
        << QByteArray("MANU:IR:TTIM 1.00005") << QByteArray("001.0 S");
    QTest::newRow("GB Timer 0.5 nudged") << m4104 << gb << QStringList{"13=0.5"} << 13
        << QByteArray("MANU:GB:TTIM 0.50005") << QByteArray("000.5 S");

    // Words and step numbers.
    QTest::newRow("step 1") << m4101 << acw << QStringList{"0=1"} << 0
        << QByteArray("MANU:STEP 001") << QByteArray("001");
    // An empty name is replaced by the default, whose closing blank is part of both the command
    // and the expected reply.
    QTest::newRow("default name") << m4101 << acw << QStringList{"1="} << 1
        << QByteArray("MANU:NAME MANU_NAME ") << QByteArray("MANU_NAME ");
    // Letter case is kept in the command and in the comparison.
    QTest::newRow("lower-case name") << m4101 << acw << QStringList{"1=step_01"} << 1
        << QByteArray("MANU:NAME step_01") << QByteArray("step_01");
    // The command carries the bare number, but the reply is expected with its unit.
    QTest::newRow("GB 50 Hz") << m4104 << gb << QStringList{"3=50"} << 3
        << QByteArray("MANU:GB:FREQ 50") << QByteArray("50 Hz");
    // The designer's word, the command word and the reply differ: Stop is sent as ON_STOP and
    // answered with ARC ON_STOP.
    QTest::newRow("ARC Stop") << m4101 << acw << QStringList{"14=Stop"} << 14
        << QByteArray("MANU:UTIL:ARCM ON_STOP") << QByteArray("ARC ON_STOP");
    // The command takes the short CONT while the reply spells out CONTINUE, so the expected text
    // cannot be copied from the command.
    QTest::newRow("Fail Continue") << m4101 << acw << QStringList{"17=Continue"} << 17
        << QByteArray("MANU:UTIL:FAIL CONT") << QByteArray("CONTINUE");
    QTest::newRow("Fail Hold") << m4101 << acw << QStringList{"17=Hold"} << 17
        << QByteArray("MANU:UTIL:FAIL HOLD") << QByteArray("HOLD");
    QTest::newRow("Pass On") << m4101 << acw << QStringList{"16=On"} << 16
        << QByteArray("MANU:UTIL:PASS ON") << QByteArray("ON");
    QTest::newRow("Ground Off") << m4101 << acw << QStringList{"19=Off"} << 19
        << QByteArray("MANU:UTIL:GROUNDMODE OFF") << QByteArray("OFF");
  }
  void sentFields() {
    QFETCH(QByteArray, model);
    QFETCH(QString, function);
    QFETCH(QStringList, cells);
    QFETCH(int, column);
    QFETCH(QByteArray, commandText);
    QFETCH(QByteArray, expected);
    const FieldExchange exchange = Translate(model, function, cells, column);
    QVERIFY(exchange.IsSent());
    QCOMPARE(exchange.commandText, commandText);
    // The query is built from the command name without its argument: MANU:RTIM gives MANU:RTIM?
    // whatever time was typed.
    QCOMPARE(exchange.query, exchange.commandName + '?');
    QCOMPARE(exchange.expectedReply, expected);
  }

  // These cells hold text that would be valid elsewhere; the function, or the ARC mode, makes the
  // field meaningless, so nothing may be sent for it.
  void unsentFields_data() {
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<int>("column");
    QTest::newRow("DCW frequency") << QByteArray("QVT-4102") << QStringLiteral("DCW") << QStringList{"3=50"} << 3;
    QTest::newRow("IR frequency") << QByteArray("QVT-4104") << QStringLiteral("IR") << QStringList{"3=60"} << 3;
    QTest::newRow("GB ramp") << QByteArray("QVT-4104") << QStringLiteral("GB") << QStringList{"12=1.0"} << 12;
    QTest::newRow("GB ARC mode") << QByteArray("QVT-4104") << QStringLiteral("GB") << QStringList{"14=Stop"} << 14;
    // IR has no ARC value at all, while for ACW in the next row it is the mode Off that keeps a
    // filled-in value back.
    QTest::newRow("IR ARC value") << QByteArray("QVT-4104") << QStringLiteral("IR") << QStringList{"15=1.0"} << 15;
    QTest::newRow("ARC value while Off") << QByteArray("QVT-4101") << QStringLiteral("ACW")
                                         << QStringList{"14=Off", "15=1.000"} << 15;
  }
  void unsentFields() {
    QFETCH(QByteArray, model);
    QFETCH(QString, function);
    QFETCH(QStringList, cells);
    QFETCH(int, column);
    const FieldExchange exchange = Translate(model, function, cells, column);
    // Not refused and without a command name: the field is passed over, which must stay distinct
    // from a refused cell.
    QVERIFY(!exchange.argumentRefused);
    QVERIFY(exchange.commandName.isEmpty());
    QVERIFY(!exchange.IsSent());
  }

  // Labels are compared character by character, with their blanks and doubled quotes. The result
  // column is numbered differently from the step column: 4 maps to 5, but 6 stays 6.
  void labelsAndResultColumns_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("resultColumn");
    QTest::newRow("Step") << 0 << QStringLiteral(" ''Step'' ") << 1;
    QTest::newRow("Set Volt") << 4 << QStringLiteral(" ''Set Volt/Current'' ") << 5;
    QTest::newRow("Hi_Set") << 6 << QStringLiteral(" ''Hi_Set'' ") << 6;
    // ARC_Mode and ARC_Value are two step columns that share result column 11, so a result column
    // does not lead back to a single step column.
    QTest::newRow("ARC_Mode") << 14 << QStringLiteral(" ''ARC_Mode'' ") << 11;
    QTest::newRow("ARC_Value") << 15 << QStringLiteral(" ''ARC_Value'' ") << 11;
    QTest::newRow("Fali_Mode") << 17 << QStringLiteral(" ''Fali_Mode'' ") << 13;
    QTest::newRow("Ground") << 19 << QStringLiteral(" ''Ground'' ") << 15;
  }
  void labelsAndResultColumns() {
    QFETCH(int, column);
    QFETCH(QString, label);
    QFETCH(int, resultColumn);
    // The ARC mode must not be Off, or column 15 would belong to the fields that are not sent.
    const FieldExchange exchange = Translate("QVT-4101", QStringLiteral("ACW"), {"14=Stop", "15=1.000"}, column);
    QCOMPARE(exchange.fieldLabel, label);
    QCOMPARE(exchange.resultColumn, resultColumn);
  }

  void commaLocaleNumbers() {
    // The comma is read as the decimal separator and the outer blanks are dropped; the command is
    // then written with a point in any case.
    StepTable table = StepOf("QVT-4101", QStringLiteral("ACW"), {"4= 1,500 "});
    const FieldExchange exchange =
        TranslateColumn(ReadColumnInput(table, 1, kTestValue, FindModel("QVT-4101"), true));
    QCOMPARE(exchange.commandText, QByteArray("MANU:ACW:VOLT 1.50005"));
    QCOMPARE(exchange.expectedReply, QByteArray("1.500kV"));
  }

  // A procedure file may bring any text. None of these may become part of a
  // command: each stops the load at its field.
  void hostileCellsAreRefused_data() {
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<int>("column");
    // This model is used for most rows because the ACW, GB and IR rows below can all use it.
    const QByteArray m = "QVT-4204";
    const QString acw = QStringLiteral("ACW");
    QTest::newRow("name with command") << m << acw << QStringList{"1=A;:SYST"} << 1;
    QTest::newRow("name with colon") << m << acw << QStringList{"1=A:B"} << 1;
    QTest::newRow("name with blank") << m << acw << QStringList{"1=AB CD"} << 1;
    QTest::newRow("name with line feed") << m << acw << QStringList{"1=AB\nFUNC"} << 1;
    QTest::newRow("name with carriage return") << m << acw << QStringList{"1=AB\r"} << 1;
    // Eleven characters are over the limit; a long name is refused, not shortened.
    QTest::newRow("name too long") << m << acw << QStringList{"1=ABCDEFGHIJK"} << 1;
    // The first character is not ASCII but becomes a plain S in upper case, so testing an
    // upper-cased copy would let it through. The check has to look at the text as it stands.
    QTest::newRow("name upper-cases to letters") << m << acw << QStringList{QStringLiteral("1=\u017fTEP")} << 1;
    // Two blanks follow the default name here; the blank that the default carries does not open
    // the way for similar texts.
    QTest::newRow("name default look-alike") << m << acw << QStringList{"1=MANU_NAME  "} << 1;
    // A well-formed number is not enough: the row holds step 1, and a 7 would make the load write
    // to a different step.
    QTest::newRow("step of another row") << m << acw << QStringList{"0=7"} << 0;
    QTest::newRow("step with command") << m << acw << QStringList{"0=1;:FUNC:TEST ON"} << 0;
    // Ordinary number conversion accepts a leading plus, so the digits have to be checked one by
    // one.
    QTest::newRow("step signed") << m << acw << QStringList{"0=+1"} << 0;
    // The word is correct, but this model does not offer the function.
    QTest::newRow("function not offered") << QByteArray("QVT-4101") << QStringLiteral("GB") << QStringList{} << 2;
    QTest::newRow("function with blank") << m << QStringLiteral("ACW ") << QStringList{} << 2;
    QTest::newRow("function lower case") << m << QStringLiteral("acw") << QStringList{} << 2;
    // Frequencies are matched against fixed words, not a range, so 55 is refused although it lies
    // between 50 and 60.
    QTest::newRow("frequency not a word") << m << acw << QStringList{"3=55"} << 3;
    QTest::newRow("frequency with command") << m << acw << QStringList{"3=50;:FUNC:TEST ON"} << 3;
    QTest::newRow("volt with command") << m << acw << QStringList{"4=1.500;:FUNC:TEST ON"} << 4;
    // A conversion to double would accept 1e3, and the sign of the next row as well; the cell text
    // has to be held to digits and one point.
    QTest::newRow("volt exponent") << m << acw << QStringList{"4=1e3"} << 4;
    QTest::newRow("volt signed") << m << acw << QStringList{"4=-1.5"} << 4;
    QTest::newRow("volt blank inside") << m << acw << QStringList{"4=1. 5"} << 4;
    QTest::newRow("volt two points") << m << acw << QStringList{"4=1.5.0"} << 4;
    // Outer blanks are dropped from numbers, as the comma test shows, but a tab is not treated as
    // one.
    QTest::newRow("volt tab") << m << acw << QStringList{"4=1.5\t"} << 4;
    QTest::newRow("Hi_Set letters") << m << acw << QStringList{"6=abc"} << 6;
    // The Lo_Set cell is valid by itself. Its window and reply format come from Hi_Set, so when
    // that cannot be read the exchange cannot be worked out and is refused too.
    QTest::newRow("Lo_Set after bad Hi_Set") << m << acw << QStringList{"6=abc", "8=0.000"} << 8;
    // The current in column 4 is needed for the limit voltage, so a bad current also stops the
    // resistance.
    QTest::newRow("GB Hi with bad current") << m << QStringLiteral("GB") << QStringList{"4=x", "6=100.0"} << 6;
    // The unit sits in the column after the value, so a bad cell 9 is reported when column 8 is
    // translated.
    QTest::newRow("IR unit not a word") << m << QStringLiteral("IR") << QStringList{"9=X_ohm"} << 8;
    QTest::newRow("IR unit with blank") << m << QStringLiteral("IR") << QStringList{"7=G_ohm "} << 6;
    // Cells hold the designer's words, such as Stop and Continue. The instrument's own words are
    // refused, so that a cell is translated and not passed through.
    QTest::newRow("ARC mode instrument word") << m << acw << QStringList{"14=ON_CONT"} << 14;
    QTest::newRow("ARC value with colon") << m << acw << QStringList{"14=Stop", "15=2:0"} << 15;
    // Words are matched with their letter case: On is accepted, ON is not.
    QTest::newRow("pass hold upper case") << m << acw << QStringList{"16=ON"} << 16;
    QTest::newRow("fail mode instrument word") << m << acw << QStringList{"17=CONT"} << 17;
    QTest::newRow("max hold with semicolon") << m << acw << QStringList{"18=Off;"} << 18;
    QTest::newRow("ground with control") << m << acw << QStringList{QStringLiteral("19=Off\u0007")} << 19;
    // The first character is a decimal digit in Unicode but not in ASCII, so a Unicode-aware digit
    // test would accept it.
    QTest::newRow("timer non-ASCII digit") << m << acw << QStringList{QStringLiteral("13=\u0661.0")} << 13;
  }
  void hostileCellsAreRefused() {
    QFETCH(QByteArray, model);
    QFETCH(QString, function);
    QFETCH(QStringList, cells);
    QFETCH(int, column);
    const FieldExchange exchange = Translate(model, function, cells, column);
    QVERIFY(exchange.argumentRefused);
    QVERIFY(!exchange.IsSent());
    // The command text stays empty, so a caller that overlooked the refusal would have nothing to
    // send. The label is still filled in, so the failure can be reported with its field.
    QVERIFY(exchange.commandText.isEmpty());
    QVERIFY(!exchange.fieldLabel.isEmpty());
  }
};

// Both classes are registered separately. They are Q_OBJECT classes defined in a .cpp, so the
// generated .moc has to be included at the end, after their definitions.
QVT_REGISTER_TEST(TestNumberTexts);
QVT_REGISTER_TEST(TestColumnTranslation);

#include "TestColumnTranslation.moc"
