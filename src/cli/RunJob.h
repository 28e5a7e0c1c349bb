#pragma once
// One run of a loaded procedure without a window: the window's run control
// with a headless test page, the 10 ms step timer, the received-characters
// event, and the decisions an operator would make answered from the command
// line (a hold: stop or continue) or by a signal (stop).

#include "cli/CliOptions.h"
#include "cli/ExitCodes.h"
#include "cli/HeadlessRunView.h"
#include "cli/Commands.h"
#include "cli/CliSession.h"
#include "cli/RowPrinter.h"
#include "cli/StderrDialogs.h"
#include "designer/StepTable.h"
#include "recording/RecordingChain.h"
#include "run/ResultTable.h"
#include "run/RunController.h"
#include "run/RunJournal.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <vector>

namespace qvt::cli {

// What the run control does not know itself: station, instrument, procedure,
// operator and device, for the record.
class CommandLineRunContext final : public RunContextSource {
 public:
  CommandLineRunContext(const CliOptions& options, const StepTable& table, const FormState& state);
  RunOpening CurrentContext() const override { return opening_; }
  void SetRelease(const ReleaseInfo& release) { opening_.release = release; }

 private:
  RunOpening opening_;
};

// The procedure's step lines as its file writes them, CR LF ended.
QByteArray ProcedureStepLines(const StepTable& table);

// How long a step may take before the instrument counts as not answering:
// the longest ramp plus timer of the procedure and a margin.
int StepDeadlineMs(const StepTable& table);

class RunJob : public QObject {
  Q_OBJECT
 public:
  // The run goes through the station's `chain`; the rows are printed as its
  // last sink, once they are on record.
  RunJob(const CliOptions& options, const StepTable& table, CliSession& session,
         StderrDialogs& dialogs, StopRequest& stop, RecordingChain& chain);
  ~RunJob() override;

  // The release the run goes on record under (named users only).
  void SetRelease(const ReleaseInfo& release) { context_.SetRelease(release); }
  // Runs to the end and releases the instrument; the exit code.
  int Execute();
  // The last line; `more` adds fields (the forwarding's) to the JSON form.
  void PrintSummary(const QJsonObject& more = {});
  // Looks at the run again after anything that may have changed its course
  // (buttons, a signal, the line); runs from the event loop, never inside
  // the run control's own handlers.
  void ScheduleReview();

 private:
  void Review();
  void Finish(int exitCode);
  // Stops a running or held test with "FUNC:TEST OFF"; false when the
  // instrument did not confirm it. A stop for a fault ends the run as an
  // error unless a row failed.
  bool StopTest(bool fault = false);
  int ExitCodeOfEndedRun() const;

  const CliOptions& options_;
  const StepTable& table_;
  CliSession& session_;
  StderrDialogs& dialogs_;
  StopRequest& stop_;
  CommandLineRunContext context_;
  ResultTable results_;
  HeadlessRunView view_;
  RowPrinter printer_;
  QTimer stepTimer_;
  QTimer reviewTimer_;
  QTimer watchdog_;
  RunController controller_;
  QEventLoop loop_;
  bool finished_ = false;
  bool stopping_ = false;
  int exitCode_ = 0;
};

}  // namespace qvt::cli
