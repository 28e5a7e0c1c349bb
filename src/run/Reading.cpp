/*
 * Builds readings and row outcomes from texts and converts values between units. ReadingFromText
 * cuts a grid text and hands the parts to MakeReading, which decides whether they form a reading;
 * In later rescales the value through the factors of two units of the same quantity. Verdict names
 * are looked up in one table for both directions, so a name written can be read back.
 */
#include "run/Reading.h"

#include <array>

namespace qvt {

std::optional<double> Reading::In(const QString& otherUnit) const {
  if (!value) return std::nullopt;
  const std::optional<Unit> to = FindUnit(otherUnit);
  const std::optional<Unit> from = FindUnit(unit, quantity);
  if (!to || !from || to->quantity != quantity) return std::nullopt;
  // A value of 0.5 in a unit whose factor is 1000 times that of otherUnit gives 500.
  return *value * from->factor / to->factor;
}

QString Reading::SpelledText() const { return number + u' ' + unit; }

std::optional<Reading> MakeReading(Quantity quantity, const QString& number, const QString& unitWord,
                                   const QString& text) {
  const std::optional<Unit> unit = FindUnit(unitWord, quantity);
  if (!unit || number.isEmpty()) return std::nullopt;
  Reading reading{quantity, std::nullopt, unit->spelling, number, text};
  // An over-range number such as ">50.0" keeps its text in number and leaves value unset; another
  // number that does not parse refuses the whole reading.
  if (!number.startsWith(u'>')) {
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok) return std::nullopt;
    reading.value = value;
  }
  return reading;
}

std::optional<Reading> ReadingFromText(const QString& text, std::optional<Quantity> quantity) {
  const QString trimmed = text.trimmed();
  const qsizetype blank = trimmed.indexOf(u' ');
  if (blank < 0) return std::nullopt;
  const QString unitWord = trimmed.mid(blank + 1);
  // When no quantity is given, the unit word alone decides it.
  const std::optional<Unit> unit = FindUnit(unitWord, quantity);
  if (!unit) return std::nullopt;
  return MakeReading(unit->quantity, trimmed.left(blank), unitWord, text);
}

QString SettingWithUnitSpelled(const QString& text) {
  const QString trimmed = text.trimmed();
  const qsizetype blank = trimmed.indexOf(u' ');
  if (blank < 0) return text;
  return trimmed.left(blank) + u' ' + UnitSpelling(trimmed.mid(blank + 1).trimmed());
}

namespace {

struct VerdictName {
  RowVerdict verdict;
  const char* name;
};

constexpr std::array<VerdictName, 4> kVerdictNames = {{
    {RowVerdict::None, "NONE"},
    {RowVerdict::Pass, "PASS"},
    {RowVerdict::Fail, "FAIL"},
    {RowVerdict::Stop, "STOP"},
}};

}  // namespace

RowOutcome RowOutcomeFromText(const QString& text) {
  if (text.isEmpty()) return {};
  if (text == QLatin1String("PASS")) return {RowVerdict::Pass, {}};
  if (text == QLatin1String("STOP")) return {RowVerdict::Stop, {}};
  if (text == QLatin1String("FAIL")) return {RowVerdict::Fail, {}};
  // The code starts after the 5 characters of "FAIL(" and stops before the bracket: "FAIL(HI)" has
  // 8 characters, so 8 - 6 = 2 are taken, "HI".
  if (text.startsWith(QLatin1String("FAIL(")) && text.endsWith(u')'))
    return {RowVerdict::Fail, text.mid(5, text.size() - 6)};
  return {RowVerdict::Fail, text};
}

QString RowVerdictName(RowVerdict verdict) {
  for (const VerdictName& entry : kVerdictNames)
    if (entry.verdict == verdict) return QLatin1StringView(entry.name);
  return QStringLiteral("NONE");
}

// An unknown name gives nullopt, which a caller can tell from a stored "NONE".
std::optional<RowVerdict> RowVerdictFromName(const QString& name) {
  for (const VerdictName& entry : kVerdictNames)
    if (name == QLatin1StringView(entry.name)) return entry.verdict;
  return std::nullopt;
}

}  // namespace qvt
