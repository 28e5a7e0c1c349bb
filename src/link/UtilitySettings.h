#pragma once
// The instrument's LCD and buzzer settings as plain values, the commands that
// carry them, the buzzer-time range rule and the parsers of the instrument's
// replies. Everything here is pure; the exchanges over the channel live in
// UtilitySettingsExchange.h.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace qvt {

// What the overlay shows, in instrument terms.
struct UtilitySettings {
  int contrast = 5;    // 1..8
  int brightness = 2;  // 1 = DARK, 2 = BRIGHT
  bool passSoundOn = true;
  double passTime = 0.5;  // seconds, one decimal
  bool failSoundOn = true;
  double failTime = 0.5;
};

enum class UtilityValue { Contrast, Brightness, PassSound, FailSound, PassTime, FailTime };

struct UtilityCommand {
  UtilityValue value;
  const char* setCommand;  // followed by the value
  const char* query;
  const char* label;       // how the overlay names the value in messages
};

// The command table, in the order the values are read.
const std::vector<UtilityCommand>& UtilityCommands();
const UtilityCommand& UtilityCommandFor(UtilityValue value);

inline constexpr int kContrastLevels = 8;
inline constexpr int kBrightnessLevels = 2;
inline constexpr double kBuzzTimeMin = 0.5;
inline constexpr double kBuzzTimeMax = 999.9;

QByteArray SoundText(bool on);  // "ON" / "OFF"

// One verified exchange as SetAndVerify takes it.
struct UtilityExchange {
  QByteArray setCommand;
  QByteArray query;
  QByteArray expected;
};

// The exchanges that write values, in the instrument's order: contrast,
// brightness, pass sound, pass time (only while the pass sound is on), fail
// sound, fail time (likewise).
std::vector<UtilityExchange> UtilityExchanges(const UtilitySettings& values);

// A time as the set command carries it: shortest form, '.' as point (0.5, 12, 999.9).
QByteArray BuzzTimeArgument(double seconds);
// A time as the instrument reports it: "000.0" followed by " S" (000.5 S).
QByteArray BuzzTimeReply(double seconds);
// A time as the entry shows it: one decimal.
QString BuzzTimeEntryText(double seconds);

// Range rule of the two time entries.
enum class BuzzTimeVerdict {
  Accepted,      // within 0.5 .. 999.9
  ZeroReplaced,  // 0 (or an empty entry) silently becomes 0.5
  OutOfRange,    // anything else, including a text that is no number
};
struct BuzzTimeCheck {
  BuzzTimeVerdict verdict = BuzzTimeVerdict::OutOfRange;
  double seconds = 0;  // Accepted / ZeroReplaced: the value rounded to the entry's one decimal
};
BuzzTimeCheck CheckBuzzTime(const QString& entryText, bool commaDecimalLocale);

inline const QString kBuzzTimeRangeMessage =
    QStringLiteral(" ''Time(S)'' over  range! 0.5 S <= Time(S) < 1000 S ! ");

// Reply parsers. They are total over any byte string (fuzz entry points):
// the Is*Acceptable tests decide whether a query is repeated, the Parse*
// functions turn the final reply into a value or nullopt when it is unusable.
bool IsLevelReplyAcceptable(const QByteArray& reply);
bool IsSoundReplyAcceptable(const QByteArray& reply);
bool IsTimeReplyAcceptable(const QByteArray& reply);
// 1..levels; a reported 0 counts as the lowest level.
std::optional<int> ParseLevelReply(const QByteArray& reply, int levels);
// Upper-cased "ON" / "OFF"; an empty reply counts as on.
std::optional<bool> ParseSoundReply(const QByteArray& reply);
// The first five characters ("000.5" of "000.5 S"), 0 .. 999.9.
std::optional<double> ParseTimeReply(const QByteArray& reply);

// The warning shown when the instrument's final reply to a query is unusable.
QString UnusableReplyMessage(UtilityValue value, const QByteArray& reply);

}  // namespace qvt
