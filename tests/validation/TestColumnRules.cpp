/*
 * Checks RunColumnRule, which judges one cell of a test step against the limits of the instrument
 * model. A table row names the model, the function, the changed cells and the field code; rules()
 * builds the step with StepWith, runs the rule and compares verdict, message keys and rewritten
 * cells as text. Two smaller tests cover how cells are read: the name of an unreadable cell and
 * the decimal comma. The last one calls StepRowReader directly for whole numbers.
 */
#include "RuleTestSupport.h"
#include "support/MultiTestMain.h"
#include "validation/ColumnRules.h"

#include <QTest>

using namespace qvt;
using namespace qvt::test;

namespace {

const QByteArray k50 = "QVT-4104";   // 50 W, every function, IR in whole M_ohm
const QByteArray k100 = "QVT-4204";  // 100 W, every function, IR unit per limit
const QByteArray kNone = "";         // nothing identified
const QString ACW = QStringLiteral("ACW");
const QString DCW = QStringLiteral("DCW");
const QString IR = QStringLiteral("IR");
const QString GB = QStringLiteral("GB");

// Gives the verdict a readable name for the tables and for failure output. The switch has no
// default, so a compiler can point out a kind added later; such a kind would give an empty name
// here and fail its row.
QString VerdictName(CellVerdictKind kind) {
  switch (kind) {
    case CellVerdictKind::Valid:
      return QStringLiteral("valid");
    case CellVerdictKind::Invalid:
      return QStringLiteral("invalid");
    case CellVerdictKind::ImmediateEnd:
      return QStringLiteral("end");
    case CellVerdictKind::Unreadable:
      return QStringLiteral("unreadable");
  }
  return {};
}

}  // namespace

// Cells are named by column number: 1 name, 4 test value, 6 Hi, 8 Lo, 10 Ref, 12 Ramp, 13 Timer,
// 14 ARC mode, 15 ARC value, with 7, 9 and 11 holding the units of Hi, Lo and Ref. Field codes are
// a separate numbering: 1 name, 2 test value, 3 Hi, 4 Lo, 5 Ref, 6 Ramp, 7 Timer, 8 ARC.
class TestColumnRules : public QObject {
  Q_OBJECT

  static void Row(const char* name, const QByteArray& model, bool fwExtended,
                  const QString& function, const QString& cells, int code, const char* verdict,
                  const char* message, const char* changes) {
    // The order of the values must match the addColumn calls in rules_data. The plain C strings
    // become QString here because those columns are declared as QString.
    QTest::newRow(name) << model << fwExtended << function << cells << code
                        << QString::fromLatin1(verdict) << QString::fromLatin1(message)
                        << QString::fromLatin1(changes);
  }

