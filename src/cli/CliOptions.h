#pragma once
// The command line of qvt-run, read with QCommandLineParser: which command,
// which file, which instrument and how to run. Pure: a list of arguments in,
// options or a usage error out.

#include "link/Pacing.h"

#include <QString>
#include <QStringList>

namespace qvt::cli {

// Whether the raw command line asks for a test report (before Qt is up).
bool AsksForReport(int argc, char** argv);

enum class Command { None, Check, Load, Run, Forward };

struct CliOptions {
  Command command = Command::None;
  bool help = false;
  bool version = false;

  QString file;  // "-": the procedure comes on standard input
  // check, and load or run with --dry-run
  QString model;
  QString firmware;  // empty: the older firmware's (narrower) limits
  // load and run: exactly one of port (1..20) and device
  int port = 0;
  QString device;
  int baud = 115200;
  Pacing pacing = Pacing::Described;
  // run
  int loops = 1;
  bool singleMode = false;  // "Sequence" unless --mode single
  bool loopsGiven = false;  // a released procedure's own loops and mode apply unless given
  bool modeGiven = false;
  QString dutSerial;
  // run: the procedure comes from the station's product table instead of FILE
  QString partNumber;
  QString operatorName;
  QString storeUrl;
  // run and forward: how long the end waits for the rows on their way to a
  // result server.
  int forwardWaitSeconds = 10;
  // run and forward: the MES sinks; any not given comes from the station
  // settings, and a token file goes with the address it was given with.
  QString mesUrl;
  QString mesTokenFile;
  QString mesDir;
  QString reportDir;
  QString junitPath;
  bool json = false;  // check, load, run
  bool noLoad = false;
  bool continueOnHold = false;
  // load and run: print the lines instead of sending them (no port is opened)
  bool dryRun = false;
  // load and run: no rows and no progress, the summary only
  bool quiet = false;
  // load and run at a station with named users; the PIN is read from pinFd
  QString userId;
  int pinFd = 0;
  // Filled in by the station's checks, never from the command line: an
  // engineer's or admin's run, and which attempt at the DUT serial it is.
  bool engineering = false;
  int attempt = 0;
};

struct ParsedCommandLine {
  CliOptions options;
  QString error;  // empty when the options are usable
};

// `arguments` without the program name.
ParsedCommandLine ParseCommandLine(const QStringList& arguments);

QString UsageText();

}  // namespace qvt::cli
