/*
 * Records and looks up releases of procedure files in the station's audit trail, and checks a load
 * or run against them, the station policy and the user's role. RunProcedureCommand goes from the
 * words to the policy, the file's hashes, the store, the lookup, the log-in and last the record,
 * and ends at the first step that fails. The check functions share the run's CliOptions, which
 * they read and also fill in, so later steps must use the changed options. A release is looked up
 * by the hash of the file's bytes; the hash of its formatted steps ties it to a table already in
 * memory.
 */
#include "cli/ProcedureCommands.h"

#include "access/AuditEvents.h"
#include "access/ProcedureRelease.h"
#include "access/ScanToTest.h"
#include "access/StationPolicyFile.h"
#include "cli/ExitCodes.h"
#include "cli/UserLogIn.h"
#include "designer/ProcedureFile.h"
#include "station/CalibrationDue.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace qvt::cli {

namespace {

// Both hashes come from one read of the file. The first changes with any byte and is the key of
// the lookup; the second is taken from the parsed table, so it can be compared with a table that
// was parsed elsewhere.
struct ProcedureBytes {
  QByteArray fileSha256;
  QByteArray stepsSha256;
};

// The file as it is now; nullopt (the reason printed) when it is no
// procedure that could be loaded whole.
std::optional<ProcedureBytes> HashProcedureFile(const QString& path, const AdminContext& context) {
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
    context.printError(QStringLiteral("%1: cannot be read").arg(QDir::toNativeSeparators(path)));
    return std::nullopt;
  }
  // One byte more than the limit is asked for, so a file that is too large shows itself by a size
  // of limit + 1 without being read whole.
  const QByteArray bytes = file.read(kMaxProcedureFileBytes + 1);
  const ProcedureReadResult read = ParseProcedureText(bytes);
  // A file with steps left out is refused too: its table would hold fewer steps than the file, and
  // the steps hash would vouch for only a part of it.
  if (bytes.size() > kMaxProcedureFileBytes || read.status != ProcedureReadResult::Status::Read ||
      read.stepsLeftOut) {
    context.printError(QStringLiteral("%1: not a procedure file that could be loaded").arg(QDir::toNativeSeparators(path)));
    return std::nullopt;
  }
  // FormatStepLines is also what CheckStationAccess hashes for the table to be loaded. The two
  // must stay the same function, or equal steps would give different hashes.
  return ProcedureBytes{Sha256Hex(bytes), Sha256Hex(FormatStepLines(read.table))};
}

// What this station's audit trail says of the file's release; false (the
// reason printed) when the store cannot be read.
bool FindRelease(SqlResultStore& store, const QByteArray& fileSha256, ReleaseLookup* lookup,
                 const AdminContext& context) {
  StoreStatus status;
  *lookup = LookUpRelease(store, context.station, fileSha256, &status);
  // Only the first line of the store's message is printed, so a reason stays one line on the
  // terminal.
  if (!status.ok) context.printError(status.message.section(u'\n', 0, 0));
  return status.ok;
}

// Returns the exit code so that a caller can print and leave in one statement.
int Usage(const AdminContext& context, const QString& text) {
  context.printError(text);
  context.printError(QStringLiteral("Try 'qvt-run --help'."));
  return kExitUsage;
}

// The policy of a station with named users; nullopt (printed) otherwise.
std::optional<StationPolicy> LockedPolicy(const AdminContext& context) {
  const PolicyFileRead read = ReadPolicyFile(context.policyPath);
  if (read.state == PolicyFileState::Unreadable || read.state == PolicyFileState::Malformed) {
    context.printError(read.message);
    return std::nullopt;
  }
  // A policy that reads well but names no users is refused here, because a release is recorded
  // under the id of a logged-in user. The status command passes through here as well, though it
  // logs nobody in.
  if (!read.policy.LockOn()) {
    context.printError(QStringLiteral("this station has no named users: nobody can release or withdraw"));
    return std::nullopt;
  }
  return read.policy;
}

}  // namespace

// Only the first argument decides, so the word "procedure" later in the line, as a file name for
// example, does not select these commands.
bool IsProcedureCommand(const QStringList& arguments) {
  return !arguments.isEmpty() && arguments.front() == u"procedure";
}

