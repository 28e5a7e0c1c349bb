#include "run/Units.h"

#include <array>

namespace qvt {

namespace {

struct Base {
  const char* word;     // as it ends a unit word; "ohm" in any case
  const char* spelling;
  Quantity quantity;
  bool anyCase;
};

// "ohm" first: its "m" must not be read as a prefix of something else.
constexpr std::array<Base, 5> kBases = {{
    {"ohm", "Ohm", Quantity::Resistance, true},
    {"Hz", "Hz", Quantity::Frequency, true},
    {"V", "V", Quantity::Voltage, false},
    {"A", "A", Quantity::Current, false},
    {"S", "S", Quantity::Time, true},
}};

struct Prefix {
  char16_t letter;  // 0: none
  const char* spelling;
  double factor;
};

// Only the prefixes the step table and the instrument use.
constexpr std::array<Prefix, 6> kPrefixes = {{
    {0, "", 1.0},
    {u'G', "G", 1e9},
    {u'M', "M", 1e6},
    {u'k', "k", 1e3},
    {u'K', "k", 1e3},
    {u'm', "m", 1e-3},
}};

const Prefix* FindPrefix(QStringView text) {
  if (text.size() > 1) return nullptr;
  for (const Prefix& prefix : kPrefixes) {
    if (text.isEmpty() && prefix.letter == 0) return &prefix;
    if (!text.isEmpty() && prefix.letter != 0 && text[0] == QChar(prefix.letter)) return &prefix;
  }
  return nullptr;
}

const Base* BaseOf(Quantity quantity) {
  for (const Base& base : kBases)
    if (base.quantity == quantity) return &base;
  return nullptr;
}

}  // namespace

QString QuantityName(Quantity quantity) {
  switch (quantity) {
    case Quantity::Voltage: return QStringLiteral("voltage");
    case Quantity::Current: return QStringLiteral("current");
    case Quantity::Resistance: return QStringLiteral("resistance");
    case Quantity::Time: return QStringLiteral("time");
    case Quantity::Frequency: return QStringLiteral("frequency");
  }
  return {};
}

std::optional<Unit> FindUnit(QStringView word, std::optional<Quantity> expected) {
  QString compact = word.trimmed().toString();
  compact.remove(u' ');
  compact.remove(u'_');
  if (compact.isEmpty()) return std::nullopt;
  const Base* base = nullptr;
  QStringView prefixText;
  for (const Base& candidate : kBases) {
    const QLatin1StringView ending(candidate.word);
    if (compact.endsWith(ending, candidate.anyCase ? Qt::CaseInsensitive : Qt::CaseSensitive)) {
      base = &candidate;
      prefixText = QStringView(compact).chopped(ending.size());
      break;
    }
  }
  if (!base) {
    // A bare prefix: only a reading whose quantity is known has it.
    if (!expected) return std::nullopt;
    base = BaseOf(*expected);
    prefixText = compact;
    if (!base || prefixText.isEmpty()) return std::nullopt;
  }
  const Prefix* prefix = FindPrefix(prefixText);
  if (!prefix) return std::nullopt;
  if (expected && *expected != base->quantity) return std::nullopt;
  return Unit{QLatin1StringView(prefix->spelling) + QLatin1StringView(base->spelling), base->quantity,
              prefix->factor};
}

QString UnitSpelling(const QString& word) {
  const std::optional<Unit> unit = FindUnit(word);
  return unit ? unit->spelling : word;
}

std::optional<double> ConvertUnit(double value, const QString& fromUnit, const QString& toUnit) {
  const std::optional<Unit> to = FindUnit(toUnit);
  if (!to) return std::nullopt;
  // The target says what is measured, so a bare prefix ("M") reads as its unit.
  const std::optional<Unit> from = FindUnit(fromUnit, to->quantity);
  if (!from) return std::nullopt;
  return value * from->factor / to->factor;
}

}  // namespace qvt
