#pragma once
// The simulated device under test and the 38-character reply to "MEAS?":
// function, verdict, first value, second value and test time, each field at
// fixed width so the whole line (with CR LF) is always 38 characters.

#include "ManualCommands.h"

#include <QByteArray>

namespace qvtsim {

struct SimMeasurement {
  SimFunction function = SimFunction::ACW;
  QByteArray verdict;  // "PASS", "FAIL", a code such as "HI", or empty before any test
  double first = 0;    // kV, or A for GB
  double second = 0;   // mA, megohm for IR, milliohm for GB
  double timeS = 0;
  double highMa = 1.0;  // ACW/DCW: the high limit, which decides the current's decimals
};

// A device that passes: readings inside the step's limits.
SimMeasurement MeasureStep(const SimStepSettings& step, double elapsedS);

// irWithUnits: the 100 W models write IR readings as G or M readings.
QByteArray FormatMeasurementReply(const SimMeasurement& m, bool irWithUnits);
// A reply of the same length whose first value is no number.
QByteArray FormatUnusableReply(const SimMeasurement& m, bool irWithUnits);

}  // namespace qvtsim
