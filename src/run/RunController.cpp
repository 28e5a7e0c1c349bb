#include "run/RunController.h"

#include "designer/NumberText.h"
#include "run/LoopEntry.h"
#include "run/MeasurementReply.h"
#include "run/ResultColumns.h"
#include "run/RunDecision.h"
#include "run/RunMessages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <Qt>

namespace qvt {

namespace {

constexpr int kMaxMeasureRetries = 3;  // re-requests after the first reply: four in all
// Nothing the instrument says during a run is longer than a measurement line;
// a stream without line ends must not grow the buffer without bound.
constexpr qsizetype kMaxPendingText = 4096;

QByteArray StepText(int step) { return QByteArray::number(step).rightJustified(3, '0'); }

bool IsArrowKey(int key) {
  return key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down;
}

}  // namespace

RunController::RunController(FormState& state, CommandChannel& channel, Dialogs& dialogs,
                             const StepTable& steps, ResultTable& results, RunView& view,
                             std::function<void()> armStepTimer,
                             std::function<void(const QByteArray&)> showReceived)
    : state_(state),
      channel_(channel),
      dialogs_(dialogs),
      steps_(steps),
      results_(results),
      view_(view),
      armStepTimer_(std::move(armStepTimer)),
      showReceived_(std::move(showReceived)) {}

void RunController::SetJournal(RunJournal* journal, const RunContextSource* context) {
  journal_ = journal;
  context_ = context;
}

void RunController::JournalRunStarted() {
  journalOpen_ = false;
  journalAnyFailed_ = false;
  journalRowCount_ = 0;
  if (!journal_) return;
  RunOpening opening = context_ ? context_->CurrentContext() : RunOpening{};
  opening.singleMode = view_.SingleMode();
  opening.loopsSet = LoopCount();
  opening.startedUtc = QDateTime::currentDateTimeUtc();
  // Every follower (the store, the certificate) knows the run by one uid.
  if (opening.uid.isEmpty()) opening.uid = NewRunUid();
  journalOpen_ = true;
  journal_->RunStarted(opening);
}

void RunController::JournalCurrentRow() {
  const int row = state_.ResultRow;
  if (rowOutcome_.verdict == RowVerdict::Fail) journalAnyFailed_ = true;
  journalRowCount_ += 1;
  if (!journal_ || !journalOpen_) return;
  RunRow record;
  record.recordNo = row;
  for (int column = 0; column < kResultColumnCount; ++column)
    record.cells[static_cast<std::size_t>(column)] = results_.Cell(row, column);
  record.readings = rowReadings_;
  record.outcome = rowOutcome_;
  journal_->RowFinished(record);
}

void RunController::JournalRunEnded(RunEnding ending) {
  if (!journal_ || !journalOpen_) return;
  journalOpen_ = false;
  journal_->RunEnded({DecideRunVerdict(journalAnyFailed_, journalRowCount_ > 0, ending),
                      QDateTime::currentDateTimeUtc()});
}

void RunController::SetButtons(const RunButtons& buttons) {
  buttons_ = buttons;
  view_.ShowButtons(buttons_);
}

QByteArray RunController::Verdict() const {
  if (state_.ResultRow == 0) return results_.Cell(0, kResultVerdict).toLatin1();
  return results_.MeasuredText(state_.ResultRow, kResultVerdict).toByteArray();
}

int RunController::LoopCount() const {
  int loop = kMinLoop;
  CheckLoopText(view_.LoopText(), &loop);
  return loop;
}

// One exchange of the run. On a port already found closed it makes a single
// send, which reports the loss once and takes the program off line, instead
// of four sends that would each show the same warning.
void RunController::Exchange(const QByteArray& setCommand, const QByteArray& query,
                             const QByteArray& expected) {
  if (!LineOpen()) {
    channel_.SendCommand(setCommand + ";:" + query);
    return;
  }
  channel_.SetAndVerify(setCommand, query, expected);
}

bool RunController::CheckLoopEntry(bool updateInputError) {
  switch (CheckLoopText(view_.LoopText(), nullptr)) {
    case LoopCheck::Empty:
      view_.SetLoopText(kDefaultLoopText);
      if (updateInputError) state_.InputError = false;
      return true;
    case LoopCheck::InRange:
      if (updateInputError) state_.InputError = false;
      return true;
    case LoopCheck::OutOfRange:
      dialogs_.ShowWarning(runtext::kLoopOverRange, state_.MsgCaption);
      view_.FocusLoopEdit();
      if (updateInputError) state_.InputError = true;
      return false;
  }
  return false;
}

void RunController::LoopEditExit() { CheckLoopEntry(true); }

void RunController::LoopEditKeyDown(int key) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) CheckLoopEntry(false);
}

