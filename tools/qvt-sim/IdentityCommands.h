#pragma once
namespace qvtsim {
class SimInstrument;
// *IDN?, *CLS, *RMTOFF, TEST:RET, MAIN:FUNC
void RegisterIdentityCommands(SimInstrument& sim);
}  // namespace qvtsim
