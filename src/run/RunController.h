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

  // The test-page part of going off line.
  void ResetForOffline();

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
  void FinishRun();
  void HoldRun();
  bool CheckLoopEntry(bool updateInputError);
  void SetButtons(const RunButtons& buttons);
  void JournalRunStarted();
  void JournalCurrentRow();
  void JournalRunEnded(RunVerdict verdict);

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
  bool journalAllPassed_ = true;  // every row of the open run passed
  int journalRowCount_ = 0;
  // What the current row measured and how it ended, as values: set where
  // its texts are set, and handed to the journal with them.
  std::array<std::optional<Reading>, kRowReadingCount> rowReadings_;
  RowOutcome rowOutcome_;
  bool stopping_ = false;
};

}  // namespace qvt