void RunController::StartBtnClick() {
  if (state_.TestRunning) return;
  if (!state_.ParamsLoaded) {
    dialogs_.ShowWarning(runtext::kNotLoaded + QString::fromLatin1(state_.ModelName),
                         state_.MsgCaption);
    return;
  }
  // A run with a loop count outside 1..10000 would never reach its last loop.
  // A click on Start leaves the entry first, and leaving it has just shown the
  // message and set InputError: the refusal must not show it a second time.
  if (state_.InputError && CheckLoopText(view_.LoopText(), nullptr) == LoopCheck::OutOfRange) return;
  if (!CheckLoopEntry(true)) return;

  state_.TestRunning = true;
  stepPending_ = false;
  SetButtons({.start = false, .stop = true, .save = false, .clear = false,
              .testMode = buttons_.testMode});
  view_.SetStatusPanelEnabled(false);
  state_.MeasRetry = 0;
  // A run that ended on an unusable reply leaves the flag set; the next run's
  // first good reply must not be asked for a second time.
  state_.MeasReplyBad = false;

  const QByteArray verdict = Verdict();
  const bool passed = verdict == "PASS";
  const bool resume = !state_.RunFinished && state_.RunIdle &&
                      ((state_.StepPassHold == "On" && passed) ||
                       (state_.StepFailMode == "Hold" && !passed));
  if (resume) {
    state_.CurStep += 1;
    state_.ResultRow += 1;
    // A run stopped during its hold has ended on record; going on from the
    // held step starts a new one there, so its rows are recorded too.
    if (!journalOpen_) JournalRunStarted();
  } else {
    if (view_.SingleMode()) {
      results_.Clear();
      state_.ResultRow = 1;
    } else {
      state_.ResultRow += 1;
    }
    state_.CurStep = 1;
    state_.CurLoop = 1;
    state_.RunIdle = false;
    state_.RunFinished = false;
    JournalRunStarted();
  }
  view_.SetRunSelection(true);
  RunStep(state_.CurStep);
  // The run may have ended already: off line (the page is reset and stays
  // disabled) or with no such step to start.
  if (!state_.TestRunning) {
    if (state_.Connected) view_.SetStatusPanelEnabled(true);
    return;
  }
  view_.SetStatusPanelEnabled(true);
  view_.FocusResultGrid();
  buttons_.testMode = false;
  view_.ShowButtons(buttons_);
}

void RunController::RunStep(int step) {
  const int lastStep = steps_.StepCount();
  if (step < 1 || step > lastStep) {
    // Only a procedure changed under a held run could lead here; there is no
    // such step to start.
    FinishRun();
    return;
  }
  results_.SetRowCount(state_.ResultRow + 1);
  view_.SelectResultRow(state_.ResultRow);
  results_.FillStepColumns(state_.ResultRow, state_.CurLoop, ResultSettingsOfStep(steps_, step));
  rowReadings_ = {};
  rowOutcome_ = {};
  if (lastStep < 2 || lastStep == step) {
    state_.StepPassHold.clear();
    state_.StepFailMode.clear();
  } else {
    state_.StepPassHold = steps_.Cell(step, kPassHold).toLatin1();
    state_.StepFailMode = steps_.Cell(step, kFailMode).toLatin1();
  }
  if (journal_ && journalOpen_) journal_->StepStarted({step, lastStep, state_.CurLoop, LoopCount()});
  const QByteArray stepText = StepText(step);
  channel_.SendCommand(runwire::kClear);
  if (!LineOpen()) return;
  channel_.SetAndVerify(runwire::kStepSet + ' ' + stepText, runwire::kStepQuery, stepText);
  if (!LineOpen()) return;
  channel_.SetAndVerify(runwire::kReturnOn, runwire::kReturnQuery, runwire::kReturnOnReply);
  if (!LineOpen()) return;
  if (StopArrivedBeforeTest()) return;
  channel_.SetAndVerify(runwire::kTestOn, runwire::kTestQuery, runwire::kTestOnReply);
}

