// Released procedures through qvt-run: who may release and withdraw, and
// that an operator loads only the released, unchanged procedure with its
// loops and mode.

#include "access/ProcedureRelease.h"
#include "access/StationPolicy.h"
#include "access/StationPolicyFile.h"
#include "cli/ExitCodes.h"
#include "cli/ProcedureCommands.h"
#include "designer/ProcedureFile.h"
#include "designer/StepDefaults.h"
#include "station/PasswordHash.h"
#include "store/SqliteResultStore.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace qvt;
using namespace qvt::cli;

namespace {

// Runs the release commands and the access check against a small station in a temporary directory,
// with its own policy file, procedure file, result store and clock. Procedure releases, withdraws
// or asks the status; Access asks whether a user may load or run a grid, and keeps what the check
// handed back. Both work on the same store and its audit trail, so the order of calls in a test
// decides what the trail says. Forge adds rows to that trail directly. Each test builds its own
// Station, so nothing carries over between tests or table rows.
struct Station {
  QTemporaryDir dir;
  QStringList out;
  QStringList err;
  QString pin;
  // Every reading of the clock moves this on by one second, starting from a fixed time, so trail
  // entries get rising times that do not depend on the real clock.
  qint64 clockMs = QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc()).toMSecsSinceEpoch();
  StepTable table;
  QString station = "line-3";

  Station() {
    StationPolicy policy;
    policy.usersOn = true;
    // One hash serves all three users, so the same PIN logs each of them in and only the role can
    // make their results differ.
    const QString hash = HashPassword("1357", 100000);
    policy.users = {{"op", "Olga Operator", Role::Operator, hash, {}, true},
                    {"eng", "Emil Engineer", Role::Engineer, hash, {}, true},
                    {"qa", "Quinn Quality", Role::Quality, hash, {}, true}};
    QString error;
    // A failed write ends the program here. A QVERIFY would normally just return from the
    // constructor and let the test go on with a half-built station.
    if (!WritePolicyFile(PolicyPath(), policy, &error)) qFatal("%s", qPrintable(error));
    // Rows 1 and 2 get steps and row 0 is left as it is; the tests edit cells in rows 1 and 2. The
    // table is kept as a member because a test needs the grid that belongs to the saved file.
    table.SetRowCount(3);
    FillDefaultStep(table, 1);
    FillDefaultStep(table, 2);
    table.RenumberSteps();
    Save(table);
  }

  QString PolicyPath() const { return dir.filePath("station.policy"); }
  QString ProcedurePath() const { return dir.filePath("HiPotProDes.txt"); }

  // The fixed default time makes saving the same table twice give the same header time. Passing
  // another time alone changes the bytes, and with them the file's hash, while the steps stay the
  // same.
  void Save(const StepTable& t, const QDateTime& writtenAt = QDateTime(QDate(2026, 2, 1), QTime(9, 0))) {
    ProcedureFileHeader header{writtenAt, ProcedurePath(), "Version:1.250612", {}};
    QString error;
    if (!WriteProcedureFile(ProcedurePath(), FormatProcedureFile(t, header), &error)) qFatal("%s", qPrintable(error));
  }

  // Builds a fresh context for each call, so a change to the station name takes effect at the next
  // call. The callbacks hold a pointer to this Station and must not be used after it is gone.
  AdminContext Context() {
    AdminContext context;
    context.policyPath = PolicyPath();
    context.defaultStoreUrl = "sqlite:" + dir.filePath("qvt-results.sqlite");
    context.station = station;
    context.actor = "system:root";
    context.clock = [this] { return QDateTime::fromMSecsSinceEpoch(clockMs += 1000, QTimeZone::utc()); };
    context.readPin = [this](int, const QString&) -> std::optional<QString> { return pin; };
    context.print = [this](const QString& line) { out << line; };
    context.printError = [this](const QString& line) { err << line; };
    return context;
  }

  // Clears the captured output first, so a test sees only the lines of its latest command, and
  // puts back the right PIN.
  int Procedure(const QStringList& arguments) {
    out.clear();
    err.clear();
    pin = "1357";
    return RunProcedureCommand(QStringList{"procedure"} + arguments, Context());
  }

