#pragma once
// The units a reading or a limit can carry, whichever way the step table
// ("KV", "G_ohm", "m_ohm") or the instrument ("kV", "GOhm", "0500M Ohm")
// spells them: what each measures, its factor to the base unit (V, A, ohm,
// s, Hz) and the one spelling every record prints, the result grid's
// spelling of a reading ("kV", "mA", "MOhm", "GOhm", "mOhm", "S").

#include <QString>
#include <QStringView>

#include <optional>

namespace qvt {

enum class Quantity { Voltage, Current, Resistance, Time, Frequency };

// "voltage", "current", "resistance", "time", "frequency".
QString QuantityName(Quantity quantity);

struct Unit {
  QString spelling;  // the one spelling: "kV", "mA", "GOhm", "S"
  Quantity quantity = Quantity::Voltage;
  double factor = 1;  // to the base unit
};

// The unit a word names. A bare prefix ("M", "m") names a unit only where
// the quantity is known (`expected`): the instrument leaves out "Ohm" on
// some resistance readings. Case decides the prefix: "m" is milli, "M" mega;
// "K" is kilo, as the step table writes it. Nothing for a word that is no
// unit, or one of another quantity than `expected`.
std::optional<Unit> FindUnit(QStringView word, std::optional<Quantity> expected = std::nullopt);

// The one spelling of a unit word; a word that is no known unit is kept as
// it stands.
QString UnitSpelling(const QString& word);

// `value` in `fromUnit` expressed in `toUnit`; nothing when either is
// unknown or they measure different things. `fromUnit` may be a bare
// prefix: `toUnit` says what it measures.
std::optional<double> ConvertUnit(double value, const QString& fromUnit, const QString& toUnit);

}  // namespace qvt
