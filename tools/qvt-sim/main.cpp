// qvt-sim: one tester of the series on a pseudo-terminal, for development,
// tests and the demonstration mode of the program.

#include "IdentityCommands.h"
#include "ManualCommands.h"
#include "PseudoTerminal.h"
#include "SimInstrument.h"
#include "SystemCommands.h"
#include "TestCommands.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSaveFile>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Both ends stay -1 until main creates the socket pair. OnSignal writes to end 1, and a notifier
// in main watches end 0, which carries a signal into the event loop.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where Qt calls are not allowed but write() is. The byte's value does not
// matter, since its arrival alone makes the notifier fire. The result is kept only to quiet the
// unused-result warning, as a handler could do nothing about a failure.
void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// Fills *options from the command line. On false a message is already on stderr and *options may
// be half filled, so main leaves with code 2.
bool ParseOptions(const QCoreApplication& app, qvtsim::SimOptions* options) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Simulated tester on a pseudo-terminal."));
  parser.addHelpOption();
  const QCommandLineOption link(QStringLiteral("link"), QStringLiteral("Path of the link to the pseudo-terminal."), QStringLiteral("PATH"));
  const QCommandLineOption model(QStringLiteral("model"), QStringLiteral("Model name."), QStringLiteral("MODEL"), QStringLiteral("QVT-4104"));
  const QCommandLineOption serial(QStringLiteral("serial"), QStringLiteral("Serial number."), QStringLiteral("SN"), QStringLiteral("SN0001"));
  const QCommandLineOption firmware(QStringLiteral("firmware"), QStringLiteral("Firmware text."), QStringLiteral("FW"), QStringLiteral("V3.02"));
  const QCommandLineOption timeScale(QStringLiteral("time-scale"), QStringLiteral("Factor on test times (0.01 is a hundred times faster)."), QStringLiteral("FACTOR"), QStringLiteral("1"));
  const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Record every received line with a time stamp."), QStringLiteral("FILE"));
  const QCommandLineOption fault(QStringLiteral("fault"), QStringLiteral("Fault KIND[:ARG]: silent, late:MS, split:MS, garbage:N, hangup:N, error:STEP:CODE, badmeas:N, nook, "
                                                                                     "reply:MS (every reply MS after its line arrived), busy:MS (a line within MS of the last one taken is lost)."), QStringLiteral("FAULT"));
  const QCommandLineOption verdicts(QStringLiteral("verdicts"), QStringLiteral("Verdict plan, e.g. PASS,FAIL,HI,PASS (repeats)."), QStringLiteral("LIST"));
  const QCommandLineOption lineTime(QStringLiteral("line-time"), QStringLiteral("Bytes take the time of the baud rate the program set, both ways."));
  const QCommandLineOption memory(QStringLiteral("memory"), QStringLiteral("Write every step as held to FILE when the simulator ends."), QStringLiteral("FILE"));
  const QCommandLineOption stopFile(QStringLiteral("stop-file"), QStringLiteral("End when this file appears (for a starter that cannot send signals, such as a Windows test under Wine)."), QStringLiteral("PATH"));
  parser.addOptions({link, model, serial, firmware, timeScale, log, fault, verdicts, lineTime, memory, stopFile});
  // For --help or an unknown option this call prints its text and ends the process itself, so the
  // code below sees only options that parsed.
  parser.process(app);
  if (!parser.isSet(link)) {
    std::fprintf(stderr, "qvt-sim: --link PATH is required\n");
    return false;
  }
  options->linkPath = parser.value(link);
  options->model = parser.value(model).toLatin1();
  options->serial = parser.value(serial).toLatin1();
  options->firmware = parser.value(firmware).toLatin1();
  bool ok = false;
  options->timeScale = parser.value(timeScale).toDouble(&ok);
  // Zero is accepted: TestRun::Start then computes 0 ms and raises it to its 600 ms floor. A 2 s
  // test at 0.01 gives 20 ms and also runs for 600 ms.
  if (!ok || options->timeScale < 0) {
    std::fprintf(stderr, "qvt-sim: --time-scale needs a number >= 0\n");
    return false;
  }
  options->logPath = parser.value(log);
  options->lineTime = parser.isSet(lineTime);
  options->memoryPath = parser.value(memory);
  options->stopFile = parser.value(stopFile);
  // --fault may be given several times, and each occurrence adds one entry in command-line order.
  for (const QString& f : parser.values(fault)) options->faults.push_back(qvtsim::ParseFault(f));
  // Empty entries are dropped, so "PASS,,HI" is a plan of two verdicts. A plan left empty acts
  // like none, and every test passes.
  if (parser.isSet(verdicts))
    options->verdicts = parser.value(verdicts).split(u',', Qt::SkipEmptyParts);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("qvt-sim"));
  qvtsim::SimOptions options;
  if (!ParseOptions(app, &options)) return 2;

  // The pair must exist before the handlers are installed, or an early signal would write to
  // descriptor -1.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return 1;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // Turns the byte into a normal quit, so exec() returns and the closing steps after it run. A
  // signal that comes before exec() waits in the socket until the loop reads it.
  QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

  QFileSystemWatcher stopWatcher;
  if (!options.stopFile.isEmpty()) {
    // No end on the starter's end: Wine starts a Linux program through a
    // process of its own that ends at once, so a death signal set here came
    // at a random moment of the start and ended a simulator just begun.
    const auto stopWhenThere = [&app, &options] {
      // The watcher reports every change in the directory, so the file itself is checked each
      // time.
      if (QFileInfo::exists(options.stopFile)) app.quit();
    };
    // The directory is watched because a file that does not exist yet cannot be.
    stopWatcher.addPath(QFileInfo(options.stopFile).absolutePath());
    QObject::connect(&stopWatcher, &QFileSystemWatcher::directoryChanged, &app, stopWhenThere);
    stopWhenThere();
  }

  qvtsim::PseudoTerminal terminal(options.linkPath);
  if (!terminal.Open()) {
    std::fprintf(stderr, "qvt-sim: %s\n", qPrintable(terminal.ErrorText()));
    return 1;
  }
  // Declared after the terminal it refers to, so it is destroyed first.
  qvtsim::SimInstrument sim(options, terminal);
  qvtsim::RegisterIdentityCommands(sim);
  // The state is shared: the test run reads the selected step from it, and main keeps it to write
  // the step memory after the loop has ended.
  const auto manualMode = qvtsim::RegisterManualCommands(sim);
  qvtsim::RegisterTestCommands(sim, manualMode);
  qvtsim::RegisterSystemCommands(sim);

  std::printf("qvt-sim: %s %s on %s, linked at %s\n", options.model.constData(),
              options.firmware.constData(), qPrintable(terminal.SlavePath()),
              qPrintable(options.linkPath));
  // Stdout is buffered when it goes to a pipe, so without the flush a starter waiting for this
  // line would not see it while the simulator runs.
  std::fflush(stdout);
  const int rc = app.exec();
  terminal.HangUp();
  if (!options.memoryPath.isEmpty()) {
    // QSaveFile puts the file in place only at commit(), so a reader never finds it half written.
    // This comes before the stop file is removed, so a starter that waits for the removal can read
    // the memory at once.
    QSaveFile memoryFile(options.memoryPath);
    if (memoryFile.open(QIODevice::WriteOnly)) {
      memoryFile.write(qvtsim::DescribeStepMemory(*manualMode));
      memoryFile.commit();
    }
  }
  // Taking the stop file away tells the starter that the link is gone.
  if (!options.stopFile.isEmpty()) QFile::remove(options.stopFile);
  return rc;
}
