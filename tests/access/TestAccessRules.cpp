// The rules of named users: which role may do what, the hand-edited policy
// file, log-in and lock-out.

#include "access/AuditEvents.h"
#include "access/AuditTrail.h"
#include "access/LogIn.h"
#include "access/StationPolicy.h"
#include "access/StationPolicyFile.h"
#include "station/PasswordHash.h"
#include "store/SqliteResultStore.h"

#include <QFile>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <QSettings>
#include <QTemporaryDir>
#include <QDir>
#include <QTest>
#include <QTimeZone>

using namespace qvt;

// Checks the access rules in three layers: the rights a policy object grants, the policy file read
// from or written to disk, and log-in against the users a policy holds. Values enter through
// SetPolicyValue, a hand-written file or a directly filled StationPolicy, and are judged through
// MayDo, the user look-ups and the state and message of a read. The slots share no state, as each
// builds its own policy and, where it needs one, its own temporary folder. The lock-out test goes
// furthest: it couples LogInCheck to an audit trail in SQLite and to a clock it moves by hand,
// because wrong PINs are counted from that trail.
Q_DECLARE_METATYPE(qvt::GuardedAction)

class TestAccessRules : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test pairs slots by name: the one ending in _data runs first and fills the table, then the
  // other runs once per row. Renaming one of a pair without the other breaks the link.
  void rolesMayDo_data();
  void rolesMayDo();
  void policyRightOverridesTheBuiltInRule();
  void handEditedPolicyFile();
  void malformedPolicy_data();
  void malformedPolicy();
  void policyTextReadsBack();
  void unreadablePolicyFile();
  void policyAnOperatorCouldChangeLocks_data();
  void policyAnOperatorCouldChangeLocks();
  void logIn_data();
  void logIn();
  void lockOutHoldsAcrossRestartAndEnds();
};

// One row per guarded action: what each of the four roles may do.
void TestAccessRules::rolesMayDo_data() {
  QTest::addColumn<GuardedAction>("action");
  // One letter per role, at the index that role has in AllRoles(); a dash means refused. "--qa"
  // thus refuses roles 0 and 1 and allows roles 2 and 3.
  QTest::addColumn<QString>("allowed");  // o e q a
  auto row = [](const char* name, GuardedAction action, const char* allowed) {
    QTest::newRow(name) << action << QString::fromLatin1(allowed);
  };
  row("connect", GuardedAction::Connect, "oeqa");
  row("load released", GuardedAction::LoadReleased, "oeqa");
  row("run", GuardedAction::Run, "oeqa");
  row("stop", GuardedAction::Stop, "oeqa");
  row("history", GuardedAction::History, "oeqa");
  row("statistics", GuardedAction::Statistics, "oeqa");
  row("design", GuardedAction::Design, "-eqa");
  row("save", GuardedAction::SaveProcedure, "-eqa");
  row("load unreleased", GuardedAction::LoadUnreleased, "-eqa");
  row("release", GuardedAction::Release, "-eqa");
  row("common utility", GuardedAction::CommonUtility, "-eqa");
  row("withdraw", GuardedAction::Withdraw, "--qa");
  row("reset counters", GuardedAction::ResetCounters, "--qa");
  row("audit trail", GuardedAction::ReadAudit, "--qa");
  row("users", GuardedAction::ManageUsers, "---a");
  row("policy", GuardedAction::StationPolicy, "---a");
}

void TestAccessRules::rolesMayDo() {
  QFETCH(GuardedAction, action);
  QFETCH(QString, allowed);
  // A policy with nothing set has no rights of its own, so MayDo answers from the built-in rules
  // alone.
  const StationPolicy policy;
  const std::vector<Role> roles = AllRoles();
  // The strings have four characters each, and the loop uses one index for both lists. A fifth
  // role must fail here before it reads past the end of a string.
  QCOMPARE(roles.size(), std::size_t(4));
  for (std::size_t i = 0; i < roles.size(); ++i)
    QVERIFY2(policy.MayDo(roles[i], action) == (allowed[int(i)] != u'-'), qPrintable(RoleWord(roles[i])));
  // Every action has a policy word that names it back.
  QCOMPARE(ActionFromWord(ActionWord(action)), std::optional<GuardedAction>(action));
}

