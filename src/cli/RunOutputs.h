#pragma once
// Where a run is recorded beyond its printed rows, chosen as the window
// chooses it (--store URL, else QVT_STORE, else the station setting; nothing
// when none is set): the station's journal chain, with the certificate of
// --report DIR. Prepared before the instrument is touched, so a run whose
// record cannot even be opened is never started; a store that fails later
// warns on stderr and the run goes on, as in the window, with what could
// not be written kept and retried.

#include "cli/CliOptions.h"
#include "common/Dialogs.h"
#include "recording/RecordingChain.h"

#include <QString>

#include <functional>
#include <memory>

namespace qvt::cli {

// The rows for a result server at the end: sent by this program, and still
// waiting in the station's own store.
struct ForwardOutcome {
  bool server = false;
  int forwarded = 0;
  int waiting = 0;
  // The station's audit entries the server has not taken: still to go, or
  // held because their chain conflicts with the server's copy.
  int auditWaiting = 0;
  int auditHeld = 0;
  // The results for the plant's MES: taken by their sinks during this
  // program, refused for good by them, and still waiting.
  bool mes = false;
  int mesDelivered = 0;
  int mesRefused = 0;
  int mesWaiting = 0;  // every message that waits, for a sink set here or not
};

class RunOutputs {
 public:
  RunOutputs(const CliOptions& options, Dialogs& dialogs);
  ~RunOutputs();

  // Empty when every output the options ask for can be made; else why not.
  // Nothing connects to a refused store address.
  QString Prepare();
  // For forwarding only: as Prepare, but where the station has no store
  // file yet nothing is made (no file, no folder, no chain) and
  // NothingStored() says so.
  QString PrepareForwarding();
  bool NothingStored() const { return nothingStored_; }
  // The station's own file that forwarding would send from.
  QString StationFile() const { return stationFile_; }
  // Prepare failed for the station policy (one that cannot be read, or its
  // store this account cannot write), not for the options.
  bool RefusedByPolicy() const { return refusedByPolicy_; }
  // The station's chain; the row printer is its last sink.
  RecordingChain& Chain() { return *chain_; }
  // The certificate written at the end of the run; empty when none.
  QString ReportPath() const;
  // Records that are still waiting for the station's own store at the end.
  std::size_t Unwritten() const;
  // The store as messages name it (never with a password).
  QString StoreShown() const;
  // Waits up to --forward-wait for the rows on their way to the server and
  // the results on their way to the MES (not past `interrupted`); a line on
  // stderr says how many still wait.
  ForwardOutcome FinishForwarding(const std::function<bool()>& interrupted);
  // With no server and no MES set here: the messages that still wait in the
  // station's default file, each sink named with the command that sends its
  // messages; -1 when that file is not there.
  int ReportMessagesWaitingWithNothingSet() const;

 private:
  const CliOptions& options_;
  Dialogs& dialogs_;
  QString chosenUrl_;
  bool refusedByPolicy_ = false;
  std::unique_ptr<RecordingChain> chain_;
  bool forwardingOnly_ = false;
  bool nothingStored_ = false;
  QString stationFile_;
};

// The store qvt-run records into with these options, the environment and
// the station settings; empty: none.
QString ChosenStore(const CliOptions& options);
// The MES sinks of these options, each not given taken from the station
// settings; a token file goes with the address it was given with.
MesSinkSettings ChosenMesSinks(const CliOptions& options);

}  // namespace qvt::cli