// The checks of the words come first and return kExitUsage before the policy, the file or the
// store is touched. What fails later returns kExitRefused, apart from a conflict over the store,
// which is a usage error again.
int RunProcedureCommand(const QStringList& arguments, const AdminContext& context) {
  QCommandLineParser parser;
  for (const char* valued : {"user", "pin-fd", "version", "reason", "name", "loops", "mode", "store"})
    parser.addOption(QCommandLineOption(QString::fromLatin1(valued), QString(), QStringLiteral("value")));
  // The parser takes the first entry for the program's name and skips it, so one is put in front;
  // without it the word "procedure" would be lost and the positions below would shift by one.
  if (!parser.parse(QStringList{QStringLiteral("qvt-run")} + arguments)) return Usage(context, parser.errorText());
  const QStringList words = parser.positionalArguments();
  // value() gives an empty string when there is no second word, so this line is harmless before
  // the count is checked.
  const QString what = words.value(1);
  if (words.size() != 3 || (what != u"release" && what != u"withdraw" && what != u"status"))
    return Usage(context, QStringLiteral("procedure release|withdraw|status FILE"));
  const QString path = words[2];
  // Trimmed before the test below, so a reason of blanks alone counts as missing.
  const QString reason = parser.value(QStringLiteral("reason")).trimmed();
  bool pinFdOk = true;
  // Without --pin-fd the descriptor is 0, standard input. A text that is no number clears pinFdOk,
  // and a negative number is refused by the second half of the test.
  const int pinFd = parser.isSet(QStringLiteral("pin-fd")) ? parser.value(QStringLiteral("pin-fd")).toInt(&pinFdOk) : 0;
  if (!pinFdOk || pinFd < 0) return Usage(context, QStringLiteral("--pin-fd takes a file descriptor number"));
  int loops = 1;
  if (parser.isSet(QStringLiteral("loops"))) {
    bool ok = false;
    loops = parser.value(QStringLiteral("loops")).toInt(&ok);
    // 1 and 10000 are accepted; 0, 10001 and "ten" are usage errors. Without the option a release
    // is for one loop.
    if (!ok || loops < 1 || loops > 10000) return Usage(context, QStringLiteral("--loops takes a number from 1 to 10000"));
  }
  const QString mode = parser.value(QStringLiteral("mode"));
  // An absent mode passes this test and later counts as sequence, since only the word "single"
  // sets singleMode.
  if (!mode.isEmpty() && mode != u"single" && mode != u"sequence")
    return Usage(context, QStringLiteral("--mode takes single or sequence"));
  // Status changes nothing and needs no log-in, so the user, the reason and the version are asked
  // for only when something is to be recorded.
  if (what != u"status") {
    if (parser.value(QStringLiteral("user")).isEmpty()) return Usage(context, QStringLiteral("%1 needs --user ID").arg(what));
    if (reason.isEmpty()) return Usage(context, QStringLiteral("%1 needs --reason TEXT").arg(what));
    if (what == u"release" && parser.value(QStringLiteral("version")).trimmed().isEmpty())
      return Usage(context, QStringLiteral("release needs --version TEXT"));
  }

  const std::optional<StationPolicy> policy = LockedPolicy(context);
  if (!policy) return kExitRefused;
  const std::optional<ProcedureBytes> procedure = HashProcedureFile(path, context);
  if (!procedure) return kExitRefused;
  const StationStoreChoice station = StationStoreUrl(parser.value(QStringLiteral("store")), *policy, context);
  if (!station.conflict.isEmpty()) return Usage(context, station.conflict);
  // Status asks for a store that can be read; release and withdraw need one that can also be
  // written.
  if (!PolicyStoreUsable(*policy, /*write=*/what != u"status", context)) return kExitRefused;
  AuditStore store = OpenStationAuditStore(station.url, context);
  if (!store.sql) return kExitRefused;
  ReleaseLookup lookup;
  // Looked up once, before the log-in: status answers from this lookup, and the refusals of
  // release and withdraw further down use the same one.
  if (!FindRelease(*store.sql, procedure->fileSha256, &lookup, context)) return kExitRefused;
  // A reference into lookup, not a copy, so lookup must live as long as inForce is used.
  const std::optional<ProcedureRelease>& inForce = lookup.release;
  if (what == u"status") {
    if (!inForce) {
      // A trail that does not verify is named before a release at another station. Either way the
      // answer itself is "not released" with kExitRefused, so a script can rely on the exit code
      // alone.
      if (!lookup.trailFault.isEmpty())
        context.printError(QStringLiteral("the audit trail does not verify: %1").arg(lookup.trailFault));
      else if (!lookup.otherStation.isEmpty())
        context.printError(QStringLiteral("released at station %1 only").arg(lookup.otherStation));
      context.print(QStringLiteral("not released"));
      return kExitRefused;
    }
    context.print(QStringLiteral("released: ") + ReleaseSummary(*inForce));
    return kExitPass;
  }

  // One trail object serves both the log-in and the record that follows it, so both go to the same
  // store under the same station and clock.
  AuditTrail trail(*store.sql, context.station, context.clock);
  StoreStatus status;
  const std::optional<StationUser> user =
      LogInUser(*policy, trail, parser.value(QStringLiteral("user")), pinFd, context);
  if (!user) return kExitRefused;
  const GuardedAction action = what == u"release" ? GuardedAction::Release : GuardedAction::Withdraw;
  // The role is known only after the log-in, so the right to act cannot be checked with the other
  // arguments above.
  if (!policy->MayDo(user->role, action)) {
    context.printError(QStringLiteral("%1 (%2) may not %3 procedures").arg(user->id, RoleWord(user->role), what));
    return kExitRefused;
  }
  if (what == u"release") {
    if (const QString refusal = NewReleaseRefusal(lookup); !refusal.isEmpty()) {
      context.printError(refusal);
      return kExitRefused;
    }
    ProcedureRelease release;
    release.fileSha256 = procedure->fileSha256;
    release.stepsSha256 = procedure->stepsSha256;
    // A name given by --name is taken as typed. Otherwise the file's name loses only its last
    // suffix: "pump.v2.csv" gives "pump.v2".
    release.name = parser.isSet(QStringLiteral("name")) ? parser.value(QStringLiteral("name"))
                                                        : QFileInfo(path).completeBaseName();
    release.versionText = parser.value(QStringLiteral("version")).trimmed();
    release.loops = loops;
    release.singleMode = mode == u"single";
    release.releasedBy = user->id;
    release.reason = reason;
    status = RecordRelease(trail, release);
  } else {
    if (const QString refusal = WithdrawalRefusal(lookup); !refusal.isEmpty()) {
      context.printError(refusal);
      return kExitRefused;
    }
    // inForce is dereferenced here, so WithdrawalRefusal has to return a text whenever the lookup
    // holds no release.
    status = RecordWithdrawal(trail, user->id, *inForce, reason);
  }
  if (!status.ok) {
    context.printError(status.message.section(u'\n', 0, 0));
    return kExitRefused;
  }
  // The entry is already in the station's store at this point. When sending fails the command
  // still prints "released" or "withdrawn", because that is true here, and only the exit code,
  // kExitInstrument, tells that the sending did not succeed.
  const bool sent = store.SendToServer(kAuditSendMs, context.printError);
  context.print(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path),
                                            what == u"release" ? QStringLiteral("released") : QStringLiteral("withdrawn")));
  return sent ? kExitPass : kExitInstrument;
}