void TestAccessRules::policyRightOverridesTheBuiltInRule() {
  StationPolicy policy;
  // SetPolicyValue returns the error text, so an empty string means the value was taken.
  QCOMPARE(SetPolicyValue(policy, "right.reset_counters", "operator, quality"), QString());
  QVERIFY(policy.MayDo(Role::Operator, GuardedAction::ResetCounters));
  // The list replaces the built-in rule and does not add to it: engineers stay out, and the
  // administrator, who has this right by default, loses it.
  QVERIFY(!policy.MayDo(Role::Engineer, GuardedAction::ResetCounters));
  QVERIFY(!policy.MayDo(Role::Administrator, GuardedAction::ResetCounters));
  // The word "default" drops the override, so operator and administrator are both back to their
  // built-in answers below.
  QCOMPARE(SetPolicyValue(policy, "right.reset_counters", "default"), QString());
  QVERIFY(!policy.MayDo(Role::Operator, GuardedAction::ResetCounters));
  QVERIFY(policy.MayDo(Role::Administrator, GuardedAction::ResetCounters));
  // The administration itself is never taken from the administrator.
  QVERIFY(!SetPolicyValue(policy, "right.users", "quality").isEmpty());
  // A refused value must leave the policy as it was, not half changed.
  QVERIFY(policy.MayDo(Role::Administrator, GuardedAction::ManageUsers));
}

// As an administrator may leave it after editing by hand: comments, blank
// lines, odd spacing, upper case words, CR LF line ends.
void TestAccessRules::handEditedPolicyFile() {
  QTemporaryDir dir;
  const QString path = dir.filePath("station.policy");
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  const QString hash = HashPassword("2468");
  // Keys ahead of the first [user ...] header belong to the station, later ones to the user named
  // last. The line ends change from CR LF to LF at the second user, so one file mixes both. Each
  // %1 is filled with the same hash, which gives both users the PIN 2468.
  file.write(QStringLiteral("# line A\r\n"
                            "users=ON\r\n"
                            "   idle_minutes   =   5\r\n"
                            "\r\n"
                            "right.history = engineer,quality , admin\r\n"
                            "[user 1042]\r\n"
                            "  name = Ann Smith\r\n"
                            "role = Quality\r\n"
                            "pin = %1\r\n"
                            "badge = 0047-11\r\n"
                            "[user op.7]\n"
                            "name = Bo\n"
                            "role = operator\n"
                            "pin = %1\n"
                            "enabled = no\n")
                 .arg(hash)
                 .toUtf8());
  // Closing writes out what is still buffered; ReadPolicyFile opens the path by itself and would
  // otherwise see a short file.
  file.close();
  const PolicyFileRead read = ReadPolicyFile(path);
  QCOMPARE(read.state, PolicyFileState::Read);
  QVERIFY(read.policy.LockOn());
  QCOMPARE(read.policy.idleMinutes, 5);
  // Operators may see the history by default, so this refusal shows that the right.history line
  // was read in spite of its uneven blanks.
  QVERIFY(!read.policy.MayDo(Role::Operator, GuardedAction::History));
  QCOMPARE(read.policy.users.size(), std::size_t(2));
  const StationUser* ann = read.policy.FindByBadge("0047-11");
  // FindByBadge gives a pointer, and a failed QVERIFY leaves the test here, before the lines below
  // use it.
  QVERIFY(ann);
  QCOMPARE(ann->id, QString("1042"));
  QCOMPARE(ann->name, QString("Ann Smith"));
  QCOMPARE(ann->role, Role::Quality);
  QVERIFY(PasswordMatches("2468", ann->pinHash));
  // A disabled user stays in the list, and is one of the two counted above; only the flag changes.
  QVERIFY(!read.policy.FindUser("op.7")->enabled);
  // No file: no named users, the program as always.
  const PolicyFileRead missing = ReadPolicyFile(dir.filePath("none.policy"));
  // A missing file has a state of its own, apart from Malformed and Unreadable, because it alone
  // means a station that works without named users.
  QCOMPARE(missing.state, PolicyFileState::Missing);
  QVERIFY(!missing.policy.LockOn());
}

