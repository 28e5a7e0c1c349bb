// Loads a 100-step procedure of mixed functions into qvt-sim over a
// pseudo-terminal and compares the wall time with the floor the protocol
// sets: the sleeps the loader must make plus the line time of the bytes that
// were actually written and read at the chosen rate. Also reports the
// program's own CPU time against the wall time (it should wait, not spin).
//
//   bench_loader_pacing [--steps N] [--baud B]...   (default: 100 steps, 115200 and 9600)

#include "common/Pacer.h"
#include "designer/StepTable.h"
#include "link/CommandChannel.h"
#include "link/SystemSerialLine.h"
#include "loader/ProcedureLoader.h"
#include "support/ScriptedDialogs.h"
#include "support/MixedProcedure.h"
#include "support/SimProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>

using namespace qvt;

namespace {

// Sums the sleeps asked for and makes them.
class MeasuringPacer final : public Pacer {
 public:
  void Sleep(int milliseconds) override {
    requestedMs += milliseconds;
    inner.Sleep(milliseconds);
  }
  long long requestedMs = 0;
  BlockingPacer inner;
};

// Counts the bytes that cross the line in either direction.
class CountingLine final : public SerialLine {
 public:
  explicit CountingLine(SerialLine& inner) : inner_(inner) {
    connect(&inner_, &SerialLine::CharactersReceived, this, &SerialLine::CharactersReceived);
    connect(&inner_, &SerialLine::LineLost, this, &SerialLine::LineLost);
  }
  bool IsOpen() const override { return inner_.IsOpen(); }
  bool Open(const QString& deviceName) override { return inner_.Open(deviceName); }
  void Close() override { inner_.Close(); }
  void SetBaudRate(int baud) override { inner_.SetBaudRate(baud); }
  void RaiseDtrRts() override { inner_.RaiseDtrRts(); }
  QByteArray ReadAvailable() override {
    QByteArray bytes = inner_.ReadAvailable();
    bytesRead += bytes.size();
    return bytes;
  }
  bool Write(const QByteArray& bytes) override {
    bytesWritten += bytes.size();
    return inner_.Write(bytes);
  }
  QString ErrorText() const override { return inner_.ErrorText(); }
  QString DeviceName() const override { return inner_.DeviceName(); }

  long long bytesWritten = 0;
  long long bytesRead = 0;

 private:
  SerialLine& inner_;
};

class SilentProgress final : public LoadProgress {
 public:
  void LoadStarting() override {}
  void StepStarting(int step) override {
    if (step % 10 == 0) std::fprintf(stderr, "  step %d\n", step);
    QCoreApplication::processEvents();
  }
  void HidePanel() override {}
  void SelectFailedField(int, int, int) override {}
  void LoadEnded(bool) override {}
};

using test::MixedProcedure;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

bool RunAtRate(int baud, int steps) {
  test::SimProcess sim({QStringLiteral("--model"), QStringLiteral("QVT-4204")});
  if (!sim.Started()) {
    std::fprintf(stderr, "qvt-sim did not start\n");
    return false;
  }
  SystemSerialLine port;
  CountingLine line(port);
  line.SetBaudRate(baud);
  if (!line.Open(sim.LinkPath())) {
    std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(sim.LinkPath()), qPrintable(line.ErrorText()));
    return false;
  }
  MeasuringPacer pacer;
  test::ScriptedDialogs dialogs;
  FormState state;
  state.ModelName = "QVT-4204";
  CommandChannel channel(line, pacer, dialogs, state, [] {});
  const StepTable table = MixedProcedure(steps);
  SilentProgress progress;
  LoaderContext context{channel, table, state, dialogs, progress};

  QElapsedTimer wall;
  const double cpuBefore = CpuSeconds();
  wall.start();
  LoadProcedure(context);
  const double wallS = wall.nsecsElapsed() / 1e9;
  const double cpuS = CpuSeconds() - cpuBefore;

  // 8 data bits, no parity, 1 stop bit: 10 bit times per byte.
  const double lineS = (line.bytesWritten + line.bytesRead) * 10.0 / baud;
  const double sleepS = pacer.requestedMs / 1000.0;
  const double floorS = sleepS + lineS;
  std::printf("%d baud, %d steps: %s\n", baud, steps, state.ExchangeFailed ? "LOAD FAILED" : "loaded");
  if (!dialogs.shown.empty()) std::printf("  message: %s\n", qPrintable(dialogs.shown.front().text));
  std::printf("  bytes written %lld, read %lld\n", line.bytesWritten, line.bytesRead);
  std::printf("  required sleeps %.3f s + line time %.3f s = floor %.3f s\n", sleepS, lineS, floorS);
  std::printf("  wall %.3f s: overhead above the floor %+.2f %% (above the sleeps alone %+.2f %%)\n", wallS,
              100.0 * (wallS - floorS) / floorS, 100.0 * (wallS - sleepS) / sleepS);
  std::printf("  CPU %.3f s = %.2f %% of the wall time\n", cpuS, 100.0 * cpuS / wallS);
  std::fflush(stdout);
  return !state.ExchangeFailed;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int steps = 100;
  QList<int> rates;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QStringLiteral("--steps")) steps = qBound(1, args[i + 1].toInt(), kMaxStepCount);
    if (args[i] == QStringLiteral("--baud")) rates << args[i + 1].toInt();
  }
  if (rates.isEmpty()) rates = {115200, 9600};
  bool ok = true;
  for (int baud : rates) ok = RunAtRate(baud, steps) && ok;
  return ok ? 0 : 1;
}
