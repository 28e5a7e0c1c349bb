#include "cli/Commands.h"

#include "cli/ExitCodes.h"
#include "cli/InstrumentSession.h"
#include "cli/LoadProgressPrinter.h"
#include "cli/ProcedureCommands.h"
#include "cli/ProcedureRefusal.h"
#include "cli/RunJob.h"
#include "cli/RunOutputs.h"
#include "cli/StderrDialogs.h"
#include "designer/ProcedureFile.h"
#include "link/PortNaming.h"
#include "loader/ProcedureLoader.h"

#include <QFileInfo>

#include <QDir>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace qvt::cli {

namespace {

std::optional<StepTable> ReadProcedure(const QString& path) {
  const ProcedureReadResult read = ReadProcedureFile(path);
  switch (read.status) {
    case ProcedureReadResult::Status::Read:
      if (read.stepsLeftOut) {
        // Loading only the first 100 would run a procedure nobody designed.
        PrintProgramMessage(QStringLiteral("%1: more than 100 steps").arg(path));
        return std::nullopt;
      }
      return read.table;
    case ProcedureReadResult::Status::CannotOpen:
      PrintProgramMessage(QStringLiteral("%1: %2").arg(path, read.errorText));
      return std::nullopt;
    case ProcedureReadResult::Status::TooLarge:
      PrintProgramMessage(QStringLiteral("%1: far too large for a procedure file").arg(path));
      return std::nullopt;
    case ProcedureReadResult::Status::NoStartMarker:
      PrintProgramMessage(QStringLiteral("%1: not a procedure file (no step table)").arg(path));
      return std::nullopt;
    case ProcedureReadResult::Status::NoSteps:
      PrintProgramMessage(QStringLiteral("%1: the step table holds no step").arg(path));
      return std::nullopt;
    case ProcedureReadResult::Status::CellTooLong:
      PrintProgramMessage(QStringLiteral("%1:%2:%3: %4 characters; no valid value has more than %5")
                              .arg(path, QString::number(read.badStep),
                                   ProcedureFileColumnName(read.badColumn),
                                   QString::number(read.badLength),
                                   QString::number(kMaxCellLength)));
      return std::nullopt;
  }
  return std::nullopt;
}

QString DeviceOf(const CliOptions& options) {
  return options.device.isEmpty() ? DeviceNameForPort(options.port) : options.device;
}

// Connects, identifies and refuses what the connected model may not get.
int PrepareInstrument(const CliOptions& options, const StepTable& table, InstrumentSession& session,
                      const StopRequest& stop) {
  if (const int code = session.Open(DeviceOf(options), options.baud)) return code;
  if (const int code = session.Identify()) return code;
  if (stop.requested) return kExitStopped;
  FormState& state = session.State();
  const QStringList problems =
      ProcedureProblems(options.file, table, {state.ModelName, state.FwExtendedRange});
  for (const QString& line : problems) {
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
  }
  if (!problems.isEmpty()) {
    PrintProgramMessage(QStringLiteral("%1 refused for %2: nothing was loaded")
                            .arg(options.file, QString::fromLatin1(state.ModelName)));
    return kExitRefused;
  }
  return 0;
}

int LoadIntoInstrument(const CliOptions& options, const StepTable& table,
                       InstrumentSession& session, StderrDialogs& dialogs, const StopRequest& stop) {
  LoadProgressPrinter progress(table.StepCount(), ::isatty(STDERR_FILENO) == 1,
                               [&stop] { return stop.requested; });
  LoaderContext context{session.Channel(), table, session.State(), dialogs, progress};
  LoadProcedure(context);
  FormState& state = session.State();
  if (session.WentOffline()) {
    PrintProgramMessage(QStringLiteral("the connection to %1 was lost while loading").arg(session.Device()));
    return kExitInstrument;
  }
  if (stop.requested) {
    PrintProgramMessage(QStringLiteral("loading stopped (%1)").arg(stop.how));
    return kExitStopped;
  }
  if (state.ExchangeFailed) {
    PrintProgramMessage(QStringLiteral("%1 was not loaded").arg(options.file));
    return kExitRefused;
  }
  state.ParamsLoaded = true;
  return 0;
}

}  // namespace

int RunCheckCommand(const CliOptions& options) {
  const std::optional<StepTable> table = ReadProcedure(options.file);
  if (!table) return kExitRefused;
  const QByteArray model = options.model.toLatin1();
  const QStringList problems = ProcedureProblems(
      options.file, *table, {model, FirmwareExtendsRange(model, options.firmware)});
  for (const QString& line : problems) {
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
  }
  std::fflush(stdout);
  return problems.isEmpty() ? kExitPass : kExitRefused;
}

int RunLoadCommand(const CliOptions& given, StopRequest& stop) {
  CliOptions options = given;
  const std::optional<StepTable> table = ReadProcedure(options.file);
  if (!table) return kExitRefused;
  if (const int code = CheckStationAccess(options, *table, InstalledAdminContext())) return code;
  StderrDialogs dialogs;
  InstrumentSession session(dialogs);
  int code = PrepareInstrument(options, *table, session, stop);
  if (code == 0) code = LoadIntoInstrument(options, *table, session, dialogs, stop);
  session.Release();
  if (code == 0)
    PrintProgramMessage(QStringLiteral("%1: %2 steps loaded into %3 (serial %4)")
                            .arg(options.file)
                            .arg(table->StepCount())
                            .arg(QString::fromLatin1(session.State().ModelName),
                                 QString::fromLatin1(session.State().SerialNo)));
  return code;
}

int RunRunCommand(const CliOptions& given, StopRequest& stop) {
  CliOptions options = given;
  StderrDialogs dialogs;
  RunOutputs outputs(options, dialogs);
  if (const QString missing = outputs.Prepare(); !missing.isEmpty()) {
    PrintProgramMessage(missing);
    return kExitUsage;
  }
  const std::optional<StepTable> table = ReadProcedure(options.file);
  if (!table) return kExitRefused;
  if (const int code = CheckStationAccess(options, *table, InstalledAdminContext())) return code;
  InstrumentSession session(dialogs);
  int code = PrepareInstrument(options, *table, session, stop);
  if (code == 0 && !options.noLoad) code = LoadIntoInstrument(options, *table, session, dialogs, stop);
  if (code == 0 && stop.requested) code = kExitStopped;
  if (code != 0) {
    session.Release();
    return code;
  }
  session.State().ParamsLoaded = true;
  RunJob job(options, *table, session, dialogs, stop, outputs.Journal());
  const int exitCode = job.Execute();
  if (const std::size_t unwritten = outputs.Unwritten())
    PrintProgramMessage(QStringLiteral("%1 records could not be written to %2")
                            .arg(unwritten)
                            .arg(options.storeUrl));
  if (const QString report = outputs.ReportPath(); !report.isEmpty())
    PrintProgramMessage(QStringLiteral("report written to %1").arg(QDir::toNativeSeparators(report)));
  return exitCode;
}

}  // namespace qvt::cli