void TestAccessRules::malformedPolicy_data() {
  QTest::addColumn<QString>("text");
  // The line the message must name, counted from 1. A 0 marks faults that belong to a whole user
  // or to two users, for which no line number is checked.
  QTest::addColumn<int>("line");
  QTest::addColumn<QString>("reason");
  QTest::newRow("unknown key") << "users = on\nidle = 5\n" << 2 << "unknown key";
  QTest::newRow("switch word") << "users = maybe\n" << 1 << "on or off";
  QTest::newRow("idle range") << "idle_minutes = -1\n" << 1 << "minutes";
  QTest::newRow("no equals") << "users on\n" << 1 << "key = value";
  QTest::newRow("bad section") << "[group x]\n" << 1 << "[user ID]";
  QTest::newRow("bad id") << "[user a b]\n" << 1 << "letters, digits";
  QTest::newRow("unknown role") << "[user a]\nname = A\nrole = boss\n" << 3 << "unknown role";
  QTest::newRow("twice") << "[user a]\nname = A\npin = x\n[user a]\n" << 4 << "twice";
  // That a field is missing shows only once the user's section has ended, so there is no single
  // line to blame.
  QTest::newRow("no pin") << "[user a]\nname = A\n" << 0 << "needs a name and a pin";
  QTest::newRow("same badge") << "[user a]\nname=A\npin=x\nbadge=1\n[user b]\nname=B\npin=x\nbadge=1\n" << 0
                              << "same badge";
  // Log-in takes an id before a badge: b's badge would log in as a.
  QTest::newRow("badge is another's id") << "[user a]\nname=A\npin=x\n[user b]\nname=B\npin=x\nbadge=a\n" << 0
                                         << "the badge of user \"b\" is the id of user \"a\"";
  QTest::newRow("bad store") << "store = ftp://x\n" << 1 << "store address";
  // Rights nothing checks are refused, not trusted.
  QTest::newRow("right to stop") << "users = on\nright.stop = admin\n" << 2 << "may always stop a test";
  QTest::newRow("right to save") << "right.save = admin\n" << 1 << "set right.design";
  // The second line of a key would win unseen.
  QTest::newRow("key twice") << "users = on\nstore = sqlite:/tmp/x\nusers = off\n" << 3 << "\"users\" is set twice";
  QTest::newRow("user field twice") << "[user a]\nname = A\npin = x\nrole = operator\nrole = admin\n" << 5
                                    << "\"role\" is set twice";
  // A hex escape in C++ takes every hex digit that follows, so \x01B is the one character 0x1B,
  // and the name ends right after it.
  QTest::newRow("control character") << "[user a]\nname = A\x01B\npin = x\n" << 2 << "no control characters";
}

void TestAccessRules::malformedPolicy() {
  QFETCH(QString, text);
  QFETCH(int, line);
  QFETCH(QString, reason);
  QTemporaryDir dir;
  const QString path = dir.filePath("station.policy");
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(text.toUtf8());
  file.close();
  const PolicyFileRead read = ReadPolicyFile(path);
  QCOMPARE(read.state, PolicyFileState::Malformed);
  QVERIFY2(read.message.contains(reason), qPrintable(read.message));
  // The message shows the path in the platform's own notation, so the expected path is converted
  // the same way.
  QVERIFY(read.message.contains(QDir::toNativeSeparators(path)));
  if (line > 0) QVERIFY2(read.message.contains(QStringLiteral("line %1:").arg(line)), qPrintable(read.message));
}

// Writes a policy as text, parses it and writes it again. Equal texts show that nothing PolicyText
// puts out is lost or changed by ParsePolicy.
void TestAccessRules::policyTextReadsBack() {
  StationPolicy policy;
  QCOMPARE(SetPolicyValue(policy, "users", "on"), QString());
  // Zero is a valid number of idle minutes, whereas -1 is refused in the malformed rows.
  QCOMPARE(SetPolicyValue(policy, "idle_minutes", "0"), QString());
  QCOMPARE(SetPolicyValue(policy, "calibration_block", "yes"), QString());
  QCOMPARE(SetPolicyValue(policy, "store", "postgresql://st1@db.example:5432/qvt"), QString());
  QCOMPARE(SetPolicyValue(policy, "right.design", "admin"), QString());
  // The equals sign inside the name is deliberate: only the first one on a line may part key from
  // value, or the name would come back cut short.
  policy.users.push_back({"e1", "Eve = Engineer", Role::Engineer, HashPassword("9999", 100000), "B1", false});
  const PolicyParse parsed = ParsePolicy(PolicyText(policy));
  // The parsed policy is optional, so it is checked before the lines below dereference it.
  QVERIFY2(parsed.policy, qPrintable(parsed.error));
  QCOMPARE(PolicyText(*parsed.policy), PolicyText(policy));
  QCOMPARE(parsed.policy->FindUser("e1")->name, QString("Eve = Engineer"));
}