// Returns early at a station without named users and leaves options and release as they were.
// Otherwise it logs the user in, checks the role, and then takes one of two ways: a user who may
// load unreleased procedures is only matched with a release, while others must have one. The
// options are completed at the end, after the last refusal that could stop the run.
int CheckStationAccess(CliOptions& options, const StepTable& table, const AdminContext& context,
                       ReleaseInfo* release) {
  const PolicyFileRead read = ReadPolicyFile(context.policyPath);
  if (read.state == PolicyFileState::Unreadable || read.state == PolicyFileState::Malformed) {
    // A policy that cannot be read never opens the station.
    context.printError(read.message);
    return kExitRefused;
  }
  const StationPolicy& policy = read.policy;
  if (!policy.LockOn()) {
    // A --user that would be ignored is refused, so nobody believes the run is recorded under a
    // log-in that did not happen.
    if (!options.userId.isEmpty()) return Usage(context, QStringLiteral("--user: this station has no named users"));
    return kExitPass;
  }
  if (options.userId.isEmpty())
    return Usage(context, QStringLiteral("this station has named users: --user ID is needed"));
  if (!options.operatorName.isEmpty())
    return Usage(context, QStringLiteral("--operator: the record names the logged-in user"));
  // The run's own forwarding sends the log-in entries on with its rows.
  const StationStoreChoice station = StationStoreUrl(options.storeUrl, policy, context);
  if (!station.conflict.isEmpty()) return Usage(context, station.conflict);
  // Write access is needed even for a plain load, since the log-in leaves entries in the trail.
  if (!PolicyStoreUsable(policy, /*write=*/true, context)) return kExitRefused;
  AuditStore store = OpenStationAuditStore(station.url, context);
  if (!store.sql) return kExitRefused;
  AuditTrail trail(*store.sql, context.station, context.clock);
  const std::optional<StationUser> user = LogInUser(policy, trail, options.userId, options.pinFd, context);
  if (!user) return kExitRefused;
  const bool running = options.command == Command::Run;
  // A run needs the Run right and one of the two load rights; a load needs only one of the load
  // rights. A role with Run alone is therefore refused in both cases, with the word of the command
  // in the message.
  if ((running && !policy.MayDo(user->role, GuardedAction::Run)) ||
      !(policy.MayDo(user->role, GuardedAction::LoadReleased) || policy.MayDo(user->role, GuardedAction::LoadUnreleased))) {
    context.printError(QStringLiteral("%1 (%2) may not %3 procedures")
                           .arg(user->id, RoleWord(user->role), running ? QStringLiteral("run") : QStringLiteral("load")));
    return kExitRefused;
  }
  // Tested first, so a role that holds both load rights takes this way and is not bound to a
  // release.
  if (policy.MayDo(user->role, GuardedAction::LoadUnreleased)) {
    // Nothing is refused; the run goes on record under a release only when
    // one is in force for exactly what runs.
    const QFileInfo file(options.file);
    QFile bytes(options.file);
    // The hash and the lookup serve only the record. They are skipped when the caller wants no
    // release back or the name is not a regular file that opens.
    if (release && file.isFile() && bytes.open(QIODevice::ReadOnly)) {
      const QByteArray fileSha256 = Sha256Hex(bytes.read(kMaxProcedureFileBytes + 1));
      StoreStatus status;
      const ReleaseLookup lookup = LookUpRelease(*store.sql, context.station, fileSha256, &status);
      *release = ReleaseOfRun(lookup.release, {fileSha256, Sha256Hex(FormatStepLines(table)), options.loops,
                                               options.singleMode});
    }
  } else {
    // Whatever the instrument holds now was not read back by this run: a
    // user who may load only released procedures runs only what this
    // connection loaded and verified.
    if (running && options.noLoad) {
      context.printError(QStringLiteral("--no-load: %1 (%2) runs only a released procedure loaded by this run")
                             .arg(user->id, RoleWord(user->role)));
      return kExitRefused;
    }
    if (options.file == u"-") {
      // A release is of a file; what came through a pipe cannot be found
      // among them, and "cannot be read" would send the user looking for one.
      context.printError(QStringLiteral("-: standard input is no released file; %1 (%2) runs only a released "
                                        "procedure, given by the path of its file")
                             .arg(user->id, RoleWord(user->role)));
      return kExitRefused;
    }
    // The file is read again here and parsed on its own, apart from the table the caller passed
    // in.
    const std::optional<ProcedureBytes> procedure = HashProcedureFile(options.file, context);
    if (!procedure) return kExitRefused;
    ReleaseLookup lookup;
    if (!FindRelease(*store.sql, procedure->fileSha256, &lookup, context)) return kExitRefused;
    // With a release for 5 loops, a load takes 5 even when --loops 3 was given. A run given
    // --loops 3 keeps the 3, which then goes into the candidate and is compared with the release;
    // a run without --loops takes 5.
    if (lookup.release) {
      // The release's loops and mode apply; given ones must be the same.
      if (!running || !options.loopsGiven) options.loops = lookup.release->loops;
      if (!running || !options.modeGiven) options.singleMode = lookup.release->singleMode;
    }
    // What is loaded is the table read before; it must be the released one.
    const LoadCandidate candidate{procedure->fileSha256, Sha256Hex(FormatStepLines(table)), options.loops,
                                  options.singleMode};
    // The candidate joins the hash of the file as it is now with the hash of the table parsed
    // earlier. If the file was changed between the two reads, the pair no longer belongs to one
    // release.
    if (const QString refusal = ReleasedLoadRefusal(lookup, candidate); !refusal.isEmpty()) {
      context.printError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(options.file), refusal));
      return kExitRefused;
    }
    if (release) *release = ReleaseOfRun(lookup.release, candidate);
  }
  // A release is on record only for steps this run loads and reads back;
  // what an earlier connection or another program left is not known.
  if (release && options.noLoad) *release = ReleaseInfo{};
  // Set only now because an operator name given by the caller was refused above; from here on the
  // record carries the logged-in user.
  options.operatorName = RecordedOperatorName(*user);
  // Where the line is set up, an engineer's run stays out of its yield.
  options.engineering = LineSetUp(policy) && (user->role == Role::Engineer || user->role == Role::Administrator);
  return kExitPass;
}