// The exchanges above block; a Stop click, Esc, a close or a signal that came
// meanwhile waits in the event queue. Delivered now, it ends the run before
// the output is ever switched on.
bool RunController::StopArrivedBeforeTest() {
  QCoreApplication::processEvents();
  if (!state_.TestRunning || !LineOpen()) return true;
  if (!stopRequested_ || !stopRequested_()) return false;
  Stop(RunEnding::Stopped);
  return true;
}

void RunController::QVTComRxChar(int count) {
  if (count <= 0) return;
  const QByteArray chunk = channel_.Line().ReadAvailable();
  state_.RxBuffer += chunk;
  if (!chunk.endsWith('\n')) {
    if (state_.RxBuffer.size() > kMaxPendingText) state_.RxBuffer.clear();
    return;
  }
  if (showReceived_) showReceived_(state_.RxBuffer);
  // Without an active run there is no row to measure into: a stray "OK" or
  // reply must not overwrite a finished, held or stopped row.
  if (!state_.TestRunning) {
    state_.RxBuffer.clear();
    return;
  }
  if (state_.RxBuffer == runwire::kEndOfTest) {
    state_.RxBuffer.clear();
    channel_.SendCommand(runwire::kMeasure);
    return;
  }
  if (state_.LastCommand == runwire::kMeasure) HandleMeasurementReply();
  if (state_.MeasReplyBad) {
    if (state_.MeasRetry > kMaxMeasureRetries) {
      // The verdict of an unusable reply is no result: a row must not read
      // PASS when its measurement never arrived.
      results_.SetMeasuredCell(state_.ResultRow, kResultVerdict, QByteArrayView());
      rowOutcome_ = {};
      JournalCurrentRow();
      dialogs_.ShowWarning(runtext::kMeasureError, state_.MsgCaption);
      FinishRun(RunEnding::Error);
      return;
    }
    state_.MeasRetry += 1;
    state_.RxBuffer.clear();
    channel_.SendCommand(runwire::kMeasure);
    state_.MeasReplyBad = false;
    return;
  }
  state_.MeasRetry = 0;
  state_.RxBuffer.clear();
  if (state_.LastCommand != runwire::kMeasure) return;
  DecideAfterMeasuredStep();
}

void RunController::HandleMeasurementReply() {
  QByteArray reply = state_.RxBuffer;
  if (reply.size() < kMeasurementReplyLength) return;
  if (reply.size() > kMeasurementReplyLength) {
    reply.truncate(kMeasurementReplyLength);
    if (!reply.endsWith('\n')) {
      state_.MeasReplyBad = true;
      return;
    }
  }
  // Two lines run together are no measurement: a line end inside a cell
  // would break the fixed-width lines of the result file.
  const QByteArray body = reply.chopped(1).endsWith('\r') ? reply.chopped(2) : reply.chopped(1);
  if (body.contains('\n') || body.contains('\r')) {
    state_.MeasReplyBad = true;
    return;
  }
  const int row = state_.ResultRow;
  double hiSet = 0;
  ReadCellNumber(steps_.Cell(state_.CurStep, kHiSet), &hiSet);
  const MeasurementCells cells =
      ParseMeasurement(reply, results_.Cell(row, kResultFunction).toLatin1(), state_.ModelName,
                       CurrentDecimals(hiSet));
  std::array<std::optional<QByteArrayView>, 4> texts;
  for (std::size_t i = 0; i < cells.measured.size(); ++i) {
    if (!cells.measured[i]) continue;
    texts[i] = *cells.measured[i];
    rowReadings_[i] = cells.readings[i];
  }
  if (cells.verdict) texts[kResultVerdict - kResultMeasured1] = *cells.verdict;
  if (cells.outcome) rowOutcome_ = *cells.outcome;
  results_.SetMeasuredCells(row, texts);
  if (cells.rejected) state_.MeasReplyBad = true;
}