void TestAccessRules::unreadablePolicyFile() {
  QTemporaryDir dir;
  // A folder with the file's name exists but cannot be read as a file. It must not count as
  // Missing, which would mean a station without named users.
  QVERIFY(QDir(dir.path()).mkdir("station.policy"));
  const PolicyFileRead read = ReadPolicyFile(dir.filePath("station.policy"));
  QCOMPARE(read.state, PolicyFileState::Unreadable);
  QVERIFY(read.message.contains("not a file"));
}

void TestAccessRules::policyAnOperatorCouldChangeLocks_data() {
  // Two words steer the test: the first picks the file or its folder, the last the change made to
  // it. "folder 777" gives the folder mode 0777. The single word "link" swaps the file for a
  // symbolic link.
  QTest::addColumn<QString>("fault");
  QTest::addColumn<QString>("said");
  QTest::newRow("file writable by all") << "file 666" << "it can be written by group or others";
  // Mode 664 lets the group write but not others, so either of the two write bits alone must be
  // enough to refuse the policy.
  QTest::newRow("file writable by its group") << "file 664" << "it can be written by group or others";
  QTest::newRow("folder writable by all") << "folder 777" << "its folder can be written by group or others";
  QTest::newRow("file of another owner") << "file owner" << "it is owned by user id 65534, not root";
  QTest::newRow("folder of another owner") << "folder owner" << "its folder is owned by user id 65534, not root";
  // The link itself is root's; where it points may be anybody's.
  QTest::newRow("file a link") << "link" << "it is a symbolic link";
}

void TestAccessRules::policyAnOperatorCouldChangeLocks() {
#ifdef Q_OS_WIN
  QSKIP("Windows keeps the policy by its access list");
#else
  QFETCH(QString, fault);
  QFETCH(QString, said);
  // Root is needed twice: to give a file to another owner with chown, and to have the unchanged
  // policy below owned by root in the first place.
  if (geteuid() != 0) QSKIP("a policy the station trusts is root's: run as root");
  QTemporaryDir dir;
  const QString folder = dir.filePath("qvt-4000");
  QVERIFY(QDir().mkpath(folder));
  const QString path = folder + "/station.policy";
  StationPolicy policy;
  QCOMPARE(SetPolicyValue(policy, "users", "on"), QString());
  policy.users.push_back({"1042", "Ann", Role::Operator, HashPassword("246810", 100000), {}, true});
  QString error;
  QVERIFY2(WritePolicyFile(path, policy, &error), qPrintable(error));
  // Others may now list and enter the folder but not write to it, which is no fault. The read that
  // follows proves this state is accepted, so the later refusal can come only from the one change
  // made after it.
  QVERIFY(QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::ReadOther | QFileDevice::ExeOther));
  QCOMPARE(ReadPolicyFile(path).state, PolicyFileState::Read);  // as the commands write it
  // chmod and chown take the file name as bytes in the system's encoding. The "link" row also gets
  // the file's path here but does not use it.
  const QByteArray native = QFile::encodeName(fault.startsWith("folder") ? folder : path);
  if (fault.endsWith("666")) QCOMPARE(::chmod(native.constData(), 0666), 0);
  if (fault.endsWith("664")) QCOMPARE(::chmod(native.constData(), 0664), 0);
  if (fault.endsWith("777")) QCOMPARE(::chmod(native.constData(), 0777), 0);
  if (fault.endsWith("owner")) QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
  // The moved file keeps its owner and mode, so the link is the only thing left to object to.
  if (fault == "link") {
    const QString elsewhere = dir.filePath("operator.policy");
    QVERIFY(QFile::rename(path, elsewhere));
    QVERIFY(QFile::link(elsewhere, path));
  }
  const PolicyFileRead read = ReadPolicyFile(path);
  QCOMPARE(read.state, PolicyFileState::Unreadable);
  QVERIFY(!read.policy.LockOn() && read.policy.users.empty());  // nothing of the file is taken
  QVERIFY2(read.message.startsWith("The station policy " + path + " is not trusted: " + said), qPrintable(read.message));
  // The advice gives a command for the folder in each row, also where the fault lies in the file.
  QVERIFY2(read.message.contains("sudo chown root:root " + folder), qPrintable(read.message));