// Without a part number the file given on the command line stays. Otherwise options.file is
// replaced, so this has to come before anything reads or hashes that file.
int SelectProductFile(CliOptions& options, const AdminContext& context) {
  if (options.partNumber.isEmpty()) return kExitPass;
  const PolicyFileRead read = ReadPolicyFile(context.policyPath);
  if (read.state == PolicyFileState::Unreadable || read.state == PolicyFileState::Malformed) {
    context.printError(read.message);
    return kExitRefused;
  }
  const ProductChoice choice = ChooseProduct(read.policy, options.partNumber);
  if (!choice.product) {
    context.printError(choice.refusal + QStringLiteral(" The port was not opened."));
    return kExitRefused;
  }
  options.file = choice.product->procedureFile;
  return kExitPass;
}

int CheckAttempts(CliOptions& options, const AdminContext& context, DeviceAttempts* attempts) {
  const PolicyFileRead read = ReadPolicyFile(context.policyPath);
  const QString serial = options.dutSerial.trimmed();
  // Attempts are counted per serial number, so without one, or where no line is set up,
  // options.attempt keeps its value and the run goes on.
  if (!LineSetUp(read.policy) || serial.isEmpty()) return kExitPass;
  // Every message is on stderr; with --json a program reading stdout also
  // learns why no run followed.
  auto refuse = [&](const QString& message, int before) {
    context.printError(message);
    if (options.json) {
      // Uses the keys of the summary line that RowPrinter writes, such as "summary", "verdict",
      // "dut" and "exit", so a program finds a refusal where it expects the result. A count below
      // 0 means unknown and becomes null.
      QJsonObject refusal{{QStringLiteral("summary"), true},
                          {QStringLiteral("verdict"), QJsonValue::Null},
                          {QStringLiteral("refused"), QStringLiteral("attempts")},
                          {QStringLiteral("message"), message},
                          {QStringLiteral("dut"), serial},
                          {QStringLiteral("part"), options.partNumber.trimmed().isEmpty()
                                                       ? QJsonValue(QJsonValue::Null)
                                                       : QJsonValue(options.partNumber.trimmed())},
                          {QStringLiteral("attempts"), before < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(before)},
                          {QStringLiteral("max_attempts"), read.policy.maxAttempts},
                          {QStringLiteral("exit"), kExitRefused}};
      context.print(QString::fromUtf8(QJsonDocument(refusal).toJson(QJsonDocument::Compact)));
    }
    return kExitRefused;
  };
  // Without a store nothing can be counted. That matters only under a limit: a policy with
  // maxAttempts of 0 or less lets the run go on.
  if (!attempts) {
    if (read.policy.maxAttempts <= 0) return kExitPass;
    return refuse(QStringLiteral("the attempts of DUT %1 cannot be counted without a result store").arg(serial), -1);
  }
  StoreStatus status;
  const int before = attempts->RunsSoFar(options.partNumber, serial, &status);
  // Without a limit the run goes on record with its attempt not counted, as
  // in the window; a limit is not passed over for a store that cannot be read.
  options.attempt = status.ok ? NextAttempt(serial, before) : 0;
  if (!status.ok && read.policy.maxAttempts > 0) return refuse(status.message.section(u'\n', 0, 0), -1);
  // The refusal carries the runs before this one, not the number of this attempt: after three runs
  // the JSON object says 3 for "attempts".
  if (const QString refusal = AttemptRefusal(read.policy, serial, options.attempt); !refusal.isEmpty())
    return refuse(refusal, before);
  return kExitPass;
}

int CheckCalibrationBlock(const QString& instrumentSerial, const QDate& dueDate, const QDate& today,
                          const AdminContext& context) {
  const PolicyFileRead read = ReadPolicyFile(context.policyPath);
  const QString refusal =
      CalibrationStartRefusal(instrumentSerial, dueDate, today, false, read.policy.calibrationBlock);
  if (refusal.isEmpty()) return kExitPass;
  // The reason may span lines, and stderr gets it as one. replace() changes the string in place,
  // so it works on a copy of the const text.
  context.printError(QString(refusal).replace(u'\n', u' '));
  return kExitCalibration;
}

}  // namespace qvt::cli
