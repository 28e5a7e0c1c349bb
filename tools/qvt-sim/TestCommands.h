#pragma once
namespace qvtsim {
class SimInstrument;
// FUNC:TEST and MEAS?
void RegisterTestCommands(SimInstrument& sim);
}  // namespace qvtsim