  // Loops and mode as given on the command line; nullopt: not given.
  int Access(Command command, const QString& user, const StepTable& grid, std::optional<int> loops = 3,
             std::optional<bool> single = false, const QString& operatorName = {}) {
    out.clear();
    err.clear();
    pin = "1357";
    CliOptions options;
    options.command = command;
    options.file = fileGiven.isEmpty() ? ProcedurePath() : fileGiven;
    options.userId = user;
    // When nothing was given, the options still hold plain defaults. Only the two given flags let
    // the check tell an omitted loop count from a typed 1.
    options.loops = loops.value_or(1);
    options.loopsGiven = loops.has_value();
    options.singleMode = single.value_or(false);
    options.modeGiven = single.has_value();
    options.operatorName = operatorName;
    options.noLoad = noLoad;
    // Reset before the check, so that a release found by an earlier call cannot be taken for the
    // result of this one.
    lastRelease = {};
    const int code = CheckStationAccess(options, grid, Context(), &lastRelease);
    // The check may rewrite the options: it fills in the logged-in operator and the release's
    // loops and mode. They are copied out because the options end with this call.
    lastOperator = options.operatorName;
    lastLoops = options.loops;
    lastSingle = options.singleMode;
    return code;
  }
  // This and the next field are set by a test and stay set for its later Access calls, such as the
  // engineer's run that follows an operator's refusal.
  bool noLoad = false;  // --no-load given
  QString fileGiven;    // empty: the procedure file
  QString lastOperator;
  ReleaseInfo lastRelease;
  int lastLoops = 0;
  bool lastSingle = false;

  // An audit row put into the store by hand, past the program: a release of
  // the procedure file as it is now, or any other event, with a made-up hash.
  void Forge(const QString& forStation, qint64 seq, const QString& event) {
    QFile file(ProcedurePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    ProcedureRelease release;
    // A release carries two hashes: one over all bytes of the file, one over the step lines alone.
    // The second lets a grid be compared without regard to the file's header.
    release.fileSha256 = Sha256Hex(file.readAll());
    release.stepsSha256 = Sha256Hex(FormatStepLines(table));
    release.name = "HiPotProDes";
    release.versionText = "B";
    release.loops = 3;
    {
      // The handle and the query live in the enclosing block because Qt wants both gone before the
      // connection is removed by name below it.
      QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "forge");
      db.setDatabaseName(dir.filePath("qvt-results.sqlite"));
      QVERIFY(db.open());
      QSqlQuery insert(db);
      insert.prepare(
          "INSERT INTO audit_entry (station, seq, utc_ms, user_id, event, object, old_value, new_value, reason, "
          "previous_hash, entry_hash) VALUES (?, ?, ?, 'eng', ?, ?, '', ?, 'ECN-12', ?, ?)");
      // The values are bound by position, so this order must follow the question marks above:
      // station, number, time, event, object, new value, previous hash, own hash. The two hashes
      // are filler and fit no real entry, which is what breaks the chain.
      for (const QVariant& value : {QVariant(forStation), QVariant(seq), QVariant(clockMs += 1000), QVariant(event),
                                    QVariant(QString::fromLatin1(release.fileSha256)),
                                    QVariant(ReleaseValueText(release)), QVariant(QString(64, 'a')),
                                    QVariant(QString(64, 'b'))})
        insert.addBindValue(value);
      QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
      db.close();
    }
    QSqlDatabase::removeDatabase("forge");
  }
  // Gives the number of this station's last listed entry, or 0 if it has none. Rows of other
  // stations are passed over because each station numbers its own chain. A caller needs the store
  // to exist already.
  qint64 LastSeq() {
    StoreStatus status;
    auto store = SqliteResultStore::Open(dir.filePath("qvt-results.sqlite"), &status);
    qint64 seq = 0;
    for (const AuditEntry& e : store->AuditEntries({}, &status))
      if (e.station == station) seq = e.seq;
    return seq;
  }
};

}  // namespace

class TestReleases : public QObject {
  Q_OBJECT

