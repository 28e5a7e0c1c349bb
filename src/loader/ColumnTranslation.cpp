/*
 * Turns one cell of the step table into the command that sets it on the instrument, the query that
 * reads it back and the reply to expect. ReadColumnInput gathers the cell and the neighbouring
 * cells its meaning depends on. TranslateColumn finds the command name by column and function,
 * then BuildArgument picks the builder that checks the value and makes the sent and the expected
 * text. A value that cannot be sent comes back with argumentRefused set, while a column without a
 * command for the function comes back with an empty name and no refusal. Nothing is written to the
 * line here.
 */
#include "loader/ColumnTranslation.h"

#include "common/TextUtils.h"
#include "loader/NumberTexts.h"
#include "validation/ColumnRules.h"

#include <cmath>

namespace qvt {

namespace {

// The first four values index CommandRow::names, so both must keep the same order. kNoFunction
// lies past the end of that array and must be ruled out before indexing.
enum FunctionIndex { kAcwIndex, kDcwIndex, kIrIndex, kGbIndex, kNoFunction };

FunctionIndex IndexOf(const QString& function) {
  if (function == words::kAcw) return kAcwIndex;
  if (function == words::kDcw) return kDcwIndex;
  if (function == words::kIr) return kIrIndex;
  if (function == words::kGb) return kGbIndex;
  return kNoFunction;
}

// Command name by column and function (ACW, DCW, IR, GB); "" is not sent.
struct CommandRow {
  int column;
  const char* names[4];
};

// TranslateColumn reaches the first two rows directly by column number, so Step and Step_Name must
// stay at the top in this order. The other rows are found by searching for their column.
constexpr CommandRow kCommandNames[] = {
    {kStep, {"MANU:STEP", "MANU:STEP", "MANU:STEP", "MANU:STEP"}},
    {kStepName, {"MANU:NAME", "MANU:NAME", "MANU:NAME", "MANU:NAME"}},
    {kFunction, {"MANU:EDIT:MODE", "MANU:EDIT:MODE", "MANU:EDIT:MODE", "MANU:EDIT:MODE"}},
    {kFreq, {"MANU:ACW:FREQ", "", "", "MANU:GB:FREQ"}},
    {kTestValue, {"MANU:ACW:VOLT", "MANU:DCW:VOLT", "MANU:IR:VOLT", "MANU:GB:CURR"}},
    {kHiSet, {"MANU:ACW:CHIS", "MANU:DCW:CHIS", "MANU:IR:RHIS", "MANU:GB:RHIS"}},
    {kLoSet, {"MANU:ACW:CLOS", "MANU:DCW:CLOS", "MANU:IR:RLOS", "MANU:GB:RLOS"}},
    {kRef, {"MANU:ACW:REF", "MANU:DCW:REF", "MANU:IR:REF", "MANU:GB:REF"}},
    {kRamp, {"MANU:RTIM", "MANU:RTIM", "MANU:RTIM", ""}},
    {kTimer, {"MANU:ACW:TTIM", "MANU:DCW:TTIM", "MANU:IR:TTIM", "MANU:GB:TTIM"}},
    {kArcMode, {"MANU:UTIL:ARCM", "MANU:UTIL:ARCM", "", ""}},
    {kArcValue, {"MANU:ACW:ARCC", "MANU:DCW:ARCC", "", ""}},  // only while ARC_Mode is not "Off"
    {kPassHold, {"MANU:UTIL:PASS", "MANU:UTIL:PASS", "MANU:UTIL:PASS", "MANU:UTIL:PASS"}},
    {kFailMode, {"MANU:UTIL:FAIL", "MANU:UTIL:FAIL", "MANU:UTIL:FAIL", "MANU:UTIL:FAIL"}},
    {kMaxHold, {"MANU:UTIL:MAXH", "MANU:UTIL:MAXH", "MANU:UTIL:MAXH", "MANU:UTIL:MAXH"}},
    {kGround, {"MANU:UTIL:GROUNDMODE", "MANU:UTIL:GROUNDMODE", "MANU:UTIL:GROUNDMODE",
               "MANU:UTIL:GROUNDMODE"}},
};

// The position in this table is the column number, so an entry must be added or moved together
// with its column. Columns without a label hold an empty text and result column 0.
constexpr FieldLabel kFieldLabels[kStepColumnCount] = {
    {" ''Step'' ", 1},          {" ''Step_Name'' ", 2}, {" ''Function'' ", 3},
    {" ''Freq.'' ", 4},         {" ''Set Volt/Current'' ", 5},
    {"", 0},                    {" ''Hi_Set'' ", 6},    {"", 0},
    {" ''Lo_Set'' ", 7},        {"", 0},                {" ''Ref'' ", 8},
    {"", 0},                    {" ''Ramp'' ", 9},      {" ''Timer'' ", 10},
    {" ''ARC_Mode'' ", 11},     {" ''ARC_Value'' ", 11}, {" ''Pass_Hold'' ", 12},
    {" ''Fali_Mode'' ", 13},    {" ''Max_Hold'' ", 14}, {" ''Ground'' ", 15},
};

// Where a number is nudged: low <= v < high. Family None means every family.
struct NudgeWindow {
  int column;
  FunctionIndex function;
  ModelFamily family;
  double low;
  double high;
};

// Only ACW and DCW have Hi_Set rows, and those depend on the model family. The limits of IR and GB
// are handled by builders of their own.
constexpr NudgeWindow kNudgeWindows[] = {
    {kTestValue, kAcwIndex, ModelFamily::None, 0.1, 5},
    {kTestValue, kDcwIndex, ModelFamily::None, 0.1, 6.1},
    {kTestValue, kIrIndex, ModelFamily::None, 0.05, 1},
    {kTestValue, kGbIndex, ModelFamily::None, 3, 33},
    {kHiSet, kAcwIndex, ModelFamily::W50, 0.001, 42},
    {kHiSet, kAcwIndex, ModelFamily::W100, 0.001, 110},
    {kHiSet, kDcwIndex, ModelFamily::W50, 0.001, 11},
    {kHiSet, kDcwIndex, ModelFamily::W100, 0.001, 21},
    {kRamp, kAcwIndex, ModelFamily::None, 0.1, 999.9},
    {kRamp, kDcwIndex, ModelFamily::None, 0.1, 999.9},
    {kRamp, kIrIndex, ModelFamily::None, 0.1, 999.9},
    {kTimer, kAcwIndex, ModelFamily::None, 0.5, 999.9},
    {kTimer, kDcwIndex, ModelFamily::None, 0.5, 999.9},
    {kTimer, kIrIndex, ModelFamily::None, 1, 999.9},
    {kTimer, kGbIndex, ModelFamily::None, 0.5, 999.9},
};

// Lo_Set and Ref of ACW and DCW share the windows of Hi_Set.
bool InNudgeWindow(int column, FunctionIndex function, ModelFamily family, double v) {
  if (column == kLoSet || column == kRef) column = kHiSet;
  for (const NudgeWindow& w : kNudgeWindows) {
    if (w.column != column || w.function != function) continue;
    if (w.family != ModelFamily::None && w.family != family) continue;
    // The low bound belongs to the window and the high one does not: an ACW test value of 0.1 or
    // 4.999 is nudged, 5 is not.
    if (v >= w.low && v < w.high) return true;
  }
  return false;
}

// The ARC value is nudged inside the ARC range that belongs to the Hi_Set range.
bool ArcValueNudged(FunctionIndex function, ModelFamily family, double h, double v) {
  const bool acw = function == kAcwIndex;
  const bool dcw = function == kDcwIndex;
  // Here h is the Hi_Set value and v the ARC value. With Hi_Set 5 an ARC value of 10 falls in the
  // second range and is nudged, while 20 is not. A Hi_Set between two ranges, such as 1.105,
  // matches none and the typed text is used.
  if (family == ModelFamily::W50) {
    return (h >= 0.001 && h <= 1.1 && v >= 1 && v < 2) ||
           (h >= 1.11 && h <= 11 && v >= 1 && v < 20) ||
           (acw && h >= 11.1 && h <= 42 && v >= 1 && v < 80);
  }
  // The lowest range has no lower bound on v, and the highest one ends at 110 for ACW and at 21
  // for DCW.
  if (family == ModelFamily::W100) {
    return (h >= 0.001 && h <= 1.1 && v < 2) || (h >= 1.11 && h <= 11 && v >= 2 && v < 20) ||
           (acw && h >= 11.1 && h <= 110 && v >= 2 && v < 200) ||
           (dcw && h >= 11.1 && h <= 21 && v >= 2 && v < 40);
  }
  return false;
}

constexpr double kGbVoltLimit = 5.4;
// Sent, and expected back, in place of an IR high limit that lies above the largest number
// allowed.
const QByteArray kUnlimited = QByteArrayLiteral("NULL");
constexpr double kIrGigaLimit = 50;
constexpr long long kIrMegaLimit = 9999;

// A number the instrument can take: digits and at most one point, nothing
// else (no sign, blank, exponent or separator).
bool ReadPlainNumber(const QString& text, double* value) {
  if (!IsNumericText(text) || text.count(u'.') > 1 || text == QStringLiteral(".")) return false;
  // A very long run of digits can overflow to infinity, which passes the character test and has to
  // be caught here.
  return ParseDecimal(text, value) && std::isfinite(*value);
}

// What may stand after the command name: plain words and numbers only, or the
// program's own name for an unnamed step. No separator, colon, blank or
// control character can ever reach the line from a cell.
bool IsSafeArgument(const QByteArray& argument) {
  if (argument == kDefaultStepName.toLatin1()) return true;
  // Without an argument the command would go out as a bare name and a blank.
  if (argument.isEmpty()) return false;
  for (char c : argument) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    // The underscore is needed for ON_CONT and ON_STOP, the point for decimal numbers.
    if (!letter && !digit && c != '.' && c != '_') return false;
  }
  return true;
}

// The text sent after the command name and the reply expected to the query. They are kept apart
// because the reply may carry a unit or a longer word. A builder returns nullopt to refuse the
// cell.
struct Argument {
  QByteArray text;
  QByteArray expected;
};
using Built = std::optional<Argument>;

QByteArray Latin1(const QString& text) { return text.toLatin1(); }

QByteArray NumberArgument(bool nudged, double v, const QString& typed) {
  // Outside its window a number goes out exactly as typed, without being formatted again.
  return nudged ? NudgedNumberText(v) : Latin1(typed);
}

Built BuildStep(const ColumnInput& in) {
  // Only plain digits pass, so a sign or a blank is refused before the number is parsed.
  for (QChar c : in.value)
    if (c < u'0' || c > u'9') return std::nullopt;
  int n = 0;
  if (in.value.isEmpty() || !ParseWholeNumber(in.value, &n)) return std::nullopt;
  // The instrument step must be the row the operator sees it in, or the run
  // would test the settings of another step.
  if (n != in.row || n < 1 || n > kMaxStepCount) return std::nullopt;
  QByteArray text;
  // The number is padded to three digits: 7 becomes "007" and 42 becomes "042".
  if (n < 10) {
    text = "00" + QByteArray::number(n);
  } else if (n < 100) {
    text = "0" + QByteArray::number(n);
  } else {
    text = Latin1(in.value);
  }
  return Argument{text, text};
}

Built BuildName(const ColumnInput& in) {
  // The default name is let through without the name check; a name the user typed has to pass it.
  if (in.value != kDefaultStepName && !IsValidStepName(in.value)) return std::nullopt;
  return Argument{Latin1(in.value), Latin1(in.value)};
}

// Looks the cell's word up in the map and refuses a word that is not there. The reply is expected
// to be the argument with the prefix in front: for ARC_Mode, "ON_CONT" is sent and "ARC ON_CONT"
// expected.
Built BuildWord(const QString& value, std::initializer_list<std::pair<const QString*, const char*>> map,
                const char* expectedPrefix = "") {
  for (const auto& [word, argument] : map) {
    if (value == *word) return Argument{argument, QByteArray(expectedPrefix) + argument};
  }
  return std::nullopt;
}

Built BuildFailMode(const QString& value) {
  // The reply spells out a word that is sent shortened. BuildWord can only put a prefix in front
  // of the argument, so this column has its own lookup.
  if (value == words::kContinue) return Argument{"CONT", "CONTINUE"};
  if (value == words::kHold) return Argument{"HOLD", "HOLD"};
  if (value == words::kStop) return Argument{"STOP", "STOP"};
  return std::nullopt;
}

Built BuildTestValue(const ColumnInput& in, FunctionIndex f, ModelFamily family) {
  double v = 0;
  if (!ReadPlainNumber(in.value, &v)) return std::nullopt;
  const QByteArray text = NumberArgument(InNudgeWindow(kTestValue, f, family, v), v, in.value);
  // The designer keeps the test voltage with three decimals, as the display shows it.
  if (f == kGbIndex) return Argument{text, FormatDigitPattern(v, kPattern00_00) + "A"};
  // For a voltage the reply repeats the typed digits, so 1.500 is expected back as "1.500kV". The
  // GB test value above is a current and is formatted instead.
  return Argument{text, Latin1(in.value) + "kV"};
}

Built BuildCurrentLimit(const ColumnInput& in, FunctionIndex f, ModelFamily family) {
  double v = 0;
  if (!ReadPlainNumber(in.value, &v) || !in.hiSet) return std::nullopt;
  const QByteArray text = NumberArgument(InNudgeWindow(in.column, f, family, v), v, in.value);
  // The number of digits follows the Hi_Set value even for Lo_Set and Ref, so the three limits of
  // a step share one format. That is why a step without a readable Hi_Set is refused above.
  return Argument{text, FormatDigitPattern(v, CurrentPattern(*in.hiSet)) + "mA"};
}

Built BuildArcValue(const ColumnInput& in, FunctionIndex f, ModelFamily family) {
  double v = 0;
  if (!ReadPlainNumber(in.value, &v) || !in.hiSet) return std::nullopt;
  // Differs from the current limits in the nudge test alone: the ARC ranges depend on Hi_Set as
  // well as on the value itself.
  const QByteArray text = NumberArgument(ArcValueNudged(f, family, *in.hiSet, v), v, in.value);
  return Argument{text, FormatDigitPattern(v, CurrentPattern(*in.hiSet)) + "mA"};
}

Built BuildGroundBondLimit(const ColumnInput& in) {
  double v = 0;
  double current = 0;
  double ref = 0;
  if (!ReadPlainNumber(in.value, &v) || !in.hiSet) return std::nullopt;
  if (!ReadPlainNumber(in.testValue, &current) || !ReadPlainNumber(in.ref, &ref)) return std::nullopt;
  // Milliohms times amperes, divided by 1000, gives volts. Hi_Set 150 with Ref 10 at 25 A makes
  // 160 * 25 / 1000 = 4 V, below the limit, so the value may be nudged; 200 with 10 at 30 A makes
  // 6.3 V and is sent as typed. Hi_Set is used here even when the cell is Lo_Set or Ref.
  const double volts = (*in.hiSet + ref) * current / 1000;
  const bool nudged = v > 0.1 && v < 650 && volts < kGbVoltLimit;
  return Argument{NumberArgument(nudged, v, in.value), FormatDigitPattern(v, kPattern000_0) + "m Ohm"};
}

// Called for the three limit columns only; what is neither Hi_Set nor Lo_Set is taken as Ref.
const QString& UnitCellOf(const ColumnInput& in) {
  if (in.column == kHiSet) return in.hiUnit;
  if (in.column == kLoSet) return in.loUnit;
  return in.refUnit;
}

// 50 W models take IR limits as plain numbers of megohm.
Built BuildIrLimitMegaOnly(const ColumnInput& in) {
  double v = 0;
  if (!ReadPlainNumber(in.value, &v)) return std::nullopt;
  // The rounded value decides: 9999.4 is still sent as typed, while 9999.5 rounds to 10000 and
  // goes out as unlimited. Lo_Set and Ref have no such replacement.
  if (in.column == kHiSet && std::llround(v) > kIrMegaLimit) return Argument{kUnlimited, kUnlimited};
  return Argument{Latin1(in.value), FormatDigitPattern(v, kPattern0000) + "M"};
}

// 100 W models take IR limits with the unit letter of their own unit cell.
Built BuildIrLimitWithUnit(const ColumnInput& in) {
  double v = 0;
  if (!ReadPlainNumber(in.value, &v)) return std::nullopt;
  const QString& unit = UnitCellOf(in);
  if (unit == words::kMegaOhm) return Argument{Latin1(in.value) + "M", FormatDigitPattern(v, kPattern0000) + "M"};
  // A unit cell that is neither megohm nor gigohm is refused, since the number would mean nothing
  // without its unit.
  if (unit != words::kGigaOhm) return std::nullopt;
  // Exactly 50 is not above the limit: it is sent as "50G", and without a nudge because the window
  // below ends before it.
  if (in.column == kHiSet && v > kIrGigaLimit) return Argument{kUnlimited, kUnlimited};
  const bool nudged = v > 0.001 && v < kIrGigaLimit;
  QByteArray expected;
  // The reply changes its unit and decimals with the size of the value: 0.5 is sent in G but
  // expected back as 500 in M.
  if (v < 1) {
    expected = FormatDigitPattern(v * 1000, kPattern0000) + "M";
  } else if (v < 10) {
    expected = FormatDigitPattern(v, kPattern0_000) + "G";
  } else {
    expected = FormatDigitPattern(v, kPattern00_00) + "G";
  }
  return Argument{NumberArgument(nudged, v, in.value) + "G", expected};
}

Built BuildTime(const ColumnInput& in, FunctionIndex f, ModelFamily family) {
  double v = 0;
  if (!ReadPlainNumber(in.value, &v)) return std::nullopt;
  // Ramp and Timer share this builder; the column selects their windows. IR needs a timer of at
  // least 1 to be nudged, the other functions 0.5.
  const QByteArray text = NumberArgument(InNudgeWindow(in.column, f, family, v), v, in.value);
  return Argument{text, FormatDigitPattern(v, kPattern000_0) + " S"};
}

Built BuildArgument(const ColumnInput& in, FunctionIndex f) {
  // Without a model the family is None, which matches no family-specific window.
  const ModelFamily family = in.model ? in.model->family : ModelFamily::None;
  switch (in.column) {
    case kStep: return BuildStep(in);
    case kStepName: return BuildName(in);
    case kFunction: return Argument{Latin1(in.value), Latin1(in.value)};
    case kFreq:
      // The text itself is compared, so "50.0" is refused although it is the same number.
      if (in.value != QStringLiteral("50") && in.value != QStringLiteral("60")) return std::nullopt;
      return Argument{Latin1(in.value), Latin1(in.value) + " Hz"};
    case kTestValue: return BuildTestValue(in, f, family);
    case kHiSet:
    case kLoSet:
    case kRef:
      if (f == kAcwIndex || f == kDcwIndex) return BuildCurrentLimit(in, f, family);
      if (f == kGbIndex) return BuildGroundBondLimit(in);
      // Only IR is left at this point: the other functions have returned above, and
      // TranslateColumn refuses an unknown one beforehand.
      if (in.model && in.model->irUnits == IrUnitChoice::MegaOhmOnly) return BuildIrLimitMegaOnly(in);
      if (in.model && in.model->irUnits == IrUnitChoice::MegaOrGiga) return BuildIrLimitWithUnit(in);
      return std::nullopt;
    case kRamp:
    case kTimer: return BuildTime(in, f, family);
    case kArcMode:
      return BuildWord(in.value, {{&words::kOff, "OFF"}, {&words::kContinue, "ON_CONT"}, {&words::kStop, "ON_STOP"}},
                       "ARC ");
    case kArcValue: return BuildArcValue(in, f, family);
    case kPassHold:
    case kMaxHold:
    case kGround: return BuildWord(in.value, {{&words::kOn, "ON"}, {&words::kOff, "OFF"}});
    case kFailMode: return BuildFailMode(in.value);
    // Unit columns have no command name, so TranslateColumn returns before it would get here with
    // one.
    default: return std::nullopt;
  }
}

}  // namespace