void RunController::DecideAfterMeasuredStep() {
  JournalCurrentRow();
  const RunPosition position{state_.CurStep, state_.CurLoop, steps_.StepCount(), LoopCount(),
                             state_.RunFinished};
  switch (DecideAfterStep(state_.StepPassHold, state_.StepFailMode, Verdict(), position)) {
    case RunNext::NextLoop:
      state_.CurStep = 0;
      state_.CurLoop += 1;
      [[fallthrough]];
    case RunNext::NextStep:
      stepPending_ = true;
      if (armStepTimer_) armStepTimer_();
      return;
    case RunNext::Hold:
      HoldRun();
      return;
    case RunNext::EndRun:
      FinishRun();
      return;
  }
}

void RunController::HoldRun() {
  state_.TestRunning = false;
  state_.RunIdle = true;
  SetButtons({.start = true, .stop = true, .save = false, .clear = false, .testMode = false});
  view_.SetRunSelection(false);
}

void RunController::FinishRun(RunEnding ending) {
  JournalRunEnded(ending);
  state_.TestRunning = false;
  state_.RunIdle = true;
  state_.RunFinished = true;
  SetButtons({});
  view_.SetRunSelection(false);
}

void RunController::StepTimerTimer() {
  if (!state_.TestRunning || !stepPending_) return;
  stepPending_ = false;
  state_.CurStep += 1;
  state_.ResultRow += 1;
  RunStep(state_.CurStep);
}

void RunController::StopBtnClick() { Stop(RunEnding::Stopped); }

void RunController::StopOnFault() { Stop(RunEnding::Error); }

void RunController::Stop(RunEnding ending) {
  if (!buttons_.stop) return;
  state_.RunIdle = true;
  state_.TestRunning = false;
  stepPending_ = false;
  SetButtons({.start = true, .stop = false, .save = true, .clear = true,
              .testMode = buttons_.testMode});
  view_.SetRunSelection(false);
  state_.RxBuffer.clear();
  results_.SetMeasuredCell(state_.ResultRow, kResultVerdict, "STOP");
  rowOutcome_ = {RowVerdict::Stop, {}};
  stopping_ = true;
  state_.ExchangeFailed = false;
  Exchange(runwire::kTestOff, runwire::kTestQuery, runwire::kTestOffReply);
  stopping_ = false;
  // A stop the instrument never confirmed is no operator's stop: the run
  // ended on a fault.
  if (state_.ExchangeFailed || !LineOpen()) ending = RunEnding::Error;
  // Only once the output is off does time go into the record. A stop during
  // a hold overwrites the held row's verdict: the journal gets the row
  // again, with STOP, under the same record number.
  if (state_.ResultRow > 0) JournalCurrentRow();
  JournalRunEnded(ending);
  buttons_.testMode = true;
  view_.ShowButtons(buttons_);
}

void RunController::ClearTestResultBtnClick() {
  if (state_.TestRunning || !buttons_.clear) return;
  results_.Clear();
  state_.ResultRow = 0;
}

void RunController::ResetForOffline(RunEnding ending) {
  stepPending_ = false;
  JournalRunEnded(ending);
  SetButtons({});
  view_.SetRunSelection(false);
}

void RunController::TestResultGridMouseDown(int row, int column, bool leftButton) {
  if (state_.TestRunning) {
    view_.SelectResultRow(state_.ResultRow);
    return;
  }
  if (leftButton && row >= 1 && column < kResultColumnCount) view_.SelectResultRow(row);
}

void RunController::TestResultGridKeyDown(int key) {
  if (IsArrowKey(key)) state_.GridKeyNav = true;
}

void RunController::TestResultGridClick(int currentRow) {
  if (!state_.GridKeyNav) return;
  state_.GridKeyNav = false;
  if (!state_.TestRunning) view_.SelectResultRow(currentRow);
}

}  // namespace qvt
