#pragma once
// Where a run is recorded beyond its printed rows: the result store
// (--store URL), with the window's own recorder, and the test certificate
// (--report DIR), written once the run is on record. Prepared before the
// instrument is touched, so a run whose record cannot even be opened is
// never started; a store that fails later warns on stderr and the run goes
// on, as in the window, with what could not be written kept and retried.

#include "cli/CliOptions.h"
#include "common/Dialogs.h"
#include "report/AutoReport.h"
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
  // The journal the rows go on to (null without --store and --report).
  RunJournal* Journal();
  // The certificate written at the end of the run; empty when none.
  QString ReportPath() const;
  // Records that are still waiting for the store at the end.
  std::size_t Unwritten() const;

 private:
  QString PrepareStore();

  const CliOptions& options_;
  Dialogs& dialogs_;
  std::unique_ptr<RunJournal> recorder_;
  std::unique_ptr<AutoReport> report_;
  std::unique_ptr<AutoReportJournal> reportJournal_;
};

}  // namespace qvt::cli