FieldLabel FieldLabelOf(int column) {
  // A column outside the table gets the same empty label as a column without one.
  if (column < 0 || column >= kStepColumnCount) return {"", 0};
  return kFieldLabels[column];
}

// ReadColumnInput normalizes the typed number in these columns. Freq is not among them, because
// its cell must read exactly 50 or 60.
bool IsNumberColumn(int column) {
  switch (column) {
    case kTestValue:
    case kHiSet:
    case kLoSet:
    case kRef:
    case kRamp:
    case kTimer:
    case kArcValue: return true;
    default: return false;
  }
}

bool ListColumnUsedBy(int column, const QString& function) {
  const FunctionIndex f = IndexOf(function);
  const bool withstanding = f == kAcwIndex || f == kDcwIndex;
  switch (column) {
    case kFreq: return f == kAcwIndex || f == kGbIndex;
    case kArcMode:
    case kGround: return withstanding;
    case kPassHold:
    case kFailMode:
    case kMaxHold: return f != kNoFunction;
    // Columns not listed above, the number columns among them, give false whatever the function
    // is.
    default: return false;
  }
}

// An empty result means there is nothing to send: the function is unknown, the ARC value is unused
// because ARC_Mode is off, or the table has no name, as for the ramp of GB or the frequency of
// DCW.
QByteArray CommandNameFor(int column, const QString& function, const QString& arcMode) {
  const FunctionIndex f = IndexOf(function);
  if (f == kNoFunction) return {};
  if (column == kArcValue && arcMode == words::kOff) return {};
  for (const CommandRow& row : kCommandNames)
    if (row.column == column) return QByteArray(row.names[f]);
  return {};
}