#endif
}

namespace {
// One enabled operator and one disabled engineer, each with a badge and a known PIN, so a refusal
// of the second cannot be put down to a wrong PIN.
StationPolicy TwoUsers() {
  StationPolicy policy;
  policy.usersOn = true;
  policy.users.push_back({"1042", "Ann Smith", Role::Operator, HashPassword("2468", 100000), "B-77", true});
  policy.users.push_back({"9", "Old Hand", Role::Engineer, HashPassword("1111", 100000), "B-9", false});
  return policy;
}
}  // namespace

void TestAccessRules::logIn_data() {
  QTest::addColumn<QString>("who");
  QTest::addColumn<QString>("pin");
  QTest::addColumn<bool>("loggedIn");
  QTest::addColumn<QString>("userId");  // as the trail names the try
  QTest::newRow("id and PIN") << "1042" << "2468" << true << "1042";
  QTest::newRow("badge and PIN") << "B-77" << "2468" << true << "1042";
  QTest::newRow("wrong PIN") << "1042" << "2469" << false << "1042";
  // The blanks are cut before the look-up, so a wrong PIN typed this way still counts against user
  // 1042.
  QTest::newRow("blanks around the id") << " 1042 " << "2469" << false << "1042";
  QTest::newRow("blanks around the badge") << "B-77\t" << "2468" << true << "1042";
  // A badge alone never logs in, but it does tell whose try it was.
  QTest::newRow("badge without PIN") << "B-77" << "" << false << "1042";
  QTest::newRow("disabled user") << "9" << "1111" << false << "9";
  // By badge a disabled user is not named in the result, while the id in the row above is.
  QTest::newRow("disabled user's badge") << "B-9" << "1111" << false << "";
  // The PIN stands in the field for the id here. The result must not repeat unknown input, since
  // callers write its user id to the trail.
  QTest::newRow("unknown, kept out of the trail") << "2468" << "2468" << false << "";
}

void TestAccessRules::logIn() {
  QFETCH(QString, who);
  QFETCH(QString, pin);
  QFETCH(bool, loggedIn);
  QFETCH(QString, userId);
  const StationPolicy policy = TwoUsers();
  // The empty second argument supplies no log-in history, so each row starts with no wrong PINs
  // behind it.
  LogInCheck check(policy, {}, [] { return QDateTime::currentDateTimeUtc(); });
  const LogInResult result = check.Try(who, pin);
  // Only success or failure is compared, so Wrong and LockedOut look alike here; the lock-out test
  // tells them apart.
  QCOMPARE(result.outcome == LogInOutcome::LoggedIn, loggedIn);
  QCOMPARE(result.userId, userId);
  if (loggedIn) QCOMPARE(result.user.name, QString("Ann Smith"));
}