 private slots:
  // One row per case: the step (model defaults of the function plus the cells
  // named), the field code checked, and what the rule decides: its verdict,
  // the message keys and the cells that differ after the write-back.
  void rules_data() {
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<bool>("fwExtended");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("cells");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("changes");

    // Step_Name
    Row("name Step_01", k50, false, ACW, "1=Step_01", 1, "valid", "", "");
    // A name may be empty. Otherwise it has up to 10 characters and starts with a letter; digits
    // and underscores are accepted after that, while blanks and hyphens are refused.
    Row("name empty", k50, false, ACW, "1=", 1, "valid", "", "");
    Row("name of 10", k50, false, ACW, "1=ABCDEFGHIJ", 1, "valid", "", "");
    Row("name of 11", k50, false, ACW, "1=ABCDEFGHIJK", 1, "invalid", "N1", "");
    Row("name digit first", k50, false, ACW, "1=1STEP", 1, "invalid", "N1", "");
    Row("name hyphen", k50, false, ACW, "1=AB-CD", 1, "invalid", "N1", "");
    Row("name underscore first", k50, false, ACW, "1=_AB", 1, "invalid", "N1", "");
    Row("name blank inside", k50, false, ACW, "1=AB CD", 1, "invalid", "N1", "");

    // Test value: bounds at and just past each limit, rounding first
    Row("ACW 0.1 old fw", k50, false, ACW, "4=0.1", 2, "valid", "", "4=0.100");
    // Rounding comes before the range test: 0.0996 lies below 0.1 but becomes 0.100 and passes. At
    // the upper end 5.0004 passes as 5.000, whereas 5.001 survives the rounding and is refused.
    Row("ACW 0.0996 rounds to 0.100", k50, false, ACW, "4=0.0996", 2, "valid", "", "4=0.100");
    Row("ACW 0.07 old fw", k50, false, ACW, "4=0.07", 2, "invalid", "V1", "");
    // The extended firmware flag lowers the minimum from 0.1 to 0.05 and also selects another
    // message, V2 in place of V1.
    Row("ACW 0.07 new fw", k50, true, ACW, "4=0.07", 2, "valid", "", "4=0.070");
    Row("ACW 0.05 new fw", k50, true, ACW, "4=0.05", 2, "valid", "", "4=0.050");
    Row("ACW 0.049 new fw", k50, true, ACW, "4=0.049", 2, "invalid", "V2", "");
    Row("ACW 5", k50, false, ACW, "4=5", 2, "valid", "", "4=5.000");
    Row("ACW 5.0004 rounds to 5", k50, false, ACW, "4=5.0004", 2, "valid", "", "4=5.000");
    Row("ACW 5.001", k50, false, ACW, "4=5.001", 2, "invalid", "V1", "");
    // The ACW range applies even when no model family is known. Compare the DCW power limit below,
    // which is dropped in that case.
    Row("ACW 5.001 family none", kNone, false, ACW, "4=5.001", 2, "invalid", "V1", "");
    Row("DCW 6.1", k50, false, DCW, "4=6.1", 2, "valid", "", "4=6.100");
    Row("DCW 6.101 50W", k50, false, DCW, "4=6.101", 2, "invalid", "V3", "");
    Row("DCW 0.07 50W new fw", k50, true, DCW, "4=0.07", 2, "valid", "", "4=0.070");
    Row("DCW 0.04 50W new fw", k50, true, DCW, "4=0.04", 2, "invalid", "V5", "");
    // DCW is also limited by power, test value times Hi: 5 kV at 10 mA is exactly 50 W and passes,
    // 5.001 kV gives 50.01 W and fails although it is within the voltage range.
    Row("DCW 5kV 10mA is 50W", k50, false, DCW, "4=5|6=10.00", 2, "valid", "", "4=5.000");
    Row("DCW 5.001kV 10mA 50W", k50, false, DCW, "4=5.001|6=10.00", 2, "invalid", "V3", "");
    Row("DCW 5.001kV 10mA 50W new fw", k50, true, DCW, "4=5.001|6=10.00", 2, "invalid", "V5", "");
    // 6 kV at 16.7 mA is 100.2 W and fails on the 100 W model; at 16.6 mA it is 99.6 W and passes.
    // The message depends on both the power class and the firmware flag.
    Row("DCW 6kV 16.7mA 100W", k100, false, DCW, "4=6|6=16.7", 2, "invalid", "V4", "");
    Row("DCW 6kV 16.7mA 100W new fw", k100, true, DCW, "4=6|6=16.7", 2, "invalid", "V6", "");
    Row("DCW 6kV 16.6mA 100W", k100, false, DCW, "4=6|6=16.6", 2, "valid", "", "4=6.000");
    // Without a family there is no power limit to apply, so 100.2 W passes, but the voltage range
    // remains and reports a message of its own in the next row.
    Row("DCW power family none", kNone, false, DCW, "4=6|6=16.7", 2, "valid", "", "4=6.000");
    Row("DCW range family none", kNone, false, DCW, "4=6.2", 2, "invalid", "DcwRangeNoFamily", "");
    // IR voltages are raised to the next step of 0.05 and not rounded to the nearest: 0.37 becomes
    // 0.400, while 0.35 is already a step and stays.
    Row("IR 0.37 raised", k50, false, IR, "4=0.37", 2, "valid", "", "4=0.400");
    Row("IR 0.35 stays", k50, false, IR, "4=0.35", 2, "valid", "", "4=0.350");
    // The 100 W IR model has an additional step at 0.125, so 0.11 stops there. On the 50 W model
    // the same entry goes up to 0.150.
    Row("IR 0.11 on 100W IR model", k100, false, IR, "4=0.11", 2, "valid", "", "4=0.125");
    Row("IR 0.13 on 100W IR model", k100, false, IR, "4=0.13", 2, "valid", "", "4=0.150");
    Row("IR 0.11 on 50W", k50, false, IR, "4=0.11", 2, "valid", "", "4=0.150");
    Row("IR 0.13 on 50W", k50, false, IR, "4=0.13", 2, "valid", "", "4=0.150");
    Row("IR 0.04 raised to 0.05", k50, false, IR, "4=0.04", 2, "valid", "", "4=0.050");
    Row("IR 1", k50, false, IR, "4=1", 2, "valid", "", "4=1.000");
    // The range is tested after raising: 1.01 would go to the next step above 1 and is refused.
    // Zero is refused too and not raised to 0.05.
    Row("IR 1.01 raised past 1", k50, false, IR, "4=1.01", 2, "invalid", "V7", "");
    Row("IR 0", k50, false, IR, "4=0", 2, "invalid", "V7", "");
    Row("GB 3", k50, false, GB, "4=3", 2, "valid", "", "4=3.00");
    Row("GB 2.99", k50, false, GB, "4=2.99", 2, "invalid", "V8", "");
    Row("GB 33 with 100 mohm", k50, false, GB, "4=33", 2, "valid", "", "4=33.00");
    Row("GB 33.01", k50, false, GB, "4=33.01", 2, "invalid", "V8", "");
    // The GB limit is a voltage, the current times the sum of Hi and Ref: 30 A across 150 + 30
    // mohm is 5.4 V and just passes, while 180.1 mohm gives 5.403 V. This holds without a known
    // family as well.
    Row("GB 30A 150+30 mohm is 5.4V", k50, false, GB, "4=30|6=150.0|10=30.0", 2, "valid", "",
        "4=30.00");
    Row("GB 30A 150+30.1 mohm", k50, false, GB, "4=30|6=150.0|10=30.1", 2, "invalid", "V8", "");
    Row("GB voltage family none", kNone, false, GB, "4=30|6=150.0|10=30.1", 2, "invalid", "V8", "");

    // Hi_Set, ACW and DCW
    Row("ACW Hi 42.04 rounds to 42.0", k50, false, ACW, "6=42.04", 3, "valid", "",
        "6=42.0|8=0.0|10=0.0");
    // 42.06 rounds to 42.1, above the 50 W limit of 42, whereas 42.04 in the row before rounds
    // down to 42.0 and passes.
    Row("ACW Hi 42.06 50W", k50, false, ACW, "6=42.06", 3, "invalid", "H1", "");
    // The size of Hi decides the number of decimals, and Lo and Ref are rewritten to match. 12.34
    // keeps one decimal, so both of them become 0.0.
    Row("ACW Hi 12.34 rewrites Lo and Ref", k50, false, ACW, "6=12.34", 3, "valid", "",
        "6=12.3|8=0.0|10=0.0");
    Row("ACW Hi 0.001", k50, false, ACW, "6=0.001", 3, "valid", "", "");
    Row("ACW Hi 0.0004 rounds to 0", k50, false, ACW, "6=0.0004", 3, "invalid", "H1", "");
    // Hi has to be greater than Lo, not equal to it. The next row shows that Ref is not compared
    // here; the rule for Ref makes that comparison when its own cell is checked.
    Row("ACW Hi equal to Lo", k50, false, ACW, "6=0.5|8=0.5", 3, "invalid", "H1", "");
    Row("ACW Hi below Ref not tested", k50, false, ACW, "6=0.5|10=0.8", 3, "valid", "",
        "6=0.500|10=0.800");
    Row("ACW Hi 110 100W", k100, false, ACW, "6=110", 3, "valid", "", "6=110.0|8=0.0|10=0.0");
    Row("ACW Hi 110.1 100W", k100, false, ACW, "6=110.1", 3, "invalid", "H3", "");
    // With Hi at 35 on the 50 W model, Ramp plus Timer may reach 240: 40.0 + 200.0 passes and 40.0
    // + 200.1 fails. At Hi 41 the limit no longer applies and 240.1 passes.
    Row("ACW Hi 35 Ramp+Timer 240", k50, false, ACW, "6=35|12=40.0|13=200.0", 3, "valid", "",
        "6=35.0|8=0.0|10=0.0");
    Row("ACW Hi 35 Ramp+Timer 240.1", k50, false, ACW, "6=35|12=40.0|13=200.1", 3, "invalid", "RT1",
        "");
    Row("ACW Hi 41 Ramp+Timer 240.1", k50, false, ACW, "6=41|12=40.0|13=200.1", 3, "valid", "",
        "6=41.0|8=0.0|10=0.0");
    Row("ACW Hi 90 Ramp+Timer 241 100W", k100, false, ACW, "6=90|12=100.0|13=141.0", 3, "invalid",
        "RT2", "");
    // The ARC limits are looked up with Hi as typed. 1.104 is refused with ARC 1.5, while the row
    // below passes with 1.1, so rounding Hi before the lookup would change the verdict.
    Row("ACW Hi 1.104 ARC 1.5 uses unrounded Hi", k50, false, ACW, "6=1.104|14=Stop|15=1.5", 3,
        "invalid", "A1", "");
    Row("ACW Hi 1.1 ARC 1.5", k50, false, ACW, "6=1.1|14=Stop|15=1.5", 3, "valid", "",
        "6=1.100|15=1.500");
    Row("ACW Hi 5 ARC 1.5 100W", k100, false, ACW, "6=5|14=Continue|15=1.5", 3, "invalid", "A3",
        "");
    Row("ACW Hi 0.5 ARC 1.5 100W", k100, false, ACW, "6=0.5|14=Continue|15=1.5", 3, "valid", "",
        "6=0.500|15=1.500");
    // Fixes the order of the tests: the sum is 241.0 and the ARC value is high as well, but the
    // Ramp and Timer message is the one reported.
    Row("ACW Ramp+Timer before ARC", k50, false, ACW, "6=35|12=40.0|13=201.0|14=Stop|15=90", 3,
        "invalid", "RT1", "");
    Row("DCW Hi 11 50W", k50, false, DCW, "6=11", 3, "valid", "", "6=11.00|8=0.00|10=0.00");
    Row("DCW Hi 11.1 50W", k50, false, DCW, "6=11.1", 3, "invalid", "H2", "");
    // 5 kV times 10.01 mA is 50.05 W. Changing Hi can break the power limit just as changing the
    // voltage can, so both rules test it.
    Row("DCW Hi 10.01 at 5kV is 50.05W", k50, false, DCW, "4=5.000|6=10.01", 3, "invalid", "H2",
        "");
    Row("DCW Hi 21 100W", k100, false, DCW, "6=21", 3, "valid", "", "6=21.0|8=0.0|10=0.0");
    Row("DCW Hi 21.1 100W", k100, false, DCW, "6=21.1", 3, "invalid", "H4", "");
    Row("DCW Hi 16.7 at 6kV 100W", k100, false, DCW, "4=6.000|6=16.7", 3, "invalid", "H4", "");
    Row("DCW Hi 5 ARC 25 50W", k50, false, DCW, "6=5|14=Stop|15=25", 3, "invalid", "A2", "");
    // The ARC cell is rewritten with the decimals of Hi too when ARC is on, here 30 to 30.0.
    Row("DCW Hi 15 ARC 30 100W", k100, false, DCW, "6=15|14=Stop|15=30", 3, "valid", "",
        "6=15.0|8=0.0|10=0.0|15=30.0");
    // Without a family the upper limit of Hi and the ARC limits are skipped, but the cells are
    // still brought to the usual number of decimals.
    Row("ACW Hi 500 family none", kNone, false, ACW, "6=500", 3, "valid", "",
        "6=500.0|8=0.0|10=0.0");
    Row("ACW Hi ARC family none", kNone, false, ACW, "6=5|14=Stop|15=99", 3, "valid", "",
        "6=5.00|8=0.00|10=0.00|15=99.00");

    // Hi_Set, GB
    Row("GB Hi 650", k50, false, GB, "6=650", 3, "valid", "", "6=650.0");
    // The range for GB is 0.1 to 650 mohm. The voltage limit applies in addition: at 30 A with Ref
    // 30 the highest Hi is 150.
    Row("GB Hi 650.1", k50, false, GB, "6=650.1", 3, "invalid", "H7", "");
    Row("GB Hi 0.1", k50, false, GB, "6=.1", 3, "valid", "", "6=0.1");
    Row("GB Hi 0.04 rounds to 0", k50, false, GB, "6=0.04", 3, "invalid", "H7", "");
    Row("GB Hi 150 at 30A Ref 30", k100, false, GB, "4=30.00|6=150|10=30", 3, "valid", "",
        "6=150.0|10=30.0");
    Row("GB Hi 150.1 at 30A Ref 30", k100, false, GB, "4=30.00|6=150.1|10=30", 3, "invalid", "H7",
        "");

    // Hi_Set, IR: whole M_ohm (50 W) and unit per limit (100 W)
    Row("IR50 Hi 12000 no limit", k50, false, IR, "6=12000", 3, "end", "", "6=10000");
    // 9999 is the highest real limit in whole M_ohm. Anything greater means "no limit": the row
    // above writes 10000 and gives the verdict "end" and no refusal.
    Row("IR50 Hi 9999", k50, false, IR, "6=9999", 3, "valid", "", "");
    Row("IR50 Hi 2", k50, false, IR, "6=2", 3, "valid", "", "");
    // Hi is 1 and Lo is 0 here, so the refusal comes from the minimum of 2 and not from the
    // comparison with Lo.
    Row("IR50 Hi 1", k50, false, IR, "6=1|8=0", 3, "invalid", "H5", "");
    Row("IR50 Hi equal to Lo", k50, false, IR, "6=5|8=5", 3, "invalid", "H5", "");
    // The whole-number read ignores the blanks, and in this mode a valid Hi is not written back,
    // so the text stays as typed.
    Row("IR50 Hi keeps its text", k50, false, IR, "6= 12 ", 3, "valid", "", "");
    Row("IR100 Hi 50 G", k100, false, IR, "6=50", 3, "valid", "", "6=50.00");
    // In G_ohm 50 is the highest real limit. 50.5 becomes the mark 60.00 with the verdict "end",
    // just as 10000 marks it in whole M_ohm.
    Row("IR100 Hi 50.5 G no limit", k100, false, IR, "6=50.5", 3, "end", "", "6=60.00");
    Row("IR100 Hi 0.002 G", k100, false, IR, "6=0.002", 3, "valid", "", "");
    Row("IR100 Hi 0.001 G", k100, false, IR, "6=0.001|8=0", 3, "invalid", "H6", "");
    Row("IR100 Hi 9.8764 G rounds", k100, false, IR, "6=9.8764", 3, "valid", "", "6=9.876");
    // From 1000 M_ohm up the value moves to G_ohm and the unit cell changes with it: 2500 becomes
    // 2.500. 999 stays as it is.
    Row("IR100 Hi 2500 M becomes G", k100, false, IR, "6=2500|7=M_ohm", 3, "valid", "",
        "6=2.500|7=G_ohm");
    Row("IR100 Hi 50000 M", k100, false, IR, "6=50000|7=M_ohm", 3, "valid", "", "6=50.00|7=G_ohm");
    Row("IR100 Hi 60000 M no limit", k100, false, IR, "6=60000|7=M_ohm", 3, "end", "",
        "6=60.00|7=G_ohm");
    Row("IR100 Hi 999 M stays M", k100, false, IR, "6=999|7=M_ohm", 3, "valid", "", "");
    Row("IR100 Hi 2 M", k100, false, IR, "6=2|7=M_ohm", 3, "valid", "", "");
    Row("IR100 Hi 1 M equal to Lo", k100, false, IR, "6=1|7=M_ohm", 3, "invalid", "H6", "");
    // Both limits are in M_ohm when typed, so 2500 is below 3000 and refused. The conversion of Hi
    // to G_ohm is still among the writes: a refusal does not mean that no cell changes.
    Row("IR100 Hi 2500 M below Lo 3000 M", k100, false, IR, "6=2500|7=M_ohm|8=3000", 3, "invalid",
        "H6", "6=2.500|7=G_ohm");
    Row("IR Hi family none", kNone, false, IR, "6=123456", 3, "valid", "", "");

    // Lo_Set
    Row("ACW Lo 0.5", k50, false, ACW, "8=0.5", 4, "valid", "", "8=0.500");
    // The default Hi is 1, so this is the equal case; Lo has to be strictly below Hi, with or
    // without a known family.
    Row("ACW Lo equal to Hi", k50, false, ACW, "8=1", 4, "invalid", "L1", "");
    Row("ACW Lo equal to Hi family none", kNone, false, ACW, "8=1", 4, "invalid", "L1", "");
    Row("ACW Lo one decimal by Hi", k50, false, ACW, "6=12.3|8=5.44", 4, "valid", "", "8=5.4");
    // Rounding comes before the comparison with Hi: 99.96 becomes 100.0, equal to the default Hi,
    // and is refused, while 99.94 becomes 99.9 and passes.
    Row("GB Lo 99.96 rounds up to Hi", k50, false, GB, "8=99.96", 4, "invalid", "L1", "");
    Row("GB Lo 99.94", k50, false, GB, "8=99.94", 4, "valid", "", "8=99.9");
    // Exact halves of the typed text round away from zero, as in the file and the commands
    Row("ACW Lo half 0.25", k50, false, ACW, "6=12.3|8=0.25", 4, "valid", "", "8=0.3");
    Row("ACW Lo half 0.125", k50, false, ACW, "6=5.00|8=0.125", 4, "valid", "", "8=0.13");
    // As a double 1.005 is stored slightly below its decimal value, so rounding the double would
    // give 1.00. The expected 1.01 needs rounding based on the typed digits. 0.125 is an exact
    // tie, which rounding to even would turn into 0.12.
    Row("ACW Lo half 1.005", k50, false, ACW, "6=5.00|8=1.005", 4, "valid", "", "8=1.01");
    Row("GB Lo half 2.25", k50, false, GB, "8=2.25", 4, "valid", "", "8=2.3");
    Row("GB Lo half 1.15", k50, false, GB, "8=1.15", 4, "valid", "", "8=1.2");
    Row("IR50 Lo half 10.5", k50, false, IR, "8=10.5", 4, "valid", "", "8=11");
    Row("IR50 Lo 1", k50, false, IR, "8=1", 4, "valid", "", "");
    Row("IR50 Lo 0", k50, false, IR, "8=0", 4, "invalid", "L2", "");
    // Lo is rounded to a whole number before the minimum of 1 is tested, so 1.4 passes as 1.
    Row("IR50 Lo 1.4 rounds to 1", k50, false, IR, "8=1.4", 4, "valid", "", "8=1");
    Row("IR50 Lo 9998 under 9999", k50, false, IR, "8=9998", 4, "valid", "", "");
    Row("IR50 Lo equal to Hi", k50, false, IR, "8=9999", 4, "invalid", "L2", "");
    // Lo has a unit cell of its own, column 9, and changes unit at 1000 M_ohm like Hi does. Hi may
    // stay in another unit, so the comparison has to take the units into account.
    Row("IR100 Lo 1000 M becomes G", k100, false, IR, "8=1000", 4, "valid", "", "8=1.000|9=G_ohm");
    Row("IR100 Lo 999 M", k100, false, IR, "8=999", 4, "valid", "", "");
    Row("IR100 Lo 0 M", k100, false, IR, "8=0", 4, "invalid", "L3", "");
    Row("IR100 Lo 0.001 G", k100, false, IR, "8=0.001|9=G_ohm", 4, "valid", "", "");
    Row("IR100 Lo 0.0004 G rounds to 0", k100, false, IR, "8=0.0004|9=G_ohm", 4, "invalid", "L3",
        "");
    Row("IR100 Lo 50 G equal to Hi", k100, false, IR, "8=50|9=G_ohm", 4, "invalid", "L3", "");
    // From 10 G_ohm up two decimals are kept, so 12.344 becomes 12.34; Hi 9.8764 above kept three.
    Row("IR100 Lo 12.344 G two decimals", k100, false, IR, "8=12.344|9=G_ohm", 4, "valid", "",
        "8=12.34");

    // Ref
    Row("ACW Ref 0", k50, false, ACW, "10=0", 5, "valid", "", "10=0.000");
    Row("ACW Ref equal to Hi", k50, false, ACW, "10=1", 5, "invalid", "R1", "");
    Row("GB Ref 30 at 30A Hi 150", k50, false, GB, "4=30.00|6=150.0|10=30", 5, "valid", "",
        "10=30.0");
    // The same voltage limit as for the test value and Hi: 30 A across 150 + 30.1 mohm is 5.403 V.
    // Each of the three rules reports it with its own message.
    Row("GB Ref 30.1 at 30A Hi 150", k50, false, GB, "4=30.00|6=150.0|10=30.1", 5, "invalid", "R2",
        "");
    Row("GB Ref voltage family none", kNone, false, GB, "4=30.00|6=150.0|10=30.1", 5, "invalid",
        "R2", "");
    // Zero is allowed for Ref, unlike for Lo, where the same entry is refused.
    Row("IR50 Ref 0", k50, false, IR, "10=0", 5, "valid", "", "");
    // The IR rule reports two messages together, the general one and the one for its unit mode: R3
    // for whole M_ohm, R4 for a unit per limit.
    Row("IR50 Ref equal to Hi", k50, false, IR, "10=9999", 5, "invalid", "R1+R3", "");
    Row("IR100 Ref 0 M", k100, false, IR, "10=0", 5, "valid", "", "");
    Row("IR100 Ref 1000 M becomes G", k100, false, IR, "10=1000", 5, "valid", "",
        "10=1.000|11=G_ohm");
    Row("IR100 Ref 50 G equal to Hi", k100, false, IR, "10=50|11=G_ohm", 5, "invalid", "R1+R4", "");

    // Ramp and Timer
    Row("DCW Ramp 999.9", k50, false, DCW, "12=999.90", 6, "valid", "", "12=999.9");
    // The highest Ramp is 999.9, the lowest 0.1 for DCW. 0.04 rounds to 0.0 and is refused, so
    // rounding comes first here as well.
    Row("DCW Ramp 1000", k50, false, DCW, "12=1000", 6, "invalid", "P1", "");
    Row("DCW Ramp 0.1", k50, false, DCW, "12=0.1", 6, "valid", "", "");
    Row("DCW Ramp 0.04 rounds to 0", k50, false, DCW, "12=0.04", 6, "invalid", "P1", "");
    Row("DCW Ramp 12.34", k50, false, DCW, "12=12.34", 6, "valid", "", "12=12.3");
    Row("ACW Ramp+Timer 240 50W", k50, false, ACW, "6=35.0|12=40|13=200.0", 6, "valid", "",
        "12=40.0");
    // The sum of 40.1 and 200.0 passes 240. The Ramp rule and the Timer rule both test it, since
    // either cell can push the total over the limit.
    Row("ACW Ramp+Timer 240.1 50W", k50, false, ACW, "6=35.0|12=40.1|13=200.0", 6, "invalid", "RT1",
        "");
    Row("ACW Ramp+Timer 240.1 100W", k100, false, ACW, "6=80.0|12=40.1|13=200.0", 6, "invalid",
        "RT2", "");
    // Without a family the sum is not limited, though the Ramp cell is still rewritten to one
    // decimal.
    Row("ACW Ramp+Timer family none", kNone, false, ACW, "6=35.0|12=40.10|13=200.0", 6, "valid", "",
        "12=40.1");
    Row("ACW Timer 0.5", k50, false, ACW, "13=0.50", 7, "valid", "", "13=0.5");
    Row("ACW Timer 0.4", k50, false, ACW, "13=0.4", 7, "invalid", "T1", "");
    Row("ACW Timer 999.9", k50, false, ACW, "13=999.94", 7, "valid", "", "13=999.9");
    Row("ACW Timer 1000", k50, false, ACW, "13=1000", 7, "invalid", "T1", "");
    Row("GB Timer 0.5", k50, false, GB, "13=.5", 7, "valid", "", "13=0.5");
    // For IR the lowest Timer value is 1 on old firmware, with message T2. With the extended flag
    // IR follows the common minimum of 0.5, and message T1 is used.
    Row("IR Timer 0.5 old fw", k50, false, IR, "13=0.5", 7, "invalid", "T2", "");
    Row("IR Timer 1 old fw", k50, false, IR, "13=1", 7, "valid", "", "13=1.0");
    Row("IR Timer 0.5 new fw", k50, true, IR, "13=0.50", 7, "valid", "", "13=0.5");
    Row("IR Timer 0.4 new fw", k50, true, IR, "13=0.4", 7, "invalid", "T1", "");
    Row("ACW Timer Ramp+Timer 240.1 50W", k50, false, ACW, "6=35.0|12=40.0|13=200.1", 7, "invalid",
        "RT1", "");
    Row("ACW Timer Ramp+Timer 240.1 100W", k100, false, ACW, "6=100.0|12=0.1|13=240", 7, "invalid",
        "RT2", "");

    // ARC value
    Row("ARC Off not checked", k50, false, ACW, "15=999", 8, "valid", "", "");
    // ARC is checked only when the mode cell is not Off. At the default Hi of 1 the 50 W model
    // accepts 2 and refuses 2.001 and 0.999.
    Row("ARC 50W Hi 1 ARC 2", k50, false, ACW, "14=Stop|15=2", 8, "valid", "", "15=2.000");
    Row("ARC 50W Hi 1 ARC 2.001", k50, false, ACW, "14=Stop|15=2.001", 8, "invalid", "A1", "");
    Row("ARC 50W Hi 1 ARC 0.999", k50, false, ACW, "14=Stop|15=0.999", 8, "invalid", "A1", "");
    // Hi 1.105 belongs to no row of the ARC limits, so there is nothing to compare with and even
    // 50 passes. DCW at 15.0 on the 50 W model behaves the same way.
    Row("ARC 50W Hi in no row", k50, false, ACW, "6=1.105|14=Stop|15=50", 8, "valid", "",
        "15=50.00");
    Row("ARC 50W DCW Hi 15 in no row", k50, false, DCW, "6=15.0|14=Stop|15=50", 8, "valid", "",
        "15=50.0");
    Row("ARC 50W DCW Hi 5 ARC 21", k50, false, DCW, "6=5.00|14=Stop|15=21", 8, "invalid", "A2", "");
    Row("ARC 50W ACW Hi 42 ARC 80", k50, false, ACW, "6=42.0|14=Stop|15=80", 8, "valid", "",
        "15=80.0");
    Row("ARC 50W ACW Hi 42 ARC 80.1", k50, false, ACW, "6=42.0|14=Stop|15=80.1", 8, "invalid", "A1",
        "");
    // The 100 W model has limits of its own: at Hi 0.5 an ARC value of 0 is allowed, and 2.001 is
    // too much.
    Row("ARC 100W Hi 0.5 ARC 0", k100, false, ACW, "6=0.500|14=Stop|15=0", 8, "valid", "",
        "15=0.000");
    Row("ARC 100W Hi 0.5 ARC 2.001", k100, false, ACW, "6=0.500|14=Stop|15=2.001", 8, "invalid",
        "A3", "");
    Row("ARC 100W Hi 5 ARC 1.5", k100, false, ACW, "6=5.00|14=Continue|15=1.5", 8, "invalid", "A3",
        "");
    // The limits grow with Hi: 200 is the highest ARC value at 110 for ACW, and 40 at 21 for DCW.
    Row("ARC 100W ACW Hi 110 ARC 200", k100, false, ACW, "6=110.0|14=Stop|15=200", 8, "valid", "",
        "15=200.0");
    Row("ARC 100W ACW Hi 110 ARC 200.1", k100, false, ACW, "6=110.0|14=Stop|15=200.1", 8, "invalid",
        "A3", "");
    Row("ARC 100W DCW Hi 21 ARC 40", k100, false, DCW, "6=21.0|14=Stop|15=40", 8, "valid", "",
        "15=40.0");
    Row("ARC 100W DCW Hi 21 ARC 40.1", k100, false, DCW, "6=21.0|14=Stop|15=40.1", 8, "invalid",
        "A4", "");
    Row("ARC family none", kNone, false, ACW, "14=Stop|15=500", 8, "valid", "", "15=500.000");

    // Text that is no number stops the rule and names the cell
    Row("test value not a number", k50, false, ACW, "4=abc", 2, "unreadable", "", "");
    // The rule for the test value also reads Hi for the power, so a broken Hi cell stops it
    // although the test value itself is fine.
    Row("Hi of DCW power not a number", k50, false, DCW, "4=1|6=1..0", 2, "unreadable", "", "");
    Row("IR50 whole read not a number", k50, false, IR, "6=12a", 3, "unreadable", "", "");
    Row("Ramp not a number", k50, false, ACW, "12=0.5s", 6, "unreadable", "", "");
    Row("infinity is no number", k50, false, ACW, "13=inf", 7, "unreadable", "", "");
  }

