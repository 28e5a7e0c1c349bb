#include "ManualCommands.h"

#include "SimInstrument.h"

namespace qvtsim {

void RegisterManualCommands(SimInstrument& sim) { (void)sim; }

}  // namespace qvtsim
