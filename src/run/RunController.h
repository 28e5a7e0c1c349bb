#pragma once
// Runs a loaded procedure on the instrument: starts a step, waits for its
// "OK", asks for the measurement, and goes on, holds or ends by the step's
// Pass_Hold and Fail_Mode, for up to 10000 loops. The next step is started
// from the 10 ms step timer, never from inside the receive handler, so the
// handler returns before the next step's blocking exchanges begin.

#include "common/Dialogs.h"
#include "common/FormState.h"
#include "designer/StepTable.h"
#include "link/CommandChannel.h"
#include "run/ResultTable.h"
#include "run/RunJournal.h"
#include "run/RunView.h"

#include <QByteArray>

#include <functional>

namespace qvt {

class RunController {
 public:
  // armStepTimer starts the one-shot 10 ms timer whose tick calls
  // StepTimerTimer; showReceived gets the collected text of every completed
  // line for the terminal page.
  RunController(FormState& state, CommandChannel& channel, Dialogs& dialogs,
                const StepTable& steps, ResultTable& results, RunView& view,
                std::function<void()> armStepTimer,
                std::function<void(const QByteArray&)> showReceived);

  void StartBtnClick();
  void StopBtnClick();
  // Stop for a fault (the instrument stopped answering): the run ends as an
  // error unless a row has already failed.
  void StopOnFault();
  void ClearTestResultBtnClick();
  void RunStep(int step);
  // The received-characters event of the serial line.
  void QVTComRxChar(int count);
  // The run branch of the step timer's tick.
  void StepTimerTimer();

  void LoopEditExit();
  void LoopEditKeyDown(int key);

  // Rows as in the grid: 0 is the header row.
  void TestResultGridMouseDown(int row, int column, bool leftButton);
  void TestResultGridKeyDown(int key);
  void TestResultGridClick(int currentRow);

  // The test-page part of going off line. A run still open on record ends
  // there: FAIL when a row failed, otherwise as `ending` says.
  void ResetForOffline(RunEnding ending = RunEnding::Error);

  // Asked right before "FUNC:TEST ON" is written, after pending events have
  // been delivered: true keeps the test from starting and ends the run as a
  // stop. The window's own stops (Stop, Esc, closing, a signal) need no such
  // question: delivered, they have already ended the run.
  void SetStopRequested(std::function<bool()> stopRequested) { stopRequested_ = std::move(stopRequested); }

  // Every run from now on is told to `journal`, with what `context` knows of
  // the station; either may be null (then nothing is recorded).
  void SetJournal(RunJournal* journal, const RunContextSource* context);

  bool IsRunning() const { return state_.TestRunning; }
  // Stop has cleared TestRunning but its FUNC:TEST OFF is not through yet.
  bool IsStopping() const { return stopping_; }
  const RunButtons& Buttons() const { return buttons_; }

 private:
  QByteArray Verdict() const;
  int LoopCount() const;
  bool LineOpen() { return channel_.Line().IsOpen(); }
  void Exchange(const QByteArray& setCommand, const QByteArray& query, const QByteArray& expected);
  void HandleMeasurementReply();
  void DecideAfterMeasuredStep();
  void FinishRun(RunEnding ending = RunEnding::Completed);
  void Stop(RunEnding ending);
  bool StopArrivedBeforeTest();
  void HoldRun();
  bool CheckLoopEntry(bool updateInputError);
  void SetButtons(const RunButtons& buttons);
  void JournalRunStarted();
  void JournalCurrentRow();
  void JournalRunEnded(RunEnding ending);

  FormState& state_;
  CommandChannel& channel_;
  Dialogs& dialogs_;
  const StepTable& steps_;
  ResultTable& results_;
  RunView& view_;
  std::function<void()> armStepTimer_;
  std::function<void(const QByteArray&)> showReceived_;
  RunButtons buttons_;
  // The timer was armed by this run's last decision. A tick left over from a
  // run that was stopped (or stopped and started again) starts nothing.
  bool stepPending_ = false;
  RunJournal* journal_ = nullptr;
  const RunContextSource* context_ = nullptr;
  bool journalOpen_ = false;      // a run was started and has not ended yet
  // A row of the open run failed; it stays so when a stop rewrites that row.
  bool journalAnyFailed_ = false;
  int journalRowCount_ = 0;
  // What the current row measured and how it ended, as values: set where
  // its texts are set, and handed to the journal with them.
  std::array<std::optional<Reading>, kRowReadingCount> rowReadings_;
  RowOutcome rowOutcome_;
  bool stopping_ = false;
  std::function<bool()> stopRequested_;
};

}  // namespace qvt