 private slots:
  void whoMayReleaseAndWithdraw();
  void operatorLoadsOnlyTheReleasedProcedure_data();
  void operatorLoadsOnlyTheReleasedProcedure();
  void onlyThisStationsVerifiedChainReleases_data();
  void onlyThisStationsVerifiedChainReleases();
  void releasedLoopsAndModeApplyUnlessGiven();
  void withoutNamedUsersNothingIsAsked();
  void theCalibrationBlockRefusesAnOverdueInstrument_data();
  void theCalibrationBlockRefusesAnOverdueInstrument();
};

void TestReleases::whoMayReleaseAndWithdraw() {
  Station s;
  const QStringList release{"release", s.ProcedurePath(), "--version", "B", "--reason", "ECN-12", "--loops", "3"};
  // The log-in itself succeeds and is recorded; it is the operator's role that stops the release.
  QCOMPARE(s.Procedure(release + QStringList{"--user", "op"}), kExitRefused);
  QVERIFY(s.err.join('\n').contains("op (operator) may not release"));
  // The exit code alone says whether the file is released, so a script need not read the text.
  QCOMPARE(s.Procedure({"status", s.ProcedurePath()}), kExitRefused);
  QCOMPARE(s.out, QStringList{"not released"});

  QCOMPARE(s.Procedure(release + QStringList{"--user", "eng"}), kExitPass);
  QCOMPARE(s.Procedure({"status", s.ProcedurePath()}), kExitPass);
  QVERIFY2(s.out.value(0).startsWith("released: \"HiPotProDes\" B, 3 loops, Sequence, released by eng at "),
           qPrintable(s.out.join('\n')));
  QVERIFY(s.out.value(0).endsWith("(ECN-12)"));
  // Releasing the same unchanged file a second time is refused, even to the user who released it.
  QCOMPARE(s.Procedure(release + QStringList{"--user", "eng"}), kExitRefused);
  QVERIFY(s.err.join('\n').contains("already released"));

  const QStringList withdraw{"withdraw", s.ProcedurePath(), "--reason", "limits wrong"};
  QCOMPARE(s.Procedure(withdraw + QStringList{"--user", "eng"}), kExitRefused);
  QVERIFY(s.err.join('\n').contains("eng (engineer) may not withdraw"));
  // Releasing and withdrawing are separate rights: the engineer could do the first but not this,
  // while the quality role can.
  QCOMPARE(s.Procedure(withdraw + QStringList{"--user", "qa"}), kExitPass);
  QCOMPARE(s.Procedure({"status", s.ProcedurePath()}), kExitRefused);
  // Every try and change is on record, in one unbroken chain.
  StoreStatus status;
  auto store = SqliteResultStore::Open(s.dir.filePath("qvt-results.sqlite"), &status);
  QVERIFY(store);
  QStringList events;
  for (const AuditEntry& e : store->AuditEntries({}, &status)) events << e.userId + ' ' + e.event;
  // Five commands asked for a log-in: one by the operator, three by the engineer and one by
  // quality. Only the accepted release and withdrawal add a second entry, and the status calls add
  // none, which makes seven.
  QCOMPARE(events, (QStringList{"op log-in", "eng log-in", "eng procedure released", "eng log-in", "eng log-in",
                                "qa log-in", "qa release withdrawn"}));
}

void TestReleases::operatorLoadsOnlyTheReleasedProcedure_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<QString>("refusal");  // empty: may load
  QTest::newRow("as released") << "" << "";
  // Here the file stays as released and only the grid differs; in the next row it is the other way
  // round. Both have to agree with the release.
  QTest::newRow("one cell of the grid") << "grid" << "The steps differ from the released procedure";
  QTest::newRow("one field of the file") << "file" << "is not released";
  QTest::newRow("saved again unchanged") << "resaved" << "is not released";
  QTest::newRow("loop count") << "loops" << "runs 3 loops in Sequence mode";
  QTest::newRow("mode") << "mode" << "runs 3 loops in Sequence mode";
  QTest::newRow("withdrawn") << "withdrawn" << "is not released";
  QTest::newRow("typed operator name") << "operator" << "--operator";
  QTest::newRow("wrong PIN") << "pin" << "log-in refused";
  // The instrument may hold anything another connection or program left.
  QTest::newRow("--no-load") << "no-load" << "--no-load: op (operator) runs only a released procedure loaded by this run";
  QTest::newRow("from standard input") << "stdin" << "-: standard input is no released file; op (operator) runs only";
}