FieldExchange TranslateColumn(const ColumnInput& in) {
  FieldExchange exchange;
  const FieldLabel label = FieldLabelOf(in.column);
  exchange.fieldLabel = QString::fromLatin1(label.label);
  exchange.resultColumn = label.resultColumn;

  const FunctionIndex f = IndexOf(in.function);
  // From the Function column on, the step must be of a function the connected
  // model offers; the designer offers no other.
  const bool offered = f != kNoFunction && in.model && in.model->functions.contains(in.function);
  // Step and Step_Name come before the Function column and are translated even when the function
  // is unknown or no model is given.
  if (in.column >= kFunction && !offered) {
    exchange.argumentRefused = true;
    return exchange;
  }
  const QByteArray name =
      in.column <= kStepName ? QByteArray(kCommandNames[in.column].names[0])
                             : CommandNameFor(in.column, in.function, in.arcMode);
  // Returned without a refusal, so the caller can tell a column that is not sent from a value that
  // cannot be sent.
  if (name.isEmpty()) return exchange;
  exchange.commandName = name;

  const Built argument = BuildArgument(in, f);
  // Only the text that goes out is checked. The expected reply never reaches the line and may hold
  // blanks, as "m Ohm" does.
  if (!argument || !IsSafeArgument(argument->text)) {
    exchange.argumentRefused = true;
    return exchange;
  }
  // An ACW frequency of 60 gives the command "MANU:ACW:FREQ 60", the query "MANU:ACW:FREQ?" and
  // the expected reply "60 Hz".
  exchange.commandText = name + ' ' + argument->text;
  exchange.query = name + '?';
  exchange.expectedReply = argument->expected;
  return exchange;
}

