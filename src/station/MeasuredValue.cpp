/*
 * Reads a number with its unit from text and converts values between units of the same quantity.
 * UnitFactor and ConvertUnit both look words up through FindUnit, so every spelling it accepts
 * works in both. ParseValueWithUnit only splits the text and does not check that the unit is
 * known.
 */
#include "station/MeasuredValue.h"

#include <QStringList>

#include <array>

namespace qvt {

namespace {

enum class Quantity { Current, Voltage, Resistance };

struct UnitWord {
  const char* word;  // compared without blanks and underscores, case-sensitive
  Quantity quantity;
  double factor;
};

// Case matters: "mOhm" and "MOhm" are a million million apart.
constexpr std::array<UnitWord, 9> kUnits = {{
    {"A", Quantity::Current, 1.0},
    {"mA", Quantity::Current, 1e-3},
    {"V", Quantity::Voltage, 1.0},
    {"kV", Quantity::Voltage, 1e3},
    {"KV", Quantity::Voltage, 1e3},
    {"mohm", Quantity::Resistance, 1e-3},
    {"Mohm", Quantity::Resistance, 1e6},
    {"Gohm", Quantity::Resistance, 1e9},
    {"ohm", Quantity::Resistance, 1.0},
}};

// Brings spellings to the table's form before comparing: "M_ohm" and "MOhm" both become "Mohm".
// The result points into the constant table, so it stays valid and is not to be freed; null means
// an unknown unit.
const UnitWord* FindUnit(const QString& unit) {
  QString word = unit.trimmed();
  word.remove(u' ');
  word.remove(u'_');
  // "Ohm" and "ohm" are the same word; the prefix before it keeps its case.
  if (word.endsWith(QStringLiteral("ohm"), Qt::CaseInsensitive))
    word = word.chopped(3) + QStringLiteral("ohm");
  for (const UnitWord& known : kUnits)
    if (word == QLatin1String(known.word)) return &known;
  return nullptr;
}

}  // namespace

std::optional<double> UnitFactor(const QString& unit) {
  const UnitWord* found = FindUnit(unit);
  if (!found) return std::nullopt;
  return found->factor;
}

std::optional<ValueWithUnit> ParseValueWithUnit(const QString& text) {
  const QString trimmed = text.trimmed();
  // Only the first blank splits, so "100 M ohm" keeps "M ohm" as its unit, which FindUnit then
  // joins.
  const qsizetype blank = trimmed.indexOf(u' ');
  const QString number = blank < 0 ? trimmed : trimmed.left(blank);
  if (number.isEmpty() || number.startsWith(u'>')) return std::nullopt;
  bool ok = false;
  const double value = number.toDouble(&ok);
  if (!ok) return std::nullopt;
  return ValueWithUnit{value, blank < 0 ? QString() : trimmed.mid(blank + 1).trimmed()};
}

std::optional<double> ConvertUnit(double value, const QString& fromUnit, const QString& toUnit) {
  const UnitWord* from = FindUnit(fromUnit);
  const UnitWord* to = FindUnit(toUnit);
  if (!from || !to || from->quantity != to->quantity) return std::nullopt;
  // Goes through the base unit: 2.5 GOhm in M_ohm is 2.5 * 1e9 / 1e6 = 2500.
  return value * from->factor / to->factor;
}

}  // namespace qvt