void TestReleases::operatorLoadsOnlyTheReleasedProcedure() {
  QFETCH(QString, change);
  QFETCH(QString, refusal);
  Station s;
  QCOMPARE(s.Procedure({"release", s.ProcedurePath(), "--user", "eng", "--version", "B", "--reason", "ECN-12",
                        "--loops", "3"}),
           kExitPass);
  StepTable grid = s.table;
  int loops = 3;
  bool single = false;
  QString operatorName;
  if (change == "grid") grid.SetCell(2, kTestValue, "1.234");
  if (change == "file") {
    StepTable edited = s.table;
    edited.SetCell(1, kTimer, "9.9");
    s.Save(edited);
  }
  if (change == "resaved") s.Save(s.table, QDateTime(QDate(2026, 2, 2), QTime(9, 0)));
  if (change == "loops") loops = 4;
  if (change == "mode") single = true;
  if (change == "withdrawn")
    QCOMPARE(s.Procedure({"withdraw", s.ProcedurePath(), "--user", "qa", "--reason", "limits wrong"}), kExitPass);
  if (change == "operator") operatorName = "Someone Else";
  if (change == "no-load") s.noLoad = true;
  if (change == "stdin") s.fileGiven = "-";
  // Goes around Access, which would put the right PIN back. The wrong one has to come from a
  // callback set on the context itself.
  if (change == "pin") {
    s.err.clear();
    CliOptions options;
    options.command = Command::Run;
    options.file = s.ProcedurePath();
    options.userId = " op";  // the blank is no part of the id the trail names
    options.loops = 3;
    AdminContext context = s.Context();
    context.readPin = [](int, const QString&) -> std::optional<QString> { return QString("0000"); };
    QCOMPARE(CheckStationAccess(options, grid, context), kExitRefused);
    QVERIFY2(s.err.join('\n').contains(refusal), qPrintable(s.err.join('\n')));
    StoreStatus status;
    auto store = SqliteResultStore::Open(s.dir.filePath("qvt-results.sqlite"), &status);
    QVERIFY(store);
    const std::vector<AuditEntry> entries = store->AuditEntries({}, &status);
    QVERIFY(!entries.empty());
    // The refused log-in is on record too, and under the bare id without the typed blank.
    QCOMPARE(entries.back().userId + ' ' + entries.back().event, QString("op log-in failed"));
    return;
  }
  // By now the change has been made to the file, the trail, the grid or the options, so all the
  // cases share this one call.
  const int code = s.Access(Command::Run, "op", grid, loops, single, operatorName);
  if (refusal.isEmpty()) {
    QCOMPARE(code, kExitPass);
    QCOMPARE(s.lastOperator, QString("Olga Operator (op)"));
    QCOMPARE(s.lastRelease.releasedBy, QString("eng"));
    // Loading alone takes the release's loops and mode.
    QCOMPARE(s.Access(Command::Load, "op", grid, 1, true), kExitPass);
    return;
  }
  // The cases do not all have to end with the same exit code, so only a pass is ruled out and the
  // message tells them apart.
  QVERIFY(code != kExitPass);
  QVERIFY2(s.err.join('\n').contains(refusal), qPrintable(s.err.join('\n')));
  // An engineer may load what the grid holds, released or not.
  if (change != "operator") QCOMPARE(s.Access(Command::Run, "eng", grid, loops, single), kExitPass);
  // ... but a run of what this run did not load is under no release.
  if (change == "no-load") QVERIFY(s.lastRelease.releasedBy.isEmpty());
}

void TestReleases::onlyThisStationsVerifiedChainReleases_data() {
  QTest::addColumn<QString>("trail");
  QTest::addColumn<QString>("refusal");  // empty: may load
  QTest::newRow("forged release, made-up station") << "forged elsewhere" << "The audit trail does not verify";
  QTest::newRow("forged release in this chain") << "forged here" << "The audit trail does not verify";
  QTest::newRow("released at another station") << "other station" << "released at station line-2, not at this";
  // The release lies in the part of the chain before the bad row, which still verifies, so it goes
  // on counting.
  QTest::newRow("chain broken after the release") << "broken after" << "";
  // The withdrawal lies behind the bad row. Reading only the verified part would show the file as
  // still released, so the check has to refuse instead.
  QTest::newRow("withdrawn after the break") << "withdrawn after break" << "The audit trail does not verify";
}

