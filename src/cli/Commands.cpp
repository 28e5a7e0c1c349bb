/*
 * Carries out check, load, run and forward, from the parsed options to the exit code. A procedure
 * to be loaded is first held against the limits of the whole series, then the instrument is opened
 * and identified, and the same table is checked again for the connected model before loading. The
 * helpers print their own reason and hand back a nonzero code or an empty optional, which the
 * commands pass on. A stop request is looked at between these stages, during loading and while
 * forwarding is waited for. The run command wraps the station's checks and the result outputs
 * around the job; forward uses those outputs without an instrument.
 */
#include "cli/Commands.h"

#include "cli/DryRunLine.h"
#include "cli/ExitCodes.h"
#include "cli/CliSession.h"
#include "cli/JUnitReport.h"
#include "cli/LoadProgressPrinter.h"
#include "cli/ProcedureCommands.h"
#include "cli/ProcedureRefusal.h"
#include "cli/RunJob.h"
#include "cli/RunOutputs.h"
#include "cli/StderrDialogs.h"
#include "designer/ProcedureFile.h"
#include "link/PortNaming.h"
#include "loader/ProcedureLoader.h"
#include "recording/StationSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>
#include <unistd.h>

namespace qvt::cli {

namespace {

// Problems go to stderr like every other message: as lines for a person,
// one JSON object per line for a program.
void ReportProblems(const QString& file, const std::vector<ProcedureProblem>& problems, bool json) {
  // An empty list prints nothing, which is why callers may report first and test for problems
  // afterwards.
  for (const ProcedureProblem& problem : problems) {
    const QByteArray line = json ? QJsonDocument(ProblemObject(file, problem)).toJson(QJsonDocument::Compact)
                                 : ProblemLine(file, problem).toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fputc('\n', stderr);
  }
  std::fflush(stderr);
}

void ReportFileProblem(const QString& file, const QString& message, bool json) {
  // Step 0 with column -1 stands for the file as a whole, so these messages take the same text or
  // JSON form as a problem in a cell.
  ReportProblems(file, {ProcedureProblem{0, -1, message}}, json);
}

ProcedureReadResult ReadStandardInput() {
  QFile in;
  ProcedureReadResult result;
  if (!in.open(stdin, QIODevice::ReadOnly)) {
    result.errorText = in.errorString();
    return result;
  }
  QByteArray bytes;
  // Reading goes on while the size is at or below the limit, so input of exactly the limit is
  // still read to its end and accepted. One byte more ends the loop and gives TooLarge below. An
  // endless pipe therefore costs at most the limit plus one chunk of 64 KiB.
  while (bytes.size() <= kMaxProcedureFileBytes) {
    const QByteArray chunk = in.read(64 * 1024);
    if (chunk.isEmpty()) break;
    bytes += chunk;
  }
  if (bytes.size() > kMaxProcedureFileBytes) {
    result.status = ProcedureReadResult::Status::TooLarge;
    return result;
  }
  return ParseProcedureText(bytes);
}

std::optional<StepTable> ReadProcedure(const CliOptions& options) {
  const QString& path = options.file;
  const bool json = options.json;
  const ProcedureReadResult read = path == QStringLiteral("-") ? ReadStandardInput() : ReadProcedureFile(path);
  // Only Read can yield a table, and even then not when steps were left out. The other results
  // print one problem and return nothing, so a caller needs no message of its own.
  switch (read.status) {
    case ProcedureReadResult::Status::Read:
      if (read.stepsLeftOut) {
        // Loading only the first 100 would run a procedure nobody designed.
        ReportFileProblem(path, QStringLiteral("more than 100 steps"), json);
        return std::nullopt;
      }
      // Taken as the designer takes it, but a cut-off file may have lost steps.
      if (!read.endMarkerFound)
        PrintProgramMessage(QStringLiteral("warning: %1: the step table has no end marker "
                                           "(the file may be cut off)")
                                .arg(path));
      return read.table;
    case ProcedureReadResult::Status::CannotOpen:
      ReportFileProblem(path, read.errorText, json);
      return std::nullopt;
    case ProcedureReadResult::Status::TooLarge:
      ReportFileProblem(path, QStringLiteral("far too large for a procedure file"), json);
      return std::nullopt;
    case ProcedureReadResult::Status::NoStartMarker:
      ReportFileProblem(path, QStringLiteral("not a procedure file (no step table)"), json);
      return std::nullopt;
    case ProcedureReadResult::Status::NoSteps:
      ReportFileProblem(path, QStringLiteral("the step table holds no step"), json);
      return std::nullopt;
    case ProcedureReadResult::Status::CellTooLong:
      ReportProblems(path,
                     {ProcedureProblem{read.badStep, read.badColumn,
                                       QStringLiteral("%1 characters; no valid value has more than %2")
                                           .arg(QString::number(read.badLength),
                                                QString::number(kMaxCellLength))}},
                     json);
      return std::nullopt;
  }
  // The cases above all return; this covers a value outside the enumeration and gives the function
  // a result on every path.
  return std::nullopt;
}

// A procedure no model of the series could take (a voltage beyond every
// model, a cell that would change the command line) is refused before the
// port is opened: the instrument hears nothing, not even "*CLS".
bool RefusedForEveryModel(const CliOptions& options, const StepTable& table) {
  const std::vector<ProcedureProblem> problems = ProblemsForEveryModel(table);
  if (problems.empty()) return false;
  ReportProblems(options.file, problems, options.json);
  PrintProgramMessage(QStringLiteral("%1 refused: no model of the series takes it; the port was not opened")
                          .arg(options.file));
  return true;
}

QString DeviceOf(const CliOptions& options) {
  // In a dry run this is only a name for messages, since no port is opened under it. Otherwise a
  // given device goes before the port number, which is turned into a device name only when the
  // device is empty.
  if (options.dryRun) return QStringLiteral("the dry run");
  return options.device.isEmpty() ? DeviceNameForPort(options.port) : options.device;
}

std::unique_ptr<CliSession> MakeSession(const CliOptions& options, StderrDialogs& dialogs) {
  if (!options.dryRun) return std::make_unique<CliSession>(dialogs);
  return std::make_unique<CliSession>(
      dialogs, std::make_unique<DryRunLine>(options.model.toLatin1(), options.firmware.toLatin1()));
}

// Connects, identifies and refuses what the connected model may not get.
int PrepareInstrument(const CliOptions& options, const StepTable& table, CliSession& session,
                      const StopRequest& stop) {
  // The order matters: the pacing has to be set before Identify, which applies it, and the model
  // and firmware range used further down are known only after Identify. A stop that arrives during
  // opening or identifying is acted on after both, before the procedure is checked.
  if (const int code = session.Open(DeviceOf(options), options.baud)) return code;
  session.SetRequestedPacing(options.pacing);
  if (const int code = session.Identify()) return code;
  if (stop.requested) return kExitStopped;
  FormState& state = session.State();
  const std::vector<ProcedureProblem> problems =
      FindProcedureProblems(table, {state.ModelName, state.FwExtendedRange});
  // The series check has passed by now, but a table that some model takes may still exceed the
  // connected one. A single problem refuses the whole procedure, so no part of it is loaded.
  ReportProblems(options.file, problems, options.json);
  if (!problems.empty()) {
    PrintProgramMessage(QStringLiteral("%1 refused for %2: nothing was loaded")
                            .arg(options.file, QString::fromLatin1(state.ModelName)));
    return kExitRefused;
  }
  return 0;
}

int LoadIntoInstrument(const CliOptions& options, const StepTable& table,
                       CliSession& session, StderrDialogs& dialogs, const StopRequest& stop) {
  // The printer is told whether stderr is a terminal and is given a way to ask for the stop flag
  // while loading is under way.
  LoadProgressPrinter progress(table.StepCount(), ::isatty(STDERR_FILENO) == 1,
                               [&stop] { return stop.requested; });
  progress.SetQuiet(options.quiet);
  LoaderContext context{session.Channel(), table, session.State(), dialogs, progress};
  LoadProcedure(context);
  FormState& state = session.State();
  // LoadProcedure's outcome is read from the flags it leaves behind, and the first match decides
  // the exit code. A lost connection is tested first, so it is reported as such even if a stop was
  // requested or an exchange failed as well. ParamsLoaded is set only when none of the three
  // happened.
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
  const std::optional<StepTable> table = ReadProcedure(options);
  if (!table) return kExitRefused;
  const QByteArray model = options.model.toLatin1();
  // With no instrument to ask, the limits come from the model and firmware on the command line. A
  // missing end marker has only been warned about by now and does not change the exit code; one
  // problem in the table does.
  const std::vector<ProcedureProblem> problems =
      FindProcedureProblems(*table, {model, FirmwareExtendsRange(model, options.firmware)});
  ReportProblems(options.file, problems, options.json);
  return problems.empty() ? kExitPass : kExitRefused;
}

int RunLoadCommand(const CliOptions& given, StopRequest& stop) {
  // A copy, because the station's checks fill in fields that the command line never sets.
  CliOptions options = given;
  const std::optional<StepTable> table = ReadProcedure(options);
  if (!table || RefusedForEveryModel(options, *table)) return kExitRefused;
  if (const int code = CheckStationAccess(options, *table, InstalledAdminContext())) return code;
  StderrDialogs dialogs;
  const std::unique_ptr<CliSession> instrument = MakeSession(options, dialogs);
  CliSession& session = *instrument;
  int code = PrepareInstrument(options, *table, session, stop);
  if (code == 0) code = LoadIntoInstrument(options, *table, session, dialogs, stop);
  // The instrument is let go before the result is announced, whether loading succeeded or not. The
  // session object lives on until the return, so its state can still be asked for the model and
  // serial number.
  session.Release();
  if (code == 0 && options.dryRun)
    PrintProgramMessage(QStringLiteral("%1: dry run of %2 steps for %3: nothing was sent")
                            .arg(options.file)
                            .arg(table->StepCount())
                            .arg(options.model));
  else if (code == 0)
    PrintProgramMessage(QStringLiteral("%1: %2 steps loaded into %3 (serial %4)")
                            .arg(options.file)
                            .arg(table->StepCount())
                            .arg(QString::fromLatin1(session.State().ModelName),
                                 QString::fromLatin1(session.State().SerialNo)));
  return code;
}

int RunRunCommand(const CliOptions& given, StopRequest& stop) {
  const AdminContext station = InstalledAdminContext();
  CliOptions options = given;
  // Comes before the procedure is read and before the dry-run branch, so a part number leads to
  // its file in both cases.
  if (const int code = SelectProductFile(options, station)) return code;
  // The test's own lines follow the instrument's replies: a dry run shows the load.
  if (options.dryRun) {
    // Without a load there is nothing for a dry run to print. Either way the function returns
    // here, before any outputs are prepared, so a dry run records no result.
    if (options.noLoad) return kExitPass;
    return RunLoadCommand(options, stop);
  }
  StderrDialogs dialogs;
  RunOutputs outputs(options, dialogs);
  // The outputs are made ready before the procedure is read and the port opened, so a run whose
  // results could not be kept ends without touching the instrument.
  if (const QString missing = outputs.Prepare(); !missing.isEmpty()) {
    PrintProgramMessage(missing);
    return outputs.RefusedByPolicy() ? kExitRefused : kExitUsage;
  }
  const std::optional<StepTable> table = ReadProcedure(options);
  if (!table || RefusedForEveryModel(options, *table)) return kExitRefused;
  ReleaseInfo release;
  if (const int code = CheckStationAccess(options, *table, station, &release)) return code;
  if (StoreRecorder* recorder = outputs.Chain().Recorder(); recorder && !options.userId.isEmpty()) {
    // At a station with named users a damaged store moved aside is in the
    // trail of the one made anew, as in the window.
    recorder->SetMovedAside([userId = options.userId.trimmed(), context = InstalledAdminContext()](
                                ResultStore& fresh, const QString& from, const QString& to) {
      auto* sql = dynamic_cast<SqlResultStore*>(&fresh);
      // A store of another type has no trail to write to and counts as done. The user name and
      // station context are captured by value, so the callback does not depend on this function's
      // locals.
      return !sql || RecordStoreRenamed(*sql, context.station, userId, from, to, context.clock).ok;
    });
  }
  DeviceAttempts* attempts = outputs.Chain().Records() ? &outputs.Chain().Attempts() : nullptr;
  if (const int code = CheckAttempts(options, station, attempts)) return code;
  CliSession session(dialogs);
  int code = PrepareInstrument(options, *table, session, stop);
  if (code == 0) {
    // The policy's calibration block: refused before anything is loaded.
    QSettings settings(QStringLiteral("QVT-4000"), QStringLiteral("QVT-4000"));
    // The serial number is known only once the instrument has identified itself, so this check
    // cannot join the station checks made before the port was opened.
    const QString serial = QString::fromLatin1(session.State().SerialNo).trimmed();
    code = CheckCalibrationBlock(serial, LoadStationSettings(settings).calibrations.value(serial).dueDate,
                                 QDate::currentDate(), InstalledAdminContext());
  }
  if (code == 0 && !options.noLoad) code = LoadIntoInstrument(options, *table, session, dialogs, stop);
  // LoadIntoInstrument looks at the stop flag itself, but with --no-load it is skipped, and a stop
  // may also come just after it. This last look keeps the test from starting.
  if (code == 0 && stop.requested) code = kExitStopped;
  if (code != 0) {
    session.Release();
    return code;
  }
  // With --no-load nothing has set this yet; the parameters already in the instrument are taken as
  // loaded.
  session.State().ParamsLoaded = true;
  // The JUnit file is one more sink of the station's chain: the rows it holds
  // are the rows recorded.
  JUnitReport junit;
  // Added before the job is built, so the report receives the rows from the first one on.
  if (!options.junitPath.isEmpty()) outputs.Chain().AddSink(&junit);
  RunJob job(options, *table, session, dialogs, stop, outputs.Chain());
  job.SetRelease(release);
  // The exit code is settled here. Rows that stay queued, a report that cannot be written or
  // records missing from the store are told on stderr or in the summary, but do not alter it.
  const int exitCode = job.Execute();
  // A signal ends the wait too; the rows stay queued for the next start.
  const ForwardOutcome forwarding = outputs.FinishForwarding([&stop] { return stop.requested; });
  // Counts are added only for the kinds of forwarding in use, so a reader of the summary can tell
  // an absent server from one that received 0 rows. The summary is printed after the wait because
  // it carries these counts.
  QJsonObject more;
  if (forwarding.server) {
    more.insert(QStringLiteral("forwarded"), forwarding.forwarded);
    more.insert(QStringLiteral("waiting"), forwarding.waiting);
  }
  if (forwarding.mes) {
    more.insert(QStringLiteral("mesDelivered"), forwarding.mesDelivered);
    more.insert(QStringLiteral("mesRefused"), forwarding.mesRefused);
    more.insert(QStringLiteral("mesWaiting"), forwarding.mesWaiting);
  }
  job.PrintSummary(more);
  if (!options.junitPath.isEmpty()) {
    QString error;
    if (!junit.Write(options.junitPath, &error))
      PrintProgramMessage(QStringLiteral("--junit: %1 could not be written: %2").arg(options.junitPath, error));
  }
  if (const std::size_t unwritten = outputs.Unwritten())
    PrintProgramMessage(QStringLiteral("%1 records could not be written to %2")
                            .arg(unwritten)
                            .arg(outputs.StoreShown()));
  if (const QString report = outputs.ReportPath(); !report.isEmpty())
    PrintProgramMessage(QStringLiteral("report written to %1").arg(QDir::toNativeSeparators(report)));
  return exitCode;
}

int RunForwardCommand(const CliOptions& options, StopRequest& stop) {
  StderrDialogs dialogs;
  RunOutputs outputs(options, dialogs);
  if (const QString missing = outputs.PrepareForwarding(); !missing.isEmpty()) {
    PrintProgramMessage(missing);
    return outputs.RefusedByPolicy() ? kExitRefused : kExitUsage;
  }
  if (outputs.NothingStored()) {
    PrintProgramMessage(QStringLiteral("nothing to forward: this station has no store at %1 yet")
                            .arg(QDir::toNativeSeparators(outputs.StationFile())));
    return kExitPass;
  }
  if (!outputs.Chain().Forwarder()) {
    // The count has three meanings: negative is no store yet, which passes; 3, say, means three
    // results are stuck with no MES to take them, which fails; 0 leaves only the missing setting
    // to report, a usage error.
    const int waiting = outputs.ReportMessagesWaitingWithNothingSet();
    if (waiting < 0) {
      PrintProgramMessage(QStringLiteral("nothing to forward: this station has no store yet"));
      return kExitPass;
    }
    if (waiting > 0) {
      PrintProgramMessage(QStringLiteral("%1 results still wait for the MES, and no MES is set here").arg(waiting));
      return kExitInstrument;
    }
    PrintProgramMessage(QStringLiteral("no result server is set (--store, QVT_STORE or the station setting) "
                                       "and no MES (--mes-url, --mes-dir or the station settings)"));
    return kExitUsage;
  }
  const ForwardOutcome forwarding = outputs.FinishForwarding([&stop] { return stop.requested; });
  // Without a result server there is no audit trail to send, so it counts as done. With one, both
  // audit counts must be 0: no rows waiting but one audit entry held prints no success line for
  // the server and makes the exit code kExitInstrument.
  const bool auditDone = !forwarding.server || (forwarding.auditWaiting == 0 && forwarding.auditHeld == 0);
  if (forwarding.server && forwarding.waiting == 0 && auditDone)
    PrintProgramMessage(QStringLiteral("%1 rows sent to the result server %2; none waits")
                            .arg(forwarding.forwarded)
                            .arg(outputs.StoreShown()));
  if (forwarding.mes && forwarding.mesWaiting == 0)
    PrintProgramMessage(QStringLiteral("%1 results delivered to the MES; none waits").arg(forwarding.mesDelivered));
  // Passing needs both destinations emptied. If the server has taken its rows but 2 results still
  // wait for the MES, the server's success line is printed and the command still fails, so a
  // script knows to call it again.
  return forwarding.waiting == 0 && forwarding.mesWaiting == 0 && auditDone ? kExitPass : kExitInstrument;
}

}  // namespace qvt::cli
