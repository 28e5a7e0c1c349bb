#pragma once
// A measured value as a number with its unit, and the decided verdict of a
// row as a value: what the measurement reply gives beside the grid's texts,
// so that nobody downstream reads a number back out of a display text.

#include "run/Units.h"

#include <QString>

#include <optional>

namespace qvt {

struct Reading {
  Quantity quantity = Quantity::Voltage;
  // In `unit`; none for an over-range reading (">50.0 GOhm"), which has no
  // number to count with.
  std::optional<double> value;
  QString unit;    // the one spelling ("GOhm", however the instrument wrote it)
  QString number;  // the number as the grid shows it ("0.500", ">50.0"): the instrument's resolution
  QString text;    // the whole grid text ("0.500 mA", "0500 M")

  // The value in `otherUnit`; none when over range or not of this quantity.
  std::optional<double> In(const QString& otherUnit) const;
  // The number and the one spelling of the unit: "0500 MOhm".
  QString SpelledText() const;
  bool operator==(const Reading&) const = default;
};

// Reads a number text and a unit word. Over range is a number text that
// starts with ">". Nothing when the unit is not one of `quantity` or the
// number is neither a number nor over range.
std::optional<Reading> MakeReading(Quantity quantity, const QString& number, const QString& unitWord,
                                   const QString& text);

// A text as the grid writes a value with its unit: the number up to the
// first blank, the unit after it. This is the parser for texts made before
// readings travelled typed (rows stored by an older program); everything
// made since carries its Reading from the measurement reply.
std::optional<Reading> ReadingFromText(const QString& text, std::optional<Quantity> quantity);

// A setting as the row copied it ("1.500 KV", "2.500 G_ohm") with its unit
// in the one spelling ("1.500 kV", "2.500 GOhm"); a text without a unit
// ("Off", "60") as it stands.
QString SettingWithUnitSpelled(const QString& text);

// How a row ended. The run's own verdict (RunVerdict) is decided over all
// its rows.
enum class RowVerdict {
  None,  // no measurement arrived (or not yet)
  Pass,
  Fail,  // "FAIL" or "FAIL(code)"
  Stop,
};

struct RowOutcome {
  RowVerdict verdict = RowVerdict::None;
  QString failureCode;  // "HI" of "FAIL(HI)"; empty otherwise
  bool operator==(const RowOutcome&) const = default;
};

// The verdict texts of the grid's last column: "PASS", "FAIL", "FAIL(HI)",
// "STOP", or empty. Any other text is a failure under that code.
RowOutcome RowOutcomeFromText(const QString& text);
// "PASS", "FAIL", "STOP", "NONE": how the store names a verdict.
QString RowVerdictName(RowVerdict verdict);
std::optional<RowVerdict> RowVerdictFromName(const QString& name);

}  // namespace qvt
