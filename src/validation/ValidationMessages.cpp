/*
 * Turns the message keys of a failed check into the text the operator reads. A key is looked up in
 * one constant table, a list of keys is looked up one by one and joined in order, and
 * ComposeStepMessage puts the step number in front. No stage adds a separator, so the blanks and
 * line feeds inside the texts do all the spacing. The limits quoted in the texts are plain words,
 * not tied to the numbers the rules compare with, so a changed limit needs a change in both
 * places.
 */
#include "validation/ValidationMessages.h"

#include <utility>

namespace qvt {

namespace {

// The texts as they stand: runs of blanks, the doubled apostrophes and the
// line feeds are part of them.
// clang-format off
const std::pair<ValidationMessage, const char16_t*> kTexts[] = {
    {ValidationMessage::V1,
     u" ''Test_Volt'' over range! 0.1 KV <= Test_Volt <= 5 KV !"},
    {ValidationMessage::V2,
     u" ''Test_Volt'' over range! 0.05 KV <= Test_Volt <= 5 KV !"},
    {ValidationMessage::V3,
     u" ''Test_Volt'' over range! 0.1 KV <= Test_Volt <= 6.1 KV ! \n ''Test_Volt * Hi_Set current''  is greater than 50W !"},
    {ValidationMessage::V4,
     u" ''Test_Volt'' over range! 0.1 KV <= Test_Volt <= 6.1 KV ! \n ''Test_Volt * Hi_Set current''  is greater than 100W !"},
    {ValidationMessage::V5,
     u" ''Test_Volt'' over range! 0.05 KV <= Test_Volt <= 6.1 KV !\n ''Test_Volt * Hi_Set current''  is greater than 50W !"},
    {ValidationMessage::V6,
     u" ''Test_Volt'' over range! 0.05 KV <= Test_Volt <= 6.1 KV !\n ''Test_Volt * Hi_Set current''  is greater than 100W !"},
    {ValidationMessage::V7,
     u" ''Test_Volt'' over range! 0.05 KV <= Test_Volt <= 1 KV !"},
    {ValidationMessage::V8,
     u" ''Test_Current'' over  range! 3 A <= Test_Current <= 33 A !\n ''(Hi_Set + Ref resistance)* Test_Current'' is greater than 5.4V"},
    {ValidationMessage::H1,
     u" ''Hi_Set'' over range! \n Hi_Set > Lo_Set , 0.001 mA <= Hi_Set <= 42 mA !"},
    {ValidationMessage::H2,
     u" ''Hi_Set'' over range! \n Hi_Set > Lo_Set , 0.001 mA <= Hi_Set <= 11 mA !\n ''Test_Volt * Hi_Set current''  is greater than 50W !"},
    {ValidationMessage::H3,
     u" ''Hi_Set'' over range! \n Hi_Set > Lo_Set , 0.001 mA <= Hi_Set <= 110 mA !"},
    {ValidationMessage::H4,
     u" ''Hi_Set'' over range! \n Hi_Set > Lo_Set , 0.001 mA <= Hi_Set <= 21 mA !\n ''Test_Volt * Hi_Set current''  is greater than 100W !"},
    {ValidationMessage::H5,
     u" ''Hi_Set'' over range! \n Hi_Set > Lo_Set , 2 M_ohm < Hi_Set <= 9999 M_ohm !"},
    {ValidationMessage::H6,
     u" ''Hi_Set'' over range! \n Hi_Set > Lo_Set , 0.002 G_ohm <= Hi_Set <= 50 G_ohm !"},
    {ValidationMessage::H7,
     u" ''Hi_Set'' over range! \n Hi_Set > Lo_Set , 0.1 m_ohm <= Hi_Set <= 650 m_ohm !\n ''(Hi_Set + Ref resistance)* Test_Current'' is greater than 5.4V"},
    {ValidationMessage::L1,
     u" ''Lo_Set'' over range! Lo_Set < Hi_Set !"},
    {ValidationMessage::L2,
     u" ''Lo_Set'' over range! \n Lo_Set < Hi_Set , 1 M_ohm < Lo_Set <= 9999 M_ohm !"},
    {ValidationMessage::L3,
     u" ''Lo_Set'' over range! \n Lo_Set < Hi_Set , 0.001 G_ohm < Lo_Set <= 50 G_ohm !"},
    {ValidationMessage::R1,
     u" ''Ref'' over range! Ref < Hi_Set !"},
    {ValidationMessage::R2,
     u" ''Ref'' over range! Ref < Hi_Set !\n ''(Hi_Set + Ref resistance)* Test_Current'' is greater than 5.4V"},
    {ValidationMessage::R3,
     u"\n 1 M_ohm < Ref <= 9999 M_ohm ! "},
    {ValidationMessage::R4,
     u"\n 0.001 G_ohm < Ref <= 50 G_ohm ! "},
    {ValidationMessage::P1,
     u" ''Ramp'' over range! 0.1 S <= Ramp < 1000 S !"},
    {ValidationMessage::T1,
     u" ''Timer'' over range! 0.5 S <= Timer < 1000 S !"},
    {ValidationMessage::T2,
     u" ''Timer'' over range! 1 S <= Timer < 1000 S !"},
    {ValidationMessage::RT1,
     u" ''Ramp+Timer'' over range! 0.1 S <= Ramp+Timer <= 240 S !\n With the ACW test function,\n when the test current is between 30mA and 40mA,\n the ramp time + test timer cannot exceed 240 seconds"},
    {ValidationMessage::RT2,
     u" ''Ramp+Timer'' over range! 0.1 S <= Ramp+Timer <= 240 S !\n With the ACW test function,\n when the test current is between 80mA and 100mA,\n the ramp time + test timer cannot exceed 240 seconds"},
    {ValidationMessage::A1,
     u" ''ARC_Value'' over range! \n The ARC setting range is directly related to the Hi_Set current limit.\n        HI SET Limit                     ARC range\n  0.001mA~1.100mA     1.000mA ~2.000mA\n  01.11mA~11.00mA      01.00mA ~20.00mA\n  011.1mA~042.0mA      001.0mA ~080.0mA"},
    {ValidationMessage::A2,
     u" ''ARC_Value'' over range! \n The ARC setting range is directly related to the Hi_Set current limit.\n        HI SET Limit                     ARC range\n  0.001mA~1.100mA     1.000mA ~2.000mA\n  01.11mA~11.00mA      01.00mA ~20.00mA\n"},
    {ValidationMessage::A3,
     u" ''ARC_Value'' over range! \n The ARC setting range is directly related to the Hi_Set current limit.\n        HI SET Limit                     ARC range\n  0.001mA~1.100mA         2.000mA     \n  01.11mA~11.00mA      02.00mA ~20.00mA\n  011.1mA~110.0mA      002.0mA ~200.0mA"},
    {ValidationMessage::A4,
     u" ''ARC_Value'' over range! \n The ARC setting range is directly related to the Hi_Set current limit.\n        HI SET Limit                     ARC range\n  0.001mA~1.100mA         2.000mA     \n  01.11mA~11.00mA      02.00mA ~20.00mA\n  011.1mA~021.0mA      002.0mA ~040.0mA"},
    {ValidationMessage::N1,
     u" 10 character Length.(first character must be a letter),\n Note only alphanumeric characters (A-Z, a-z, 0-9)and the \u201C_\u201D underscore character can be used to set the step test name."},
    {ValidationMessage::DcwRangeNoFamily,
     u" ''Test_Volt'' over range! 0.1 KV <= Test_Volt <= 6.1 KV !"},
    {ValidationMessage::DcwRangeNoFamilyExtended,
     u" ''Test_Volt'' over range! 0.05 KV <= Test_Volt <= 6.1 KV !"},
};
// clang-format on

}  // namespace

// Searches the table from the top and returns the first match, so the order of the rows has no
// meaning and a second row for the same key would never be shown. The texts are UTF-16 literals,
// which lets the curly quotes of N1 be written as escapes, whatever the encoding of the source.
QString ValidationMessageText(ValidationMessage key) {
  for (const auto& [candidate, text] : kTexts)
    if (candidate == key) return QString::fromUtf16(text);
  // Every key of the enum has a row, so this is reached only by a key added without a text. The
  // box would then show just the step number, such as "Step3", with no error raised.
  return {};
}

// The order of the keys is the order on the screen. R1 followed by R3 gives two lines, because R3
// begins with a line feed; the other way round, the line feed would come straight after the step
// number and the limits would stand above the sentence they belong to.
QString ValidationMessageText(const ValidationMessageKeys& keys) {
  QString text;
  for (ValidationMessage key : keys) text += ValidationMessageText(key);
  return text;
}

// Row 3 with the text of P1 gives "Step3 ''Ramp'' over range! ...", where the blank after the 3 is
// the first character of P1. The row is used as passed in, with no offset added.
QString ComposeStepMessage(int row, const QString& text) {
  return QStringLiteral("Step") + QString::number(row) + text;
}

}  // namespace qvt
