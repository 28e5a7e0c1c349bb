#pragma once
// Identifying the instrument on a freshly opened port and putting it into the
// state the rest of the program assumes (end-of-test report on, manual mode).

#include "common/Dialogs.h"
#include "common/FormState.h"
#include "link/CommandChannel.h"
#include "link/Identification.h"

#include <functional>

namespace qvt {

struct ConnectOutcome {
  bool connected = false;
  const AcceptedModel* model = nullptr;  // set when connected
};

// Up to five "*IDN?" attempts; a model outside the series is rejected with its
// message. On success ModelName, SerialNo, FwVersion and FwExtendedRange are
// set and the two verified set-up exchanges have been made (their outcome is
// not consulted). goOffline is called on every failure.
ConnectOutcome ConnectInstrument(CommandChannel& channel, FormState& state, Dialogs& dialogs,
                                 const std::function<void()>& goOffline);

// "  Com Port: 1  /  Baud Rate: 115200  /  Serial No: ...  /  FW Version: ..."
QString ConnectionStatusText(int portNumber, int baudIndex, const FormState& state);

// 9600 .. 115200 for index 0..4; 0 outside.
int BaudRateForIndex(int baudIndex);
// One of the rates the instrument's port offers.
bool IsOfferedBaudRate(int baud);

}  // namespace qvt
