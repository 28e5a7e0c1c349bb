#pragma once
// What one model of the series accepts: its family, its functions and the
// ranges its settings are refused outside of. Kept apart from the program's
// own catalogue on purpose, so the simulator can catch the program's mistakes.

#include "ManualCommands.h"

#include <QByteArray>

#include <optional>

namespace qvtsim {

enum class SimFamily { Watt50, Watt100 };

struct SimRange {
  double min = 0.0;
  double max = 0.0;
  bool Contains(double v) const { return v >= min && v <= max; }
};

class SimModelLimits {
 public:
  // Unknown models behave like the QVT-4104.
  SimModelLimits(const QByteArray& model, const QByteArray& firmware);

  SimFamily Family() const { return family_; }
  bool Offers(SimFunction f) const;
  // IR resistances with the unit letters M and G (100 W models with IR).
  bool IrWithUnits() const { return family_ == SimFamily::Watt100; }
  // Newer firmware reaches lower test voltages and a shorter IR timer.
  bool ExtendedRange() const { return extended_; }

  SimRange TestValue(SimFunction f) const;
  // ACW and DCW in mA, IR in megohm, GB in milliohm.
  SimRange High(SimFunction f) const;
  SimRange Low(SimFunction f) const;
  SimRange Ref(SimFunction f) const;
  SimRange Ramp() const { return {0.1, 999.9}; }
  SimRange Timer(SimFunction f) const;
  // The arc current allowed for a high limit; nullopt when the high limit
  // lies in no row of the arc table.
  std::optional<SimRange> ArcCurrent(SimFunction f, double highMa) const;
  // ACW steps with a high current may not run longer than this in all.
  bool RampTimerAllowed(SimFunction f, double highMa, double rampS, double timerS) const;
  // The arc current a fresh step starts with.
  double ArcDefault() const { return family_ == SimFamily::Watt50 ? 1.0 : 2.0; }

 private:
  SimFamily family_ = SimFamily::Watt50;
  bool functions_[4] = {true, false, false, false};
  bool extended_ = false;
};

// Decimals the instrument keeps of a current value, chosen by the high limit.
int CurrentDecimals(double highMa);
// Cuts (never rounds) v to the given decimals.
double CutToDecimals(double v, int decimals);

}  // namespace qvtsim
