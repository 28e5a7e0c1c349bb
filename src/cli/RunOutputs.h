#pragma once
// Where a run is recorded beyond its printed rows: the result store
// (--store) and the test report (--report). Asked before the instrument is
// touched, so a run that could not be recorded is never started.

#include "cli/CliOptions.h"

#include <QString>

namespace qvt::cli {

// Empty when every output the options ask for can be made; else why not.
QString UnavailableOutputs(const CliOptions& options);

}  // namespace qvt::cli
