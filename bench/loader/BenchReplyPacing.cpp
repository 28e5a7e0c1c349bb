// Reply pacing against the fixed sleeps, paired in one run (the order
// alternates from pair to pair), against qvt-sim answering every line 5 ms
// after it arrived and with the line time of the chosen rate:
//   - a load of N mixed steps: wall time, reply / described, and the
//     program's CPU time during the reply-paced load;
//   - the start of each test step: from Start (or the step timer's tick)
//     to "FUNC:TEST ON" leaving the program, and to its confirmation;
//   - a reply-paced load into an instrument that loses a line coming within
//     40 ms of the last: every field verified, memory as designed.
// Prints each pair, the median ratio and the spread (lowest and highest).
//
//   bench_reply_pacing [--steps N] [--pairs P] [--baud B]... [--skip-load] [--skip-starts] [--skip-busy]

#include "cli/HeadlessRunView.h"
#include "common/Pacer.h"
#include "designer/StepDefaults.h"
#include "designer/StepTable.h"
#include "link/CommandChannel.h"
#include "link/Connection.h"
#include "link/QtSerialLine.h"
#include "loader/ProcedureLoader.h"
#include "run/ResultTable.h"
#include "run/RunController.h"
#include "support/ScriptedDialogs.h"
#include "support/MixedProcedure.h"
#include "support/SimProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace qvt;

namespace {

using test::MixedProcedure;

// Adds user and system time of this process alone, so the simulator's own work stays out of the
// figure. The sum runs from program start, so a caller takes the difference of two calls.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

// Notes when the line that starts the test leaves the program.
class WatchedLine final : public SerialLine {
 public:
  // Keeps a reference only, so the wrapped line must outlive this one. Both signals are passed on,
  // because listeners connect to this wrapper and would otherwise hear nothing from the port.
  explicit WatchedLine(SerialLine& inner) : inner_(inner) {
    connect(&inner_, &SerialLine::CharactersReceived, this, &SerialLine::CharactersReceived);
    connect(&inner_, &SerialLine::LineLost, this, &SerialLine::LineLost);
  }
  bool IsOpen() const override { return inner_.IsOpen(); }
  bool Open(const QString& deviceName) override { return inner_.Open(deviceName); }
  void Close() override { inner_.Close(); }
  void SetBaudRate(int baud) override { inner_.SetBaudRate(baud); }
  void RaiseDtrRts() override { inner_.RaiseDtrRts(); }
  QByteArray ReadAvailable() override { return inner_.ReadAvailable(); }
  bool Write(const QByteArray& bytes) override {
    // The callback runs before the bytes are handed on, so the time it notes leaves out the write
    // itself. Only a write that begins with this command counts, and an unset callback is skipped.
    if (bytes.startsWith("FUNC:TEST ON;") && onTestOn) onTestOn();
    return inner_.Write(bytes);
  }
  // Both wait calls have to be forwarded: the base class has versions of its own, which would
  // otherwise answer in place of the port's.
  bool CanWaitForLineEnd() const override { return inner_.CanWaitForLineEnd(); }
  bool WaitForLineEnd(int timeoutMs) override { return inner_.WaitForLineEnd(timeoutMs); }
  QString ErrorText() const override { return inner_.ErrorText(); }
  QString DeviceName() const override { return inner_.DeviceName(); }
  std::function<void()> onTestOn;

