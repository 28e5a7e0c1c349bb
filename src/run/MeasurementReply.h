#pragma once
// The instrument's reply to "MEAS?": 38 characters, comma-separated fields
// (function, verdict, first value, second value, test time), the last field
// running to the end of the line. ParseMeasurement cuts it into the texts of
// result columns 16 to 19 and the values they show; the run control writes
// the texts into the result row and hands the values on with it.

#include "run/Reading.h"

#include <QByteArray>

#include <array>
#include <optional>

namespace qvt {

inline constexpr int kMeasurementReplyLength = 38;

struct MeasurementCells {
  // The reply is unusable (another function than the row's, or a measured
  // number that is not a number): the caller sets MeasReplyBad and asks again.
  bool rejected = false;
  // Texts to write; a cell without a value is left as it is. When the reply
  // was rejected at a measured value, the verdict and the values before it
  // are still given, as the row shows them.
  std::optional<QByteArray> verdict;                  // column 19
  std::array<std::optional<QByteArray>, 3> measured;  // columns 16, 17, 18
  // The same as values, given exactly where a text is: the verdict decided,
  // and each measured text as a number with its unit (none for a text whose
  // unit the instrument wrote in a way no unit is spelled).
  std::optional<RowOutcome> outcome;
  std::array<std::optional<Reading>, 3> readings;
};

// rowFunction: column 3 ("Func.") of the result row. modelName decides how an
// IR reading is laid out. currentDecimals: the decimals of a current chosen by
// the step's Hi_Set (used for the second value of ACW and DCW steps).
MeasurementCells ParseMeasurement(const QByteArray& reply, const QByteArray& rowFunction,
                                  const QByteArray& modelName, int currentDecimals);

}  // namespace qvt
