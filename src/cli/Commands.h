#pragma once
// The commands of qvt-run, each returning the process's exit code.

#include "cli/CliOptions.h"

#include <functional>

namespace qvt::cli {

// Set once a stop was asked for (a signal); read between steps and by the run.
struct StopRequest {
  bool requested = false;
  QString how;  // "SIGTERM", ...
  std::function<void()> heard;  // told when the request arrives
};

int RunCheckCommand(const CliOptions& options);
int RunLoadCommand(const CliOptions& options, StopRequest& stop);
int RunRunCommand(const CliOptions& options, StopRequest& stop);
// Sends what waits in the station's own store for its result server.
int RunForwardCommand(const CliOptions& options, StopRequest& stop);

}  // namespace qvt::cli