void TestReleases::onlyThisStationsVerifiedChainReleases() {
  QFETCH(QString, trail);
  QFETCH(QString, refusal);
  Station s;
  const QStringList release{"release", s.ProcedurePath(), "--user", "eng", "--version", "B", "--reason", "ECN-12",
                            "--loops", "3"};
  // Refused because nothing is released yet, but the log-in is recorded. That gives line-3 a real
  // entry, after which a forged row can take the next number.
  QCOMPARE(s.Access(Command::Run, "op", s.table), kExitRefused);  // opens the store and the chain
  if (trail == "forged elsewhere") s.Forge("line-9", 1, "procedure released");
  if (trail == "forged here") s.Forge("line-3", s.LastSeq() + 1, "procedure released");
  if (trail == "other station") {
    // Only the name changes: the store, policy and file stay the same, so the release lands in the
    // same database under another station's chain.
    s.station = "line-2";
    QCOMPARE(s.Procedure(release), kExitPass);
    s.station = "line-3";
  }
  if (trail == "broken after" || trail == "withdrawn after break") {
    QCOMPARE(s.Procedure(release), kExitPass);
    // An innocent event is enough: its hashes do not fit the entry before it, so the chain stops
    // verifying at this row.
    s.Forge("line-3", s.LastSeq() + 1, "log-in");
  }
  if (trail == "withdrawn after break")
    QCOMPARE(s.Procedure({"withdraw", s.ProcedurePath(), "--user", "qa", "--reason", "limits wrong"}), kExitPass);

  const int code = s.Access(Command::Run, "op", s.table);
  if (refusal.isEmpty()) {
    QCOMPARE(code, kExitPass);
    return;
  }
  QCOMPARE(code, kExitRefused);
  QVERIFY2(s.err.join('\n').contains(refusal), qPrintable(s.err.join('\n')));
  // The status command has to agree with the access check, also for a release that belongs to
  // another station.
  QCOMPARE(s.Procedure({"status", s.ProcedurePath()}), kExitRefused);
}

void TestReleases::releasedLoopsAndModeApplyUnlessGiven() {
  Station s;
  QCOMPARE(s.Procedure({"release", s.ProcedurePath(), "--user", "eng", "--version", "B", "--reason", "ECN-12",
                        "--loops", "3", "--mode", "single"}),
           kExitPass);
  // With neither value given, the release supplies both: 3 loops instead of the default 1, and
  // Single instead of Sequence.
  QCOMPARE(s.Access(Command::Run, "op", s.table, std::nullopt, std::nullopt), kExitPass);
  QCOMPARE(s.lastLoops, 3);
  QVERIFY(s.lastSingle);
  // The run goes on record under the release, the same rule as the window's.
  QCOMPARE(s.lastRelease.releasedBy, QString("eng"));
  QVERIFY(s.lastRelease.releasedUtc.isValid());
  // An engineer's run of the released file: under the release with its
  // loops and mode, under none with others.
  QCOMPARE(s.Access(Command::Run, "eng", s.table, 3, true), kExitPass);
  QCOMPARE(s.lastRelease.releasedBy, QString("eng"));
  // The engineer is not refused for 4 loops, but the release covers 3, so the run must not be
  // recorded under it.
  QCOMPARE(s.Access(Command::Run, "eng", s.table, 4, true), kExitPass);
  QVERIFY(s.lastRelease.releasedBy.isEmpty());
  // Loops and mode are judged one by one: the given 3 agrees with the release, and the missing
  // mode is filled in from it.
  QCOMPARE(s.Access(Command::Run, "op", s.table, 3, std::nullopt), kExitPass);
  QVERIFY(s.lastSingle);
  // Given and different: refused, not quietly changed.
  QCOMPARE(s.Access(Command::Run, "op", s.table, std::nullopt, false), kExitRefused);
  QVERIFY2(s.err.join('\n').contains("runs 3 loops in Single mode"), qPrintable(s.err.join('\n')));
  // One differing value is enough to refuse, even when the other was left to the release.
  QCOMPARE(s.Access(Command::Run, "op", s.table, 2, std::nullopt), kExitRefused);
}

