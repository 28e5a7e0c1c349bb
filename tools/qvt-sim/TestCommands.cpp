#include "TestCommands.h"

#include "SimInstrument.h"

namespace qvtsim {

void RegisterTestCommands(SimInstrument& sim) { (void)sim; }

}  // namespace qvtsim
