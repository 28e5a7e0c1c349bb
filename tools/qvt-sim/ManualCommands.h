#pragma once
namespace qvtsim {
class SimInstrument;
// MANU: step settings and SYST:ERR?
void RegisterManualCommands(SimInstrument& sim);
}  // namespace qvtsim