// The count of wrong PINs comes from the station's audit trail, as the
// window and qvt-run write it after each try: a restart (a new check on the
// same trail) goes on counting, nothing outside the trail resets it, and a
// trail that cannot be read still counts what this check decided.
void TestAccessRules::lockOutHoldsAcrossRestartAndEnds() {
  QTemporaryDir dir;
  auto store = SqliteResultStore::Open(dir.filePath("qvt-results.sqlite"), nullptr);
  QVERIFY(store);
  const StationPolicy policy = TwoUsers();
  QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc());
  // The clock captures now by reference: moving the variable moves time for the trail and for each
  // check at once.
  auto clock = [&now] { return now; };
  AuditTrail trail(*store, "line-3", clock);
  bool readable = true;
  // The store is asked for through a function, so setting readable to false later cuts off the
  // trail for checks made from then on.
  const LogInHistory fromTrail = TrailLogInHistory([&] { return readable ? store.get() : nullptr; }, "line-3");
  // What the callers write after a try.
  auto tryAndRecord = [&](LogInCheck& check, const QString& who, const QString& pin) {
    const LogInResult result = check.Try(who, pin);
    if (result.outcome == LogInOutcome::LoggedIn) trail.Record(result.userId, audit::kLogIn, "qvt-4000");
    // The try that starts the lock returns LockedOut, yet it was a wrong PIN too. It is written
    // twice, as a failure and then as the lock-out, so the trail holds the full count.
    if (result.outcome == LogInOutcome::Wrong || result.lockStarted)
      trail.Record(result.userId, audit::kLogInFailed, "qvt-4000");
    if (result.lockStarted) trail.Record(result.userId, audit::kLockedOut, "qvt-4000");
    // A small step after each try keeps the entries of different tries from sharing one time.
    now = now.addMSecs(10);
    return result;
  };
  {
    LogInCheck check(policy, fromTrail, clock);
    // Counting from 1 makes one try fewer than the limit, so all of these are still Wrong and the
    // next one locks.
    for (int i = 1; i < kMaxWrongPins; ++i) QCOMPARE(tryAndRecord(check, "1042", "0000").outcome, LogInOutcome::Wrong);
  }
  // A restart: the count goes on, also by badge.
  LogInCheck check(policy, fromTrail, clock);
  // The new check has seen no try itself: it reaches the limit only by adding this one to those in
  // the trail. The badge leads to the same user, so changing the way in does not start a new
  // count.
  const LogInResult fifth = tryAndRecord(check, "B-77", "0000");
  QCOMPARE(fifth.outcome, LogInOutcome::LockedOut);
  QVERIFY(fifth.lockStarted);
  // Locked, after a restart too: even the right PIN is refused, unchecked.
  now = now.addSecs(kPinLockoutSeconds - 1);
  LogInCheck restarted(policy, fromTrail, clock);
  const LogInResult during = restarted.Try("1042", "2468");
  QCOMPARE(during.outcome, LogInOutcome::LockedOut);
  QVERIFY(!during.lockStarted);
  // The lock began 10 ms before the clock was moved on by all but one second of the wait. That
  // leaves 990 ms, which is reported as 1, rounded up, so 0 is not shown while the lock holds.
  QCOMPARE(during.secondsLeft, 1);
  now = now.addSecs(1);
  QCOMPARE(tryAndRecord(restarted, "1042", "2468").outcome, LogInOutcome::LoggedIn);
  // A clock set back an hour does not make the wait an hour long.
  for (int i = 0; i < kMaxWrongPins; ++i) tryAndRecord(restarted, "1042", "0000");
  // The lock now lies an hour in the future. Plain subtraction would give 3600 seconds plus the
  // wait; the answer is capped at kPinLockoutSeconds.
  now = now.addSecs(-3600);
  QCOMPARE(LogInCheck(policy, fromTrail, clock).LockoutSecondsLeft("1042"), kPinLockoutSeconds);
  now = now.addSecs(3600 + kPinLockoutSeconds);
  QCOMPARE(LogInCheck(policy, fromTrail, clock).LockoutSecondsLeft("1042"), 0);

  // The trail cannot be read (nor written): the check's own count holds.
  readable = false;
  LogInCheck blind(policy, fromTrail, clock);
  // Try is called directly, without writing to the trail, so only the check's own memory can bring
  // the count to the limit.
  for (int i = 1; i < kMaxWrongPins; ++i) QCOMPARE(blind.Try("1042", "0000").outcome, LogInOutcome::Wrong);
  QVERIFY(blind.Try("1042", "0000").lockStarted);
  QCOMPARE(blind.LockoutSecondsLeft("1042"), kPinLockoutSeconds);
  // The lock belongs to one user; an id that has had no tries has no wait.
  QCOMPARE(blind.LockoutSecondsLeft("e1"), 0);
}

QTEST_GUILESS_MAIN(TestAccessRules)
#include "TestAccessRules.moc"
