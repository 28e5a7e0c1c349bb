#pragma once
// Limits that tie several cells of one step together. Units as the grid holds
// them: kV or A for the test value, mA (ACW, DCW) or m_ohm (GB) for Hi_Set and
// Ref, seconds for Ramp and Timer, mA for the ARC value. Every bound is
// inclusive: exactly 50 W, 5.4 V or 240 s is allowed.

#include "designer/ModelCatalogue.h"

#include <QString>

namespace qvt {

// Test value (kV) x Hi_Set (mA) above 50 W (50 W family) or 100 W (100 W
// family); never for family None.
bool DcwPowerExceeded(ModelFamily family, double testKiloVolt, double hiSetMilliAmp);

// (Hi_Set + Ref) (m_ohm) x test current (A) above 5.4 V, in every family.
bool GbVoltageExceeded(double hiSetMilliOhm, double refMilliOhm, double testAmp);

// Which family's Ramp+Timer limit an ACW step breaks: at Hi_Set 30..40 mA
// (50 W) or 80..100 mA (100 W) Ramp + Timer may not exceed 240 s.
enum class RampTimerBreach { None, Family50W, Family100W };
RampTimerBreach CheckRampTimer(ModelFamily family, const QString& function, double hiSetMilliAmp,
                               double rampSeconds, double timerSeconds);

// The ARC table as the ARC value check uses it: a Hi_Set in a row of the
// table for its family and function must have its ARC value in that row's
// range; a Hi_Set in no row is not limited.
bool ArcValueOutOfRange(ModelFamily family, const QString& function, double hiSetMilliAmp,
                        double arcMilliAmp);

// The ARC table as the Hi_Set check uses it while arc detection is on: the
// Hi_Set must lie in a row and the ARC value in that row's range; a Hi_Set
// in no row is a breach too. Family None is never limited.
bool ArcTableRejectsHiSet(ModelFamily family, const QString& function, double hiSetMilliAmp,
                          double arcMilliAmp);

}  // namespace qvt
