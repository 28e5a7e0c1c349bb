#pragma once
// Numbers with units as the result grid and the step table write them
// ("0.123 mA", "20.0 mA", "100 M_ohm", "2.50 GOhm"), brought to one scale so
// that a reading can be held against its step's limits.

#include <QString>

#include <optional>

namespace qvt {

// Factor of a unit word to its base unit (A, V, ohm); nothing for a word
// that is no known unit. Knows both the step table's words ("KV", "mA",
// "M_ohm", "G_ohm", "m_ohm") and the instrument's ("kV", "MOhm", "GOhm").
std::optional<double> UnitFactor(const QString& unit);

struct ValueWithUnit {
  double value = 0;
  QString unit;
};

// "0.123 mA" -> 0.123 and "mA". Nothing for an empty text, an over-range
// reading (">50.0 GOhm") or a number that is not one.
std::optional<ValueWithUnit> ParseValueWithUnit(const QString& text);

// `value` given in `fromUnit`, expressed in `toUnit`; nothing when either
// unit is unknown or they measure different things.
std::optional<double> ConvertUnit(double value, const QString& fromUnit, const QString& toUnit);

}  // namespace qvt
