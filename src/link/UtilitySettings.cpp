/*
 * Translates between setting values and the text the instrument exchanges, without touching the
 * line itself. On the way out, UtilityExchanges pairs each set command with its query and the
 * reply that would confirm it. On the way in, a reply first meets an acceptability test and then a
 * parser, which may be stricter or more lenient than the test. Both directions take their command
 * texts from one table, and times are handled to one decimal.
 */
#include "link/UtilitySettings.h"

#include "common/DecimalRounding.h"
#include "common/TextUtils.h"

#include <QLocale>

#include <cmath>

namespace qvt {

namespace {

// The set commands end in a space because the argument is appended to them directly.
const std::vector<UtilityCommand> kCommands = {
    {UtilityValue::Contrast, "SYST:LCD:CONT ", "SYST:LCD:CONT?", "LCD Contrast"},
    {UtilityValue::Brightness, "SYST:LCD:BRIG ", "SYST:LCD:BRIG?", "LCD Brightness"},
    {UtilityValue::PassSound, "SYST:BUZZ:PSOUND ", "SYST:BUZZ:PSOUND?", "Pass Sound"},
    {UtilityValue::FailSound, "SYST:BUZZ:FSOUND ", "SYST:BUZZ:FSOUND?", "Fail Sound"},
    {UtilityValue::PassTime, "SYST:BUZZ:PTIM ", "SYST:BUZZ:PTIM?", "Pass Sound Time"},
    {UtilityValue::FailTime, "SYST:BUZZ:FTIM ", "SYST:BUZZ:FTIM?", "Fail Sound Time"},
};

const QByteArray kOn = QByteArrayLiteral("ON");
const QByteArray kOff = QByteArrayLiteral("OFF");
constexpr int kTimeReplyDigits = 5;  // "000.5" of "000.5 S"
constexpr int kShownReplyLimit = 40;

double RoundToTenths(double seconds) { return RoundToDecimals(seconds, 1); }

// The argument and the expected reply are separate because times are sent and reported in
// different forms: 0.5 goes out as "0.5" and comes back as "000.5 S".
UtilityExchange ExchangeFor(UtilityValue value, const QByteArray& argument,
                            const QByteArray& expected) {
  const UtilityCommand& command = UtilityCommandFor(value);
  return {QByteArray(command.setCommand) + argument, QByteArray(command.query), expected};
}

// A reply may hold anything the line delivered; show it so that control
// characters are visible and a flood cannot fill the box.
QString PrintableReply(const QByteArray& reply) {
  QString shown;
  // The limit counts bytes of the reply, not characters shown: 40 control bytes written as \x07
  // take 160 characters before the dots.
  for (qsizetype i = 0; i < reply.size() && i < kShownReplyLimit; ++i) {
    // Without the cast, bytes above 0x7f could be negative where char is signed and would give
    // wrong hex digits.
    const unsigned char c = static_cast<unsigned char>(reply[i]);
    if (c == '\r') {
      shown += QStringLiteral("\\r");
    } else if (c == '\n') {
      shown += QStringLiteral("\\n");
    } else if (c < 0x20 || c > 0x7e) {
      shown += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    } else {
      shown += QLatin1Char(static_cast<char>(c));
    }
  }
  if (reply.size() > kShownReplyLimit) shown += QStringLiteral("...");
  return shown;
}

}  // namespace

const std::vector<UtilityCommand>& UtilityCommands() { return kCommands; }

const UtilityCommand& UtilityCommandFor(UtilityValue value) {
  for (const UtilityCommand& command : kCommands)
    if (command.value == value) return command;
  return kCommands.front();  // unreachable: every value has a row
}

QByteArray SoundText(bool on) { return on ? kOn : kOff; }

QByteArray BuzzTimeArgument(double seconds) {
  // Rounding comes first because the shortest form prints every digit the value needs: 12.04 would
  // go out as "12.04" instead of "12".
  return QByteArray::number(RoundToTenths(seconds), 'g', QLocale::FloatingPointShortest);
}

QByteArray BuzzTimeReply(double seconds) {
  // Zeros pad the number to five characters, so 12 becomes "012.0 S"; a longer number is not cut.
  return FormatFixed(seconds, 1).toLatin1().rightJustified(5, '0') + " S";
}

QString BuzzTimeEntryText(double seconds) { return FormatFixed(RoundToTenths(seconds), 1); }

std::vector<UtilityExchange> UtilityExchanges(const UtilitySettings& values) {
  const QByteArray contrast = QByteArray::number(values.contrast);
  const QByteArray brightness = QByteArray::number(values.brightness);
  std::vector<UtilityExchange> exchanges;
  exchanges.push_back(ExchangeFor(UtilityValue::Contrast, contrast, contrast));
  exchanges.push_back(ExchangeFor(UtilityValue::Brightness, brightness, brightness));
  exchanges.push_back(ExchangeFor(UtilityValue::PassSound, SoundText(values.passSoundOn),
                                  SoundText(values.passSoundOn)));
  // With the sound off its time is not sent, so the instrument gets no new time even if
  // values.passTime has changed.
  if (values.passSoundOn)
    exchanges.push_back(ExchangeFor(UtilityValue::PassTime, BuzzTimeArgument(values.passTime),
                                    BuzzTimeReply(values.passTime)));
  exchanges.push_back(ExchangeFor(UtilityValue::FailSound, SoundText(values.failSoundOn),
                                  SoundText(values.failSoundOn)));
  if (values.failSoundOn)
    exchanges.push_back(ExchangeFor(UtilityValue::FailTime, BuzzTimeArgument(values.failTime),
                                    BuzzTimeReply(values.failTime)));
  return exchanges;
}

BuzzTimeCheck CheckBuzzTime(const QString& entryText, bool commaDecimalLocale) {
  double value = 0;
  if (!ParseDecimal(NormalizeNumberText(entryText, commaDecimalLocale), &value) ||
      !std::isfinite(value))
    return {BuzzTimeVerdict::OutOfRange, 0};
  // Zero must be tested before the range, which would otherwise reject it as below the minimum.
  if (value == 0) return {BuzzTimeVerdict::ZeroReplaced, kBuzzTimeMin};
  // The range applies to the value as typed, before rounding: 0.46 is refused although it would
  // round to 0.5, and 999.94 although it would round to 999.9.
  if (value > kBuzzTimeMax || value < kBuzzTimeMin) return {BuzzTimeVerdict::OutOfRange, value};
  return {BuzzTimeVerdict::Accepted, RoundToTenths(value)};
}

bool IsLevelReplyAcceptable(const QByteArray& reply) { return IsNumericText(reply); }

bool IsSoundReplyAcceptable(const QByteArray& reply) {
  const QByteArray upper = UpperText(reply);
  return upper == kOn || upper == kOff;
}

bool IsTimeReplyAcceptable(const QByteArray& reply) {
  // Only the number is tested; the unit after it is ignored, so "000.5" passes as well as "000.5
  // S".
  return IsNumericText(reply.left(kTimeReplyDigits));
}

std::optional<int> ParseLevelReply(const QByteArray& reply, int levels) {
  if (!IsLevelReplyAcceptable(reply)) return std::nullopt;
  int level = 0;
  if (!ParseWholeNumber(QString::fromLatin1(reply), &level)) return std::nullopt;
  // Zero is mapped before the range check, which would reject it.
  if (level == 0) return 1;
  if (level < 1 || level > levels) return std::nullopt;
  return level;
}

std::optional<bool> ParseSoundReply(const QByteArray& reply) {
  // IsSoundReplyAcceptable refuses an empty reply, so a caller that repeats queries on that test
  // gets here with one only after its last attempt.
  if (reply.isEmpty()) return true;
  const QByteArray upper = UpperText(reply);
  if (upper == kOn) return true;
  if (upper == kOff) return false;
  return std::nullopt;
}

std::optional<double> ParseTimeReply(const QByteArray& reply) {
  const QByteArray digits = reply.left(kTimeReplyDigits);
  if (!IsNumericText(digits)) return std::nullopt;
  double seconds = 0;
  if (!ParseDecimal(QString::fromLatin1(digits), &seconds)) return std::nullopt;
  // The lower bound is 0, not kBuzzTimeMin: a reported 0.3 is taken as it is, although
  // CheckBuzzTime would refuse it as an entry.
  if (!std::isfinite(seconds) || seconds < 0 || seconds > kBuzzTimeMax) return std::nullopt;
  return seconds;
}

QString UnusableReplyMessage(UtilityValue value, const QByteArray& reply) {
  const UtilityCommand& command = UtilityCommandFor(value);
  const QString label = QString::fromLatin1(command.label);
  const QString query = QString::fromLatin1(command.query);
  if (reply.isEmpty())
    return QStringLiteral(" ''%1'' : the instrument gave no reply to %2 ! ").arg(label, query);
  // The three texts go in through one arg call, so a "%3" inside the instrument's reply is shown
  // literally and not replaced by the query.
  return QStringLiteral(" ''%1'' : the instrument's reply \"%2\" to %3 is not usable ! ")
      .arg(label, PrintableReply(reply), query);
}

}  // namespace qvt