 private:
  SerialLine& inner_;
};

class QuietProgress final : public LoadProgress {
 public:
  void LoadStarting() override {}
  // The load runs inside one call, so pending Qt events get a turn here at each step.
  void StepStarting(int) override { QCoreApplication::processEvents(); }
  void HidePanel() override {}
  void SelectFailedField(int, int, int) override {}
  void LoadEnded(bool) override {}
};

// One connection to a fresh simulator.
struct Bench {
  // Each early return leaves ready false, which callers check before using anything else. The rate
  // is set before the line is opened.
  Bench(int baud, const QStringList& simArgs, Pacing pacing)
      : sim(QStringList{"--model", "QVT-4204", "--line-time", "--memory", dir.filePath("memory.txt")} + simArgs) {
    if (!sim.Started()) return;
    port.SetBaudRate(baud);
    if (!line.Open(sim.LinkPath())) return;
    if (!ConnectInstrument(channel, state, dialogs, [] {}).connected) return;
    state.Connected = true;
    // Set only after connecting, so the connection itself runs under the channel's initial pacing
    // in both kinds of measurement.
    channel.SetPacing(pacing);
    ready = true;
  }
  // Ends the bench: the line is closed and the simulator stopped before the file is read, so
  // nothing can be sent afterwards. A file that cannot be opened gives an empty array.
  QByteArray Memory() {
    line.Close();
    sim.Stop();
    QFile file(dir.filePath("memory.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // The order of these members matters. The simulator's arguments use dir, line wraps port, and
  // channel refers to the line, pacer, dialogs and state declared above it. Destruction runs the
  // other way round.
  QTemporaryDir dir;
  test::SimProcess sim;
  QtSerialLine port;
  WatchedLine line{port};
  BlockingPacer pacer;
  test::ScriptedDialogs dialogs;
  FormState state;
  CommandChannel channel{line, pacer, dialogs, state, [this] { state.Connected = false; }};
  bool ready = false;
};

struct LoadFigures {
  // Stays at -1 when the bench never became ready; verified is then still false, so the caller
  // counts the load as failed.
  double wallS = -1;
  double cpuS = 0;
  bool verified = false;
  QByteArray memory;
};

// Every load gets its own simulator and temporary directory, so nothing carries over from the one
// before. Connecting and building the table happen outside the timed part.
LoadFigures Load(int baud, int steps, Pacing pacing, const QStringList& faults) {
  Bench bench(baud, faults, pacing);
  LoadFigures figures;
  if (!bench.ready) return figures;
  const StepTable table = MixedProcedure(steps);
  QuietProgress progress;
  LoaderContext context{bench.channel, table, bench.state, bench.dialogs, progress};
  QElapsedTimer wall;
  // CPU time is read outside the wall clock at both ends, so the cost of reading it does not
  // lengthen the wall time.
  const double cpuBefore = CpuSeconds();
  wall.start();
  LoadProcedure(context);
  figures.wallS = wall.nsecsElapsed() / 1e9;
  figures.cpuS = CpuSeconds() - cpuBefore;
  figures.verified = !bench.state.ExchangeFailed;
  if (!bench.dialogs.shown.empty())
    std::printf("  message: %s\n", qPrintable(bench.dialogs.shown.front().text));
  // Comes last because it closes the line and stops the simulator.
  figures.memory = bench.Memory();
  return figures;
}

// Each step start of a run of `steps` steps and two loops: ms to the line, ms to its confirmation.
struct StartFigures {
  std::vector<double> toLineMs;
  std::vector<double> toConfirmedMs;
};

// Loads five default steps, then runs them for two loops, which gives about ten starts. The first
// comes from the start button, the later ones from the step timer. A bench that is not ready or a
// failed load returns empty lists.
StartFigures Starts(int baud, Pacing pacing) {
  Bench bench(baud, {"--fault", "reply:5", "--time-scale", "0.01"}, pacing);
  StartFigures figures;
  if (!bench.ready) return figures;
  StepTable table;
  // Row 0 holds no step, so five steps need six rows.
  table.SetRowCount(6);
  for (int row = 1; row <= 5; ++row) FillDefaultStep(table, row);
  table.RenumberSteps();
  QuietProgress progress;
  LoaderContext context{bench.channel, table, bench.state, bench.dialogs, progress};
  // Remembered before the load and set again after it, so the starts are measured under the
  // requested pacing whatever the load leaves in the channel.
  const Pacing chosen = bench.channel.PacingInUse();
  LoadProcedure(context);
  if (bench.state.ExchangeFailed) return figures;
  bench.state.ParamsLoaded = true;
  bench.channel.SetPacing(chosen);
  ResultTable results;
  cli::HeadlessRunView view(2, false, nullptr);
  QTimer stepTimer;
  stepTimer.setSingleShot(true);
  stepTimer.setInterval(10);
  // The controller asks for its next tick through this callback, which arms the single-shot timer
  // for 10 ms. That wait is not measured, since the clock restarts only when the tick arrives.
  RunController controller(bench.state, bench.channel, bench.dialogs, table, results, view,
                           [&] { stepTimer.start(); }, nullptr);
  QElapsedTimer clock;
  bench.line.onTestOn = [&] { figures.toLineMs.push_back(clock.nsecsElapsed() / 1e6); };
  // Both figures share one clock, restarted for each start. The time to the line is noted by
  // onTestOn during the call, the time to confirmation when the call returns. A call that sends no
  // start command adds only to the second list, so the lists may differ in length.
  const auto timed = [&](const std::function<void()>& start) {
    clock.start();
    start();
    figures.toConfirmedMs.push_back(clock.nsecsElapsed() / 1e6);
  };
  QObject::connect(&stepTimer, &QTimer::timeout, [&] { timed([&] { controller.StepTimerTimer(); }); });
  QObject::connect(&bench.line, &SerialLine::CharactersReceived, [&](int n) { controller.QVTComRxChar(n); });
  timed([&] { controller.StartBtnClick(); });
  // A run still going after 120 s is given up, and the samples gathered so far are returned.
  const QDeadlineTimer deadline(120000);
  while (bench.state.TestRunning && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return figures;
}

// Works on a copy, so the caller's order is kept. An even count averages the middle two: 1, 2, 3,
// 10 gives 2.5. An empty list gives 0, which the step-start figures use to leave a pair out.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Only the median is held against the target: ratios 0.18, 0.19 and 0.21 meet 0.20 although the
// highest does not. The verdict is printed and does not reach the exit code.
void PrintRatios(const char* what, const std::vector<double>& ratios, double target) {
  if (ratios.empty()) return;
  const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  const double median = Median(ratios);
  std::printf("%s: median ratio %.3f (spread %.3f .. %.3f over %zu pairs), target <= %.2f: %s\n", what, median, *low,
              *high, ratios.size(), target, median <= target ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int steps = 100;
  int pairs = 3;
  QList<int> rates;
  const QStringList args = app.arguments();
  // Advances by one, not two, because the skip options carry no value. A value that is not a
  // number reads as 0, which the limits raise to 1 for steps and pairs.
  for (qsizetype i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == "--steps") steps = qBound(1, args[i + 1].toInt(), kMaxStepCount);
    if (args[i] == "--pairs") pairs = std::max(1, args[i + 1].toInt());
    if (args[i] == "--baud") rates << args[i + 1].toInt();
  }
  if (rates.isEmpty()) rates = {115200, 9600};
  const bool skipLoad = args.contains("--skip-load");
  const bool skipStarts = args.contains("--skip-starts");
  const bool skipBusy = args.contains("--skip-busy");
  const QStringList replyFault{"--fault", "reply:5"};
  bool ok = true;

  for (int baud : skipLoad ? QList<int>{} : rates) {
    std::vector<double> ratios;
    std::vector<double> cpuShares;
    for (int pair = 0; pair < pairs; ++pair) {
      LoadFigures described;
      LoadFigures reply;
      // With three pairs the described load goes first in the first and third, the reply load in
      // the second, so a slow drift of the machine does not always favour one side.
      if (pair % 2 == 0) {
        described = Load(baud, steps, Pacing::Described, replyFault);
        reply = Load(baud, steps, Pacing::Reply, replyFault);
      } else {
        reply = Load(baud, steps, Pacing::Reply, replyFault);
        described = Load(baud, steps, Pacing::Described, replyFault);
      }
      // Equal memory alone would not do, since two failed loads could both give empty memory. One
      // bad pair keeps ok false to the end.
      const bool both = described.verified && reply.verified && described.memory == reply.memory;
      ok = ok && both;
      std::printf("%d baud, %d steps, pair %d: described %.2f s, reply %.2f s, ratio %.3f, CPU %.1f %%%s\n", baud,
                  steps, pair + 1, described.wallS, reply.wallS, reply.wallS / described.wallS,
                  100.0 * reply.cpuS / reply.wallS, both ? "" : "  (NOT BOTH VERIFIED / SAME MEMORY)");
      std::fflush(stdout);
      // Below 1 means reply pacing was faster: 2 s against 10 s gives 0.2.
      ratios.push_back(reply.wallS / described.wallS);
      cpuShares.push_back(100.0 * reply.cpuS / reply.wallS);
    }
    PrintRatios(qPrintable(QStringLiteral("load at %1 baud, reply / described").arg(baud)), ratios,
                baud >= 115200 ? 0.20 : 0.35);
    std::printf("program CPU during the reply-paced load at %d baud: median %.2f %% of one core (target <= 5 %%)\n",
                baud, Median(cpuShares));
  }

  // Step starts are measured at 115200 only, whatever rates were asked for.
  if (!skipStarts) {
    std::vector<double> lineRatios;
    std::vector<double> confirmedRatios;
    for (int pair = 0; pair < pairs; ++pair) {
      StartFigures described;
      StartFigures reply;
      if (pair % 2 == 0) {
        described = Starts(115200, Pacing::Described);
        reply = Starts(115200, Pacing::Reply);
      } else {
        reply = Starts(115200, Pacing::Reply);
        described = Starts(115200, Pacing::Described);
      }
      // Each pair is first reduced to the medians of its own starts; PrintRatios then takes the
      // median over the pairs.
      const double dLine = Median(described.toLineMs), rLine = Median(reply.toLineMs);
      const double dConf = Median(described.toConfirmedMs), rConf = Median(reply.toConfirmedMs);
      std::printf("step starts, pair %d (%zu/%zu starts): to the line %.1f / %.1f ms, to its confirmation %.1f / %.1f ms\n",
                  pair + 1, described.toLineMs.size(), reply.toLineMs.size(), rLine, dLine, rConf, dConf);
      std::fflush(stdout);
      // A median of 0 means no samples, so the pair is left out instead of dividing by zero.
      if (dLine > 0) lineRatios.push_back(rLine / dLine);
      if (dConf > 0) confirmedRatios.push_back(rConf / dConf);
    }
    PrintRatios("Start to \"FUNC:TEST ON\" confirmed, reply / described", confirmedRatios, 0.30);
    PrintRatios("Start to \"FUNC:TEST ON\" leaving the program, reply / described", lineRatios, 0.30);
  }

  if (!skipBusy) {
    // The load without faults supplies the reference memory that the busy instrument must end up
    // with, byte for byte.
    const LoadFigures designed = Load(115200, steps, Pacing::Reply, {});
    const LoadFigures busy = Load(115200, steps, Pacing::Reply, {"--fault", "busy:40"});
    const bool same = designed.verified && busy.verified && designed.memory == busy.memory;
    ok = ok && same;
    std::printf("busy:40, %d steps, reply pacing: %.2f s, every field verified: %s, memory = design: %s\n", steps,
                busy.wallS, busy.verified ? "yes" : "NO", same ? "yes" : "NO");
  }
  // Failure means a load was not verified or memories differed. Missed time targets and the
  // step-start figures are only printed.
  return ok ? 0 : 1;
}
