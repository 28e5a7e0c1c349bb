#pragma once
namespace qvtsim {
class SimInstrument;
// SYST:LCD and SYST:BUZZ
void RegisterSystemCommands(SimInstrument& sim);
}  // namespace qvtsim