void TestReleases::withoutNamedUsersNothingIsAsked() {
  Station s;
  // Without a policy file the station has no named users, and the typed operator name is kept as
  // it is.
  QVERIFY(QFile::remove(s.PolicyPath()));
  CliOptions options;
  options.command = Command::Run;
  options.file = s.ProcedurePath();
  options.operatorName = "typed";
  AdminContext context = s.Context();
  context.readPin = [](int, const QString&) -> std::optional<QString> {
    // Ends the test program if the check ever asks for a PIN; the return below only satisfies the
    // callback's type.
    qFatal("no PIN is asked without named users");
    return std::nullopt;
  };
  QCOMPARE(CheckStationAccess(options, s.table, context), kExitPass);
  QCOMPARE(options.operatorName, QString("typed"));
  // No log-in means nothing to record, so the check must not even create the store.
  QVERIFY(!QFile::exists(s.dir.filePath("qvt-results.sqlite")));
  // A policy that cannot be read keeps the station shut.
  QFile broken(s.PolicyPath());
  QVERIFY(broken.open(QIODevice::WriteOnly));
  broken.write("users = sometimes\n");
  broken.close();
  // The options and the context are the same as in the passing call above, so only the unreadable
  // file can cause the refusal. A missing policy opens the station, a broken one does not.
  QCOMPARE(CheckStationAccess(options, s.table, context), kExitRefused);
  QVERIFY(s.err.join('\n').contains("line 1"));
}

void TestReleases::theCalibrationBlockRefusesAnOverdueInstrument_data() {
  QTest::addColumn<bool>("block");
  QTest::addColumn<int>("dueInDays");  // 9999: no due date kept
  QTest::addColumn<int>("code");
  QTest::newRow("blocked, overdue") << true << -1 << int(kExitCalibration);
  // The due date itself still counts as valid: due on 2026-03-01 passes that day and is overdue
  // from the next.
  QTest::newRow("blocked, due today") << true << 0 << int(kExitPass);
  QTest::newRow("blocked, none kept") << true << 9999 << int(kExitCalibration);
  QTest::newRow("not blocked, overdue") << false << -1 << int(kExitPass);
  QTest::newRow("not blocked, none kept") << false << 9999 << int(kExitPass);
}

void TestReleases::theCalibrationBlockRefusesAnOverdueInstrument() {
  QFETCH(bool, block);
  QFETCH(int, dueInDays);
  QFETCH(int, code);
  Station s;
  // Starts from the station's own policy and changes one setting, so the named users stay in
  // force.
  StationPolicy policy = ReadPolicyFile(s.PolicyPath()).policy;
  policy.calibrationBlock = block;
  QString error;
  QVERIFY(WritePolicyFile(s.PolicyPath(), policy, &error));
  // The day is passed in as a value, so the rows give the same result whenever the test runs. It
  // is the day the station's clock starts on.
  const QDate today(2026, 3, 1);
  // 9999 becomes an invalid date, which stands for no due date; -1 gives 2026-02-28, the date
  // named in the message below.
  const QDate due = dueInDays == 9999 ? QDate() : today.addDays(dueInDays);
  // No command has run before this in the test, so the captured errors hold only this check's
  // output, and comparing the whole list also proves there is just one message.
  QCOMPARE(CheckCalibrationBlock("GE1234567", due, today, s.Context()), code);
  if (code == kExitCalibration && due.isValid())
    QCOMPARE(s.err, QStringList{"Calibration of instrument GE1234567 was due on 2026-02-28: it is overdue. "
                                "The station policy does not start a test with it (calibration block)."});
  else if (code == kExitCalibration)
    QCOMPARE(s.err, QStringList{"No calibration of instrument GE1234567 is on record. The station policy does not "
                                "start a test without one (calibration block): an engineer enters its certificate "
                                "and due date in Station Settings."});
  else
    QVERIFY(s.err.isEmpty());
}

QTEST_GUILESS_MAIN(TestReleases)
#include "TestReleases.moc"
