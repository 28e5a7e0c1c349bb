#include "SystemCommands.h"

#include "SimInstrument.h"

namespace qvtsim {

void RegisterSystemCommands(SimInstrument& sim) { (void)sim; }

}  // namespace qvtsim
