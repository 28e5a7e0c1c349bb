/*
 * Tests cell values that limit one another: power for DCW, voltage for GB, total time for ACW, and
 * the ARC table. The functions keep no state and take plain numbers, so the calling rule decides
 * whether a typed or a rounded value is judged. Computed products and sums go through Exceeds with
 * its small margin, while table and Hi_Set bounds are compared exactly. Both ARC checks share one
 * lookup and differ in what a missing row means.
 */
#include "validation/CrossFieldRules.h"

#include "designer/StepTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qvt {

namespace {

// Products and sums of cell values carry binary noise far below the cells'
// resolution (0.001 at best); without this margin 150 + 30 m_ohm at 30 A
// would come out a hair above 5.4 V.
bool Exceeds(double value, double limit) {
  // The margin grows with the limit but never falls below 1e-9: for 5400 mV it is 0.0000054 mV.
  return value - limit > 1e-9 * std::max(1.0, std::fabs(limit));
}

enum class Functions { AcwAndDcw, AcwOnly, DcwOnly };

struct ArcTableRow {
  ModelFamily family;
  Functions functions;
  double hiSetMin;
  double hiSetMax;
  double arcMin;
  double arcMax;
};

constexpr double kNoLowerBound = -std::numeric_limits<double>::infinity();

// Rows of one family and function must not overlap, because the first match wins. The steps
// between rows are real gaps: a Hi_Set of 1.105 lies in no row.
const ArcTableRow kArcTable[] = {
    {ModelFamily::W50, Functions::AcwAndDcw, 0.001, 1.1, 1, 2},
    {ModelFamily::W50, Functions::AcwAndDcw, 1.11, 11, 1, 20},
    {ModelFamily::W50, Functions::AcwOnly, 11.1, 42, 1, 80},
    {ModelFamily::W100, Functions::AcwAndDcw, 0.001, 1.1, kNoLowerBound, 2},
    {ModelFamily::W100, Functions::AcwAndDcw, 1.11, 11, 2, 20},
    {ModelFamily::W100, Functions::AcwOnly, 11.1, 110, 2, 200},
    {ModelFamily::W100, Functions::DcwOnly, 11.1, 21, 2, 40},
};

bool CoversFunction(Functions functions, const QString& function) {
  switch (functions) {
    case Functions::AcwAndDcw:
      return function == words::kAcw || function == words::kDcw;
    case Functions::AcwOnly:
      return function == words::kAcw;
    case Functions::DcwOnly:
      return function == words::kDcw;
  }
  return false;
}

const ArcTableRow* FindArcTableRow(ModelFamily family, const QString& function, double hiSet) {
  for (const ArcTableRow& row : kArcTable) {
    if (row.family == family && CoversFunction(row.functions, function) && hiSet >= row.hiSetMin &&
        hiSet <= row.hiSetMax)
      return &row;
  }
  return nullptr;
}

bool InArcRange(const ArcTableRow& row, double arc) {
  return arc >= row.arcMin && arc <= row.arcMax;
}

}  // namespace

// kV times mA gives W directly: 5 kV at 10 mA is exactly 50 W and passes for W50, 5 kV at 10.5 mA
// is 52.5 W and does not.
bool DcwPowerExceeded(ModelFamily family, double testKiloVolt, double hiSetMilliAmp) {
  const double watts = testKiloVolt * hiSetMilliAmp;
  switch (family) {
    case ModelFamily::W50:
      return Exceeds(watts, 50);
    case ModelFamily::W100:
      return Exceeds(watts, 100);
    case ModelFamily::None:
      return false;
  }
  return false;
}

bool GbVoltageExceeded(double hiSetMilliOhm, double refMilliOhm, double testAmp) {
  // In mV, so that the limit is a whole number.
  return Exceeds((hiSetMilliOhm + refMilliOhm) * testAmp, 5400);
}

RampTimerBreach CheckRampTimer(ModelFamily family, const QString& function, double hiSetMilliAmp,
                               double rampSeconds, double timerSeconds) {
  if (function != words::kAcw) return RampTimerBreach::None;
  const bool tooLong = Exceeds(rampSeconds + timerSeconds, 240);
  switch (family) {
    case ModelFamily::W50:
      // Outside this band the time is not limited, so 42 mA with 300 s passes here; 35 mA with 200
      // s + 41 s is a breach.
      if (hiSetMilliAmp >= 30 && hiSetMilliAmp <= 40 && tooLong) return RampTimerBreach::Family50W;
      break;
    case ModelFamily::W100:
      if (hiSetMilliAmp >= 80 && hiSetMilliAmp <= 100 && tooLong)
        return RampTimerBreach::Family100W;
      break;
    case ModelFamily::None:
      break;
  }
  return RampTimerBreach::None;
}

bool ArcValueOutOfRange(ModelFamily family, const QString& function, double hiSetMilliAmp,
                        double arcMilliAmp) {
  const ArcTableRow* row = FindArcTableRow(family, function, hiSetMilliAmp);
  return row && !InArcRange(*row, arcMilliAmp);
}

bool ArcTableRejectsHiSet(ModelFamily family, const QString& function, double hiSetMilliAmp,
                          double arcMilliAmp) {
  // Family None has no rows, so without this exit the missing row would count as a breach.
  if (family == ModelFamily::None) return false;
  const ArcTableRow* row = FindArcTableRow(family, function, hiSetMilliAmp);
  return !row || !InArcRange(*row, arcMilliAmp);
}

}  // namespace qvt
