/*
 * Registers the commands that identify the simulated instrument, clear its errors, end remote mode
 * and switch two flags. Setting and query handlers of a flag are separate registrations that meet
 * in one shared state object. Settings reply nothing, and an argument they don't know leaves the
 * flag unchanged without queuing an error here.
 */
#include "IdentityCommands.h"

#include "SimInstrument.h"

#include <memory>

namespace qvtsim {

namespace {
struct IdentityState {
  bool endOfTestReport = false;
  bool manualMode = false;
};
}  // namespace

void RegisterIdentityCommands(SimInstrument& sim) {
  // Held by shared_ptr because the handlers outlive this function; the copies captured in them
  // keep the state alive.
  auto state = std::make_shared<IdentityState>();
  const SimOptions& options = sim.Options();
  const QByteArray idn = options.model + ',' + options.serial + ',' + options.firmware;

  sim.Register("*IDN?", [idn](const SimCommand&) -> SimReply { return idn; });
  sim.Register("*CLS", [&sim](const SimCommand&) -> SimReply {
    sim.ClearErrors();
    return std::nullopt;
  });
  sim.Register("*RMTOFF", [&sim](const SimCommand&) -> SimReply {
    sim.remote = false;
    return std::nullopt;
  });
  sim.Register("TEST:RET", [state](const SimCommand& c) -> SimReply {
    if (c.argument == "ON") state->endOfTestReport = true;
    if (c.argument == "OFF") state->endOfTestReport = false;
    return std::nullopt;
  });
  sim.Register("TEST:RET?", [state](const SimCommand&) -> SimReply {
    return state->endOfTestReport ? QByteArray("ON") : QByteArray("OFF");
  });
  sim.Register("MAIN:FUNC", [state](const SimCommand& c) -> SimReply {
    if (c.argument == "MANU") state->manualMode = true;
    return std::nullopt;
  });
  sim.Register("MAIN:FUNC?", [state](const SimCommand&) -> SimReply {
    return state->manualMode ? QByteArray("MANU MODE") : QByteArray("AUTO MODE");
  });
}

}  // namespace qvtsim
