#pragma once
// Where a run is recorded beyond its printed rows: the result store
// (--store URL), with the window's own recorder. Prepared before the
// instrument is touched, so a run whose record cannot even be opened is
// never started; a store that fails later warns on stderr and the run goes
// on, as in the window, with what could not be written kept and retried.

#include "cli/CliOptions.h"
#include "common/Dialogs.h"
#include "run/RunJournal.h"

#include <QString>

#include <memory>

namespace qvt::cli {

class RunOutputs {
 public:
  RunOutputs(const CliOptions& options, Dialogs& dialogs);
  ~RunOutputs();

  // Empty when every output the options ask for can be made; else why not.
  QString Prepare();
  // The journal the rows go on to (null without --store).
  RunJournal* Journal();
  // Records that are still waiting for the store at the end.
  std::size_t Unwritten() const;

 private:
  const CliOptions& options_;
  Dialogs& dialogs_;
  std::unique_ptr<RunJournal> recorder_;
};

}  // namespace qvt::cli