ColumnInput ReadColumnInput(const StepTable& table, int row, int column, const ModelInfo* model,
                            bool commaDecimalLocale) {
  ColumnInput in;
  in.row = row;
  in.column = column;
  // The pointer is kept, so the model must stay alive as long as the result is used. It may be
  // null; columns from Function on are then refused.
  in.model = model;
  in.function = table.Cell(row, kFunction);
  in.value = table.Cell(row, column);
  if (IsNumberColumn(column)) in.value = NormalizeNumberText(in.value, commaDecimalLocale);
  // An unnamed step is sent under the default name, as an empty argument would be refused.
  if (column == kStepName && in.value.isEmpty()) in.value = kDefaultStepName;
  if (in.function == words::kIr) {
    // The IR builders work from the cell's own value and unit and do not read this number.
    in.hiSet = 0.0;
  } else {
    double h = 0;
    // An unreadable Hi_Set leaves hiSet empty, which later refuses the ACW, DCW and GB limits and
    // the ARC value of this step.
    if (ReadPlainNumber(NormalizeNumberText(table.Cell(row, kHiSet), commaDecimalLocale), &h)) in.hiSet = h;
  }
  // The test value and Ref are gathered for each column, but only the GB limits use them, to work
  // out the voltage.
  in.testValue = NormalizeNumberText(table.Cell(row, kTestValue), commaDecimalLocale);
  in.ref = NormalizeNumberText(table.Cell(row, kRef), commaDecimalLocale);
  in.hiUnit = table.Cell(row, kHiUnit);
  in.loUnit = table.Cell(row, kLoUnit);
  in.refUnit = table.Cell(row, kRefUnit);
  in.arcMode = table.Cell(row, kArcMode);
  return in;
}

}  // namespace qvt
