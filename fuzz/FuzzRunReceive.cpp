// The run control's receive handler: the pieces the port delivers assembled
// into lines, the "OK" that ends a step, the "MEAS?" replies, their retries,
// and what follows from them, over a scripted instrument that confirms every
// run exchange and never sleeps.
//
// Input: model, function, step count (1..4), then Pass_Hold/Fail_Mode of each
// step, the loop count and Single/Sequence, each one digit; then the received
// text. In it a unit separator (0x1F) ends one delivered piece, a record
// separator (0x1E) also fires the step timer, 0x1D presses Stop and 0x1C
// presses Start. The run is started before the first piece.

#include "FuzzSelectors.h"
#include "designer/StepDefaults.h"
#include "run/RunController.h"
#include "run/RunView.h"
#include "support/RecordingPacer.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedLine.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr char kTick = '\x1e';
constexpr char kStop = '\x1d';
constexpr char kStart = '\x1c';
// The handler drops an unfinished line past this size.
constexpr qsizetype kPendingTextBound = 4096;

class QuietView final : public qvt::RunView {
 public:
  void ShowButtons(const qvt::RunButtons&) override {}
  void SetRunSelection(bool) override {}
  void SelectResultRow(int) override {}
  void SetStatusPanelEnabled(bool) override {}
  void FocusResultGrid() override {}
  void FocusStatusPanel() override {}
  void FocusLoopEdit() override {}
  QString LoopText() const override { return loopText; }
  void SetLoopText(const QString& text) override { loopText = text; }
  bool SingleMode() const override { return single; }

  QString loopText;
  bool single = false;
};

struct Bench {
  qvt::test::ScriptedLine line;
  qvt::test::RecordingPacer pacer;
  qvt::test::ScriptedDialogs dialogs;
  qvt::FormState state;
  qvt::CommandChannel channel{line, pacer, dialogs, state, [this] {
                                state.Connected = false;
                                state.TestRunning = false;
                                state.RunFinished = true;
                                state.RunIdle = true;
                                run.ResetForOffline();
                              }};
  qvt::StepTable steps;
  qvt::ResultTable results;
  QuietView view;
  qvt::RunController run{state, channel, dialogs, steps, results, view, {}, {}};
  int stepCount = 1;

  Bench() {
    line.responder = [](const QByteArray& sent) -> QByteArrayList {
      if (sent.startsWith("MANU:STEP ")) return {sent.mid(10, 3) + "\r\n"};
      if (sent == "TEST:RET ON;:TEST:RET?") return {"ON\r\n"};
      if (sent == "FUNC:TEST ON;:FUNC:TEST?") return {"TEST ON\r\n"};
      if (sent == "FUNC:TEST OFF;:FUNC:TEST?") return {"OK\r\nTEST OFF\r\n"};
      return {};  // "MEAS?" is answered by the fuzz input
    };
  }

  // Only the commands of a run may ever reach the instrument.
  bool IsRunCommand(const QByteArray& sent) const {
    if (sent == "*CLS" || sent == "MEAS?" || sent == "TEST:RET ON;:TEST:RET?" ||
        sent == "FUNC:TEST ON;:FUNC:TEST?" || sent == "FUNC:TEST OFF;:FUNC:TEST?")
      return true;
    for (int step = 1; step <= stepCount; ++step) {
      const QByteArray number = QByteArray::number(step).rightJustified(3, '0');
      if (sent == "MANU:STEP " + number + ";:MANU:STEP?") return true;
    }
    return false;
  }

  void CheckWritesSince(qsizetype first, bool onlyMeasure) const {
    for (qsizetype i = first; i < line.written.size(); ++i) {
      if (!IsRunCommand(line.written[i])) __builtin_trap();
      // The handler asks for measurements; starting the next step is the
      // timer's job, so the output is never switched on from in here.
      if (onlyMeasure && line.written[i] != "MEAS?") __builtin_trap();
    }
  }

  void Deliver(const QByteArray& piece) {
    line.Inject(piece);
    // Each event reads one piece; the scripted replies add only a bounded few.
    for (int events = 0; !line.pieces.empty(); ++events) {
      if (events > 64) __builtin_trap();
      const qsizetype before = line.written.size();
      run.QVTComRxChar(static_cast<int>(std::max<qsizetype>(1, line.pieces.front().size())));
      CheckWritesSince(before, true);
      if (state.RxBuffer.size() > kPendingTextBound) __builtin_trap();
    }
  }

  void Tick() {
    const bool running = state.TestRunning;
    const qsizetype before = line.written.size();
    run.StepTimerTimer();
    // A tick outside a run must not start anything.
    if (!running && line.written.size() != before) __builtin_trap();
    CheckWritesSince(before, false);
  }

  void Press(char button) {
    const qsizetype before = line.written.size();
    if (button == kStop) run.StopBtnClick();
    else run.StartBtnClick();
    CheckWritesSince(before, false);
  }
};

const char* const kPassHold[] = {"Off", "On"};
const char* const kFailMode[] = {"Continue", "Stop", "Hold"};
const char* const kLoopTexts[] = {"1", "3", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qvt::fuzz::Input input(data, size);
  Bench bench;
  bench.state.Connected = true;
  bench.state.ParamsLoaded = true;
  bench.state.ModelName = qvt::fuzz::kModelNames[input.Next(qvt::fuzz::kModelCount)];
  const QString function = QString::fromLatin1(qvt::fuzz::kFunctions[input.Next(4)]);
  bench.stepCount = 1 + static_cast<int>(input.Next(4));
  bench.steps.SetRowCount(bench.stepCount + 1);
  for (int row = 1; row <= bench.stepCount; ++row) {
    qvt::FillDefaultStep(bench.steps, row);
    qvt::ApplyFunctionDefaults(bench.steps, row, function, bench.state.ModelName);
    bench.steps.SetCell(row, qvt::kFunction, function);
    const unsigned mode = input.Next(6);
    bench.steps.SetCell(row, qvt::kPassHold, QString::fromLatin1(kPassHold[mode % 2]));
    bench.steps.SetCell(row, qvt::kFailMode, QString::fromLatin1(kFailMode[mode / 2]));
  }
  bench.steps.RenumberSteps();
  bench.view.loopText = QString::fromLatin1(kLoopTexts[input.Next(3)]);
  bench.view.single = input.Next(2) == 1;
  const QByteArray text = input.Rest();

  int actions = 1;
  bench.Press(kStart);
  QByteArray piece;
  for (const char c : text) {
    if (c != qvt::fuzz::kPieceBreak && c != kTick && c != kStop && c != kStart) {
      piece += c;
      continue;
    }
    bench.Deliver(piece);
    piece.clear();
    if (c == kTick) bench.Tick();
    if (c == kStop || c == kStart) bench.Press(c);
    if (c != qvt::fuzz::kPieceBreak) ++actions;
  }
  bench.Deliver(piece);
  // Rows are added by starts and step ticks only, never by received text.
  if (bench.results.RowCount() > actions + 2) __builtin_trap();
  return 0;
}
