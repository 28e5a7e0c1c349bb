#pragma once
#include <memory>

namespace qvtsim {
class SimInstrument;
class ManualModeState;
// FUNC:TEST ON/OFF, FUNC:TEST?, the spontaneous end-of-test "OK" and MEAS?.
// The test runs the selected manual-mode step, read from `manual`.
void RegisterTestCommands(SimInstrument& sim, std::shared_ptr<const ManualModeState> manual);
}  // namespace qvtsim
