/*
 * Checks the wording of the validation messages, since a single blank or line feed is part of what
 * is expected. One test walks the key range and looks at general rules, a data-driven test
 * compares chosen texts character by character, and a last one covers joining several keys and
 * putting the step number in front. The tests share no state, so each can run alone; within the
 * data-driven pair, the _data slot fills the rows that the slot of the same name fetches.
 */
#include "RuleTestSupport.h"
#include "support/MultiTestMain.h"
#include "validation/ValidationMessages.h"

#include <QSet>
#include <QTest>

using namespace qvt;
using namespace qvt::test;

// Lets Qt carry the enum in a QVariant, which addColumn and QFETCH below need. The macro
// specialises a Qt template, so it has to stand outside any namespace and take the qualified name.
Q_DECLARE_METATYPE(qvt::ValidationMessage)

class TestValidationMessages : public QObject {
  Q_OBJECT

 private slots:
  // Every text follows "Step" and the row number, so it must open with a
  // blank or a line feed; and no two keys may share a text.
  void everyTextIsDistinctAndOpensWithASeparator() {
    QSet<QString> seen;
    // The walk assumes that the enumerators run from 0 without gaps and that
    // DcwRangeNoFamilyExtended is the last one. A key added after it would not be visited until
    // this bound is moved.
    for (int k = 0; k <= static_cast<int>(ValidationMessage::DcwRangeNoFamilyExtended); ++k) {
      const auto key = static_cast<ValidationMessage>(k);
      const QString text = ValidationMessageText(key);
      QVERIFY2(!text.isEmpty(), qPrintable(KeyName(key)));
      // front() needs a non-empty string. The check above guarantees that, because QVERIFY2 leaves
      // the test function when it fails.
      QVERIFY2(text.front() == u' ' || text.front() == u'\n', qPrintable(KeyName(key)));
      QVERIFY2(!seen.contains(text), qPrintable(KeyName(key)));
      seen.insert(text);
    }
  }

  // The texts whose blanks, apostrophes, quotes and line feeds are easiest to get wrong.
  void exactTexts_data() {
    QTest::addColumn<ValidationMessage>("key");
    QTest::addColumn<QString>("text");
    using M = ValidationMessage;
    QTest::newRow("V3 blank before the line feed")
        << M::V3
        << QStringLiteral(
               " ''Test_Volt'' over range! 0.1 KV <= Test_Volt <= 6.1 KV ! \n ''Test_Volt * Hi_Set "
               "current''  is greater than 50W !");
    QTest::newRow("V6 no blank before the line feed")
        << M::V6
        << QStringLiteral(
               " ''Test_Volt'' over range! 0.05 KV <= Test_Volt <= 6.1 KV !\n ''Test_Volt * Hi_Set "
               "current''  is greater than 100W !");
    QTest::newRow("V8 two blanks before range")
        << M::V8
        << QStringLiteral(
               " ''Test_Current'' over  range! 3 A <= Test_Current <= 33 A !\n ''(Hi_Set + Ref "
               "resistance)* Test_Current'' is greater than 5.4V");
    QTest::newRow("H5 strict lower bound in the text")
        << M::H5
        << QStringLiteral(
               " ''Hi_Set'' over range! \n Hi_Set > Lo_Set , 2 M_ohm < Hi_Set <= 9999 M_ohm !");
    QTest::newRow("R4 trailing blank")
        << M::R4 << QStringLiteral("\n 0.001 G_ohm < Ref <= 50 G_ohm ! ");
    QTest::newRow("RT2 four lines")
        << M::RT2
        << QStringLiteral(
               " ''Ramp+Timer'' over range! 0.1 S <= Ramp+Timer <= 240 S !\n With the ACW test "
               "function,\n when the test current is between 80mA and 100mA,\n the ramp time + "
               "test timer cannot exceed 240 seconds");
    QTest::newRow("A2 ends in a line feed")
        << M::A2
        << QStringLiteral(
               " ''ARC_Value'' over range! \n The ARC setting range is directly related to the "
               "Hi_Set current limit.\n        HI SET Limit                     ARC range\n  "
               "0.001mA~1.100mA     1.000mA ~2.000mA\n  01.11mA~11.00mA      01.00mA ~20.00mA\n");
    QTest::newRow("A3 padded columns")
        << M::A3
        << QStringLiteral(
               " ''ARC_Value'' over range! \n The ARC setting range is directly related to the "
               "Hi_Set current limit.\n        HI SET Limit                     ARC range\n  "
               "0.001mA~1.100mA         2.000mA     \n  01.11mA~11.00mA      02.00mA ~20.00mA\n  "
               "011.1mA~110.0mA      002.0mA ~200.0mA");
    // The escapes are the UTF-8 bytes of the curly quotes U+201C and U+201D, so this row goes
    // through fromUtf8; in QStringLiteral each escape would become a character of its own.
    QTest::newRow("N1 typographic quotes")
        << M::N1
        << QString::fromUtf8(
               " 10 character Length.(first character must be a letter),\n Note only alphanumeric "
               "characters (A-Z, a-z, 0-9)and the \xE2\x80\x9C_\xE2\x80\x9D underscore character "
               "can be used to set the step test name.");
  }
  void exactTexts() {
    QFETCH(ValidationMessage, key);
    QFETCH(QString, text);
    QCOMPARE(ValidationMessageText(key), text);
  }

  void joinedTextsAndStepPrefix() {
    using M = ValidationMessage;
    QCOMPARE(
        ValidationMessageText(ValidationMessageKeys{M::R1, M::R3}),
        QStringLiteral(" ''Ref'' over range! Ref < Hi_Set !\n 1 M_ohm < Ref <= 9999 M_ohm ! "));
    // The prefix brings no blank and no padding: 3 gives "Step3", and the blank after it comes
    // from the message text.
    QCOMPARE(ComposeStepMessage(3, ValidationMessageText(M::L1)),
             QStringLiteral("Step3 ''Lo_Set'' over range! Lo_Set < Hi_Set !"));
    QCOMPARE(ComposeStepMessage(100, QStringLiteral("\nx")), QStringLiteral("Step100\nx"));
  }
};

QVT_REGISTER_TEST(TestValidationMessages);
#include "TestValidationMessages.moc"