  void rules() {
    QFETCH(QByteArray, model);
    QFETCH(bool, fwExtended);
    QFETCH(QString, function);
    QFETCH(QString, cells);
    QFETCH(int, code);
    QFETCH(QString, verdict);
    QFETCH(QString, message);
    QFETCH(QString, changes);

    const StepRowCells row = RowCells(StepWith(model, function, cells), 1);
    // The last argument is the decimal-comma flag; this table runs with the point throughout.
    const CellVerdict result = RunColumnRule(code, row, RuleContextFor(model, fwExtended, false));

    QCOMPARE(VerdictName(result.kind), verdict);
    QCOMPARE(KeyNames(result.message), message);
    // Compares cells and not writes, so a write that leaves the text unchanged does not count as a
    // change.
    QCOMPARE(ChangedCells(row, result.writes), changes);
    // Ties the two parts of the result together: the unreadable cell is filled in exactly when the
    // verdict says so.
    QCOMPARE(result.unreadable.has_value(), verdict == u"unreadable");
  }

  void unreadableCellIsNamed_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("cells");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("report");
    QTest::newRow("float") << ACW << "4=1,2" << 2 << 4
                           << "'1,2' is not a valid floating point value";
    // The rule under test belongs to column 4, but the reported column has to be 6, where the bad
    // text stands.
    QTest::newRow("second cell of the row")
        << DCW << "4=1|6=x" << 2 << 6 << "'x' is not a valid floating point value";
    // Whole M_ohm cells go through the whole-number read, which has a different error text from
    // the decimal one.
    QTest::newRow("whole number") << IR << "8=ten" << 4 << 8
                                  << "Cell does not contain integer value: 'ten'";
  }

  void unreadableCellIsNamed() {
    QFETCH(QString, function);
    QFETCH(QString, cells);
    QFETCH(int, code);
    QFETCH(int, column);
    QFETCH(QString, report);
    const StepRowCells row = RowCells(StepWith(k50, function, cells), 1);
    const CellVerdict result = RunColumnRule(code, row, RuleContextFor(k50, false, false));
    // QVERIFY leaves the test when it fails, so the optional is not dereferenced below while
    // empty.
    QVERIFY(result.unreadable);
    QCOMPARE(result.unreadable->column, column);
    QCOMPARE(ConversionErrorText(*result.unreadable), report);
  }

  // On a decimal-comma system the typed comma is the decimal point.
  void commaLocaleReadsCommaAsPoint() {
    // The blanks around "0,5" are part of the cell text, so this also shows that the decimal read
    // ignores them.
    const StepRowCells row = RowCells(StepWith(k50, ACW, "4= 0,5 "), 1);
    const CellVerdict comma = RunColumnRule(2, row, RuleContextFor(k50, false, true));
    QCOMPARE(VerdictName(comma.kind), QStringLiteral("valid"));
    QCOMPARE(ChangedCells(row, comma.writes), QStringLiteral("4=0.500"));
    // Runs the same row again with the flag off; nothing else differs, so the flag alone decides
    // whether the comma can be read.
    const CellVerdict point = RunColumnRule(2, row, RuleContextFor(k50, false, false));
    QCOMPARE(VerdictName(point.kind), QStringLiteral("unreadable"));
  }

  // The whole-number read ignores blanks, reads "" and "-" as 0 and rounds fractions.
  void wholeNumberRead_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("readable");
    QTest::newRow("blanks") << " 42 " << 42 << true;
    QTest::newRow("empty") << "" << 0 << true;
    QTest::newRow("lone minus") << "-" << 0 << true;
    QTest::newRow("fraction rounds up") << "2.6" << 3 << true;
    QTest::newRow("fraction rounds down") << "2.4" << 2 << true;
    QTest::newRow("letters") << "12a" << 0 << false;
    // Too large for an int: the read has to report failure and not deliver a wrapped number.
    QTest::newRow("beyond int") << "99999999999" << 0 << false;
  }

  void wholeNumberRead() {
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(bool, readable);
    StepRowCells cells;
    cells[kHiSet] = text;
    StepRowReader read(cells, false);
    // A failed read returns 0, the same as an empty cell or a lone minus. Failed(), asked after
    // the read, is what tells them apart.
    QCOMPARE(read.Whole(kHiSet), value);
    QCOMPARE(read.Failed(), !readable);
  }
};

QVT_REGISTER_TEST(TestColumnRules);
#include "TestColumnRules.moc"
