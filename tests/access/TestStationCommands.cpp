// qvt-run's station and audit commands on real SQLite stores and policy
// files: what they write, what they refuse, and the audit chain found
// broken by --verify.

#include "access/StationPolicyFile.h"
#include "cli/AdminCommands.h"
#include "cli/ExitCodes.h"
#include "cli/UserLogIn.h"
#include "station/PasswordHash.h"
#include "store/SqliteResultStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <unistd.h>
#ifdef Q_OS_WIN
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#else
#include <pwd.h>
#endif

using namespace qvt;
using namespace qvt::cli;

namespace {

#ifdef Q_OS_WIN
// The file's DACL as the system reads it back, in SDDL.
QString DaclOf(const QString& path) {
  // The W function takes a wide string, and `native` stays alive until the call returns because
  // `c_str()` only borrows its buffer.
  const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
  // The system allocates the descriptor, so it has to go back through `LocalFree` once its text
  // has been taken. The owner, group and list pointers are passed as null because the whole
  // descriptor is turned into text at once.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(native.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                            nullptr, &descriptor) != ERROR_SUCCESS)
    return QStringLiteral("(unreadable)");
  // The two failure texts are in parentheses, so neither can pass for SDDL: a real answer begins
  // with `D:`, and a failed read then shows up in the test's message as what it is.
  LPWSTR text = nullptr;
  QString sddl = QStringLiteral("(no text)");
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                           &text, nullptr)) {
    sddl = QString::fromWCharArray(text);
    LocalFree(text);
  }
  LocalFree(descriptor);
  return sddl;
}

// Wine keeps no access list of its own for a file: it answers with one made
// from the file's POSIX modes, whatever was set.
bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }
#endif

// One station in a temporary folder, with the outside world replaced by members: PINs come from a
// queue, printed lines go to lists, and time is a counter. Each test makes its own, so no test
// sees another's files, and the folder goes when the object does.
struct Station {
  QTemporaryDir dir;
  QStringList out;
  QStringList err;
  QStringList pins;  // answered in turn
  // Every reading moves the clock 1001 ms before answering, so the first is 08:00:01.001 and the
  // third 08:00:03.003. The times expected in `verifyFindsTheBrokenEntry_data` count one reading
  // for each command that writes; changing the start, the step or the number of readings breaks
  // them.
  qint64 clockMs = QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc()).toMSecsSinceEpoch();

  // The temporary folder starts out without `etc/qvt-4000`, so the first command that saves a
  // policy also shows that the missing folders get made.
  QString PolicyPath() const { return dir.filePath("etc/qvt-4000/station.policy"); }
  QString StorePath() const { return dir.filePath("qvt-results.sqlite"); }

  // Runs one command as the program would and returns its exit code. `out` and `err` are emptied
  // first and so hold the last command's lines only, while `pins`, `clockMs` and the files carry
  // over from one call to the next.
  int Run(const QStringList& arguments) {
    out.clear();
    err.clear();
    AdminContext context;
    context.policyPath = PolicyPath();
    context.defaultStoreUrl = "sqlite:" + StorePath();
    context.station = "line-3";
    context.actor = "system:admin1";
    // The assignment yields the value after the addition, so no two entries share a time, and the
    // uneven milliseconds show whether a time was cut to whole seconds.
    context.clock = [this] { return QDateTime::fromMSecsSinceEpoch(clockMs += 1001, QTimeZone::utc()); };
    context.readPin = [this](int, const QString&) -> std::optional<QString> {
      // An empty queue stands for standard input that has no PIN to give. A test that queues too
      // few PINs therefore gets a refusal and does not hang.
      if (pins.isEmpty()) return std::nullopt;
      return pins.takeFirst();
    };
    context.print = [this](const QString& line) { out << line; };
    context.printError = [this](const QString& line) { err << line; };
    return RunAdminCommand(arguments, context);
  }

  // Reads the trail from the default store, even when the policy names another one. A store that
  // does not open gives an empty list just as an empty trail does, so tests compare the size with
  // the count they expect before they index.
  std::vector<AuditEntry> Entries() {
    StoreStatus status;
    auto store = SqliteResultStore::Open(StorePath(), &status);
    if (!store) return {};
    return store->AuditEntries({}, &status);
  }

  // Straight at the file, past the program and its triggers.
  bool Sql(const QStringList& statements) {
    // A failing statement is logged and the rest still run, but the result stays false. An empty
    // list only opens and closes the file and returns true, which the "inserted" case relies on.
    bool ok = true;
    {
      // Both the connection handle and the queries must be destroyed before `removeDatabase`, or
      // Qt warns that the connection is still in use. The inner block ends their lives in time.
      QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "tamper");
      db.setDatabaseName(StorePath());
      ok = db.open();
      for (const QString& statement : statements) {
        QSqlQuery query(db);
        if (!query.exec(statement)) {
          qWarning() << statement << query.lastError().text();
          ok = false;
        }
      }
      db.close();
    }
    QSqlDatabase::removeDatabase("tamper");
    return ok;
  }
};

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in `_data` is no
// test of its own: it fills the table from which the slot of the same name is run once per row.
class TestStationCommands : public QObject {
  Q_OBJECT

 private slots:
  void usersAndPolicyAreWrittenWithTheirAuditEntries();
  void refusedCommands_data();
  void refusedCommands();
  void policyFileNotWritableForThisAccount();
  void auditSinceAsJson();
  void verifyFindsTheBrokenEntry_data();
  void verifyFindsTheBrokenEntry();
  void auditEntriesAreAppendOnly();
  void theActorIsTheRealAccount();
  void thePolicysStoreIsTheOnlyStore();
  void aPolicyThisAccountCannotReadIsSaidSo_data();
  void aPolicyThisAccountCannotReadIsSaidSo();
  void usersOnNeedSomebodyWhoCanLogIn();
  void idsAndBadgesNameOneUserEach_data();
  void idsAndBadgesNameOneUserEach();
  void usersAreEnabledAndChangedWithTheirEntries();
  void aStoreBehindAClosedFolderIsSaidSo();
};

// Takes four commands that change something and follows each into the policy file, the listings
// and the trail. The order matters: `users on` is refused until there is an enabled user, so the
// user is added first.
void TestStationCommands::usersAndPolicyAreWrittenWithTheirAuditEntries() {
  Station s;
  // One PIN is enough, since of the commands below only `user add` takes one from the queue.
  s.pins = {"246824"};
  QCOMPARE(s.Run({"station", "user", "add", "1042", "--name", "Ann Smith", "--role", "operator", "--badge", "B-77"}),
           kExitPass);
  QCOMPARE(s.Run({"station", "policy", "set", "users", "on", "--reason", "go-live"}), kExitPass);
  QCOMPARE(s.Run({"station", "policy", "set", "idle_minutes", "5"}), kExitPass);
  QCOMPARE(s.Run({"station", "user", "disable", "1042", "--reason", "left"}), kExitPass);

  const PolicyFileRead read = ReadPolicyFile(s.PolicyPath());
  QCOMPARE(read.state, PolicyFileState::Read);
  QVERIFY(read.policy.usersOn);
  QCOMPARE(read.policy.idleMinutes, 5);
  // The pointer leads into `read.policy`, so `read` has to outlive it.
  const StationUser* ann = read.policy.FindUser("1042");
  QVERIFY(ann);
  QVERIFY(!ann->enabled);
  QCOMPARE(ann->badge, QString("B-77"));
  // The file holds a hash and not the PIN, so the check goes through `PasswordMatches`, as a
  // comparison with the plain text could not succeed.
  QVERIFY(PasswordMatches("246824", ann->pinHash));
  // Readable by every account, written by its owner only (POSIX modes; on
  // Windows a protected DACL: administrators and the system change it, the
  // users read it), after every one of the four saves.
#ifdef Q_OS_WIN
  if (!UnderWine())
    QCOMPARE(DaclOf(s.PolicyPath()), QStringLiteral("D:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;FR;;;BU)"));
  else
    QVERIFY(DaclOf(s.PolicyPath()).startsWith(QStringLiteral("D:")));  // set without an error, read back
  QVERIFY(SystemPolicyPath().endsWith(QStringLiteral("/QVT-4000/station.policy")));
  // Both sides are brought to backslashes before they are compared, since the path is built with
  // forward slashes and the variable normally is not. The added backslash makes the match end at a
  // whole folder name, so a sibling such as `ProgramData2` would not pass.
  QVERIFY(QDir::toNativeSeparators(SystemPolicyPath())
              .startsWith(QDir::toNativeSeparators(qEnvironmentVariable("ProgramData")) + u'\\'));
#else
  // The mask keeps just the two write bits that must be absent. With mode 0644 the result is 0,
  // while 0664 would leave the group's bit and fail.
  QCOMPARE(QFile::permissions(s.PolicyPath()) & (QFileDevice::WriteGroup | QFileDevice::WriteOther),
           QFileDevice::Permissions());
#endif

  QCOMPARE(s.Run({"station", "user", "list"}), kExitPass);
  // The listing says that there is a badge but not which: the fourth column is the word `badge`,
  // not `B-77`. Comparing the whole list also proves that nothing else was printed.
  QCOMPARE(s.out, QStringList{"1042\tAnn Smith\toperator\tbadge\tdisabled"});
  QCOMPARE(s.Run({"station", "policy", "show"}), kExitPass);
  QVERIFY(s.out.contains("users = on"));
  QVERIFY(s.out.contains("idle_minutes = 5"));

  const std::vector<AuditEntry> entries = s.Entries();
  // Four changes, four entries: `user list` and `policy show` have run by now and must not have
  // added any.
  QCOMPARE(entries.size(), std::size_t(4));
  QCOMPARE(entries[0].event, QString("user added"));
  QCOMPARE(entries[0].object, QString("1042"));
  QCOMPARE(entries[0].userId, QString("system:admin1"));
  QCOMPARE(entries[0].newValue, QString("name=Ann Smith; role=operator; badge=set; enabled=yes"));
  QCOMPARE(entries[1].event, QString("policy changed"));
  QCOMPARE(entries[1].oldValue, QString("off"));
  QCOMPARE(entries[1].newValue, QString("on"));
  QCOMPARE(entries[1].reason, QString("go-live"));
  // No command had set `idle_minutes` before, so the old value in the trail is the default that
  // was in force, 15.
  QCOMPARE(entries[2].oldValue, QString("15"));
  QCOMPARE(entries[3].event, QString("user disabled"));
  QCOMPARE(entries[3].reason, QString("left"));
  // Neither the PIN nor its hash goes into the trail.
  for (const AuditEntry& e : entries) {
    QVERIFY(!e.newValue.contains("246824") && !e.newValue.contains("pbkdf2"));
    QCOMPARE(e.station, QString("line-3"));
  }
  QCOMPARE(s.Run({"audit", "--verify"}), kExitPass);
  QCOMPARE(s.out, QStringList{"audit trail verified: 4 entries"});
}

// Two kinds of failure are told apart. `kExitUsage` is for arguments that are wrong on any
// station, such as an unknown role or key; `kExitRefused` is for well-formed commands that this
// station or the given PIN does not allow. `message` is a part of the error text, not all of it.
void TestStationCommands::refusedCommands_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QStringList>("pins");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("message");
  QTest::newRow("unknown role") << QStringList{"station", "user", "add", "7", "--name", "X", "--role", "boss"}
                                << QStringList{"123456"} << kExitUsage << "--role";
  QTest::newRow("no name") << QStringList{"station", "user", "add", "7", "--role", "operator"} << QStringList{"123456"}
                           << kExitUsage << "--name";
  QTest::newRow("bad id") << QStringList{"station", "user", "add", "a/b", "--name", "X", "--role", "operator"}
                          << QStringList{"123456"} << kExitUsage << "letters, digits";
  // Five digits, one below the minimum of six. The arguments are in order, so the PIN alone causes
  // the refusal.
  QTest::newRow("short PIN") << QStringList{"station", "user", "add", "7", "--name", "X", "--role", "operator"}
                             << QStringList{"12345"} << kExitRefused << "at least 6";
  QTest::newRow("no PIN") << QStringList{"station", "user", "add", "7", "--name", "X", "--role", "operator"}
                          << QStringList{} << kExitRefused << "standard input";
  // User 1 is the one that the test body adds before every row, which is also why `disable 8` in
  // the next row finds nobody.
  QTest::newRow("existing user") << QStringList{"station", "user", "add", "1", "--name", "X", "--role", "operator"}
                                 << QStringList{"123456"} << kExitRefused << "exists already";
  QTest::newRow("unknown user") << QStringList{"station", "user", "disable", "8"} << QStringList{} << kExitRefused
                                << "no user 8";
  QTest::newRow("unknown key") << QStringList{"station", "policy", "set", "colour", "red"} << QStringList{}
                               << kExitUsage << "unknown key";
  // A line break would write a line of its own that sets another key.
  for (const char* control : {"\n", "\r", "\t", "\x01"}) {
    const QString c = QString::fromLatin1(control);
    // Percent-encoding makes the control character readable in the row's name: a line feed appears
    // as `%0A`. It is passed as an argument to the format, so its percent sign is not taken for a
    // placeholder.
    QTest::addRow("store holding %s", qPrintable(QString(c).toUtf8().toPercentEncoding()))
        << QStringList{"station", "policy", "set", "store", "sqlite:/tmp/x" + c + "users = off"} << QStringList{}
        << kExitUsage << "no control characters";
    QTest::addRow("name holding %s", qPrintable(QString(c).toUtf8().toPercentEncoding()))
        << QStringList{"station", "user", "add", "7", "--name", "Ann" + c + "role = admin", "--role", "operator"}
        << QStringList{"123456"} << kExitUsage << "no control characters";
  }
  // NUL cannot go through the loop above: as a C string it would end at once and give an empty
  // text. It is put in as a `QChar`, which a `QString` can hold in its middle.
  QTest::newRow("store holding NUL")
      << QStringList{"station", "policy", "set", "store", QString("sqlite:/tmp/x") + QChar(0) + "y"} << QStringList{}
      << kExitUsage << "no control characters";
  // User 1 can log in, so `users on` would be accepted by itself. The refusal comes from the
  // store, and it has to come before the policy file is written.
  QTest::newRow("store that cannot be used")
      << QStringList{"station", "policy", "set", "users", "on", "--store", "mysql://x"} << QStringList{}
      << kExitRefused << "nothing was changed";
  QTest::newRow("verify and since") << QStringList{"audit", "--verify", "--since", "2026-01-01"} << QStringList{}
                                    << kExitUsage << "--since";
  QTest::newRow("bad date") << QStringList{"audit", "--since", "yesterday"} << QStringList{} << kExitUsage
                            << "--since";
  QTest::newRow("unknown command") << QStringList{"station", "user", "remove", "1"} << QStringList{} << kExitUsage
                                   << "unknown station command";
}

// Each row starts from a station with one admin and one audit entry, so "nothing changed" can be
// checked against real content: the policy file must be the same byte for byte and the trail must
// still have that one entry.
void TestStationCommands::refusedCommands() {
  QFETCH(QStringList, arguments);
  QFETCH(QStringList, pins);
  QFETCH(int, exitCode);
  QFETCH(QString, message);
  Station s;
  s.pins = {"111111"};
  QCOMPARE(s.Run({"station", "user", "add", "1", "--name", "First", "--role", "admin"}), kExitPass);
  QFile policy(s.PolicyPath());
  QVERIFY(policy.open(QIODevice::ReadOnly));
  const QByteArray before = policy.readAll();
  policy.close();
  // Replaces the queue, so the row's command sees its own PINs only. The set-up has already used
  // `111111`.
  s.pins = pins;
  QCOMPARE(s.Run(arguments), exitCode);
  QVERIFY2(s.err.join('\n').contains(message), qPrintable(s.err.join('\n')));
  if (exitCode != kExitPass) {
    QVERIFY(policy.open(QIODevice::ReadOnly));
    QCOMPARE(policy.readAll(), before);
    QCOMPARE(s.Entries().size(), std::size_t(1));
  }
}

// The policy lives where an operator's account cannot change it: the command
// says which rights it needs and changes nothing, neither file nor trail.
void TestStationCommands::policyFileNotWritableForThisAccount() {
#ifdef Q_OS_WIN
  QSKIP("file modes and seteuid are POSIX; Windows keeps the policy file by its folder's ACL");
#else
  Station s;
  s.pins = {"111111"};
  QCOMPARE(s.Run({"station", "user", "add", "1", "--name", "First", "--role", "admin"}), kExitPass);
  const QString folder = QFileInfo(s.PolicyPath()).absolutePath();
  QFile policy(s.PolicyPath());
  QVERIFY(policy.open(QIODevice::ReadOnly));
  const QByteArray before = policy.readAll();
  policy.close();
  // As installed: the folder and file can be read by all and written by
  // their owner only. Run as root, the test takes another account's rights
  // for the command; otherwise it takes the write rights away.
  const bool root = geteuid() == 0;
  const QFileDevice::Permissions readOnly =
      QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
  // Climbs from the policy's folder through `etc` to the temporary folder and stops at the first
  // path outside it. The top one counts too: `QTemporaryDir` makes it for its owner alone, and
  // another account could not even reach the policy file. Folders keep the execute bits because
  // passing through them needs those.
  for (QString p = folder; p.startsWith(s.dir.path()); p = QFileInfo(p).absolutePath())
    QFile::setPermissions(p, readOnly | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther |
                                 (root ? QFileDevice::WriteOwner : QFileDevice::Permissions()));
  QFile::setPermissions(s.PolicyPath(), readOnly | (root ? QFileDevice::WriteOwner : QFileDevice::Permissions()));
  const uid_t nobody = 65534;
  // Only the effective id changes. The real id stays root, which is what lets `seteuid(0)` take
  // the rights back afterwards.
  if (root) QCOMPARE(seteuid(nobody), 0);
  QVERIFY(!PolicyFileWritable(s.PolicyPath()));
  // User 1 is enabled, so this command would pass with write access. The missing right is the one
  // thing left to refuse it.
  const int code = s.Run({"station", "policy", "set", "users", "on"});
  QCOMPARE(ReadPolicyFile(s.PolicyPath()).state, PolicyFileState::Read);  // still readable
  if (root) QCOMPARE(seteuid(0), 0);
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QCOMPARE(code, kExitRefused);
  QVERIFY2(s.err.join('\n').contains("cannot be written by this account") && s.err.join('\n').contains("sudo"),
           qPrintable(s.err.join('\n')));
  QVERIFY(policy.open(QIODevice::ReadOnly));
  QCOMPARE(policy.readAll(), before);
  QCOMPARE(s.Entries().size(), std::size_t(1));
#endif
}

// Checks where `--since` cuts the trail and how entries look as JSON, with two entries set two
// days apart so that the cut falls clearly between them.
void TestStationCommands::auditSinceAsJson() {
  Station s;
  s.pins = {"111111"};
  QCOMPARE(s.Run({"station", "user", "add", "1", "--name", "First", "--role", "admin"}), kExitPass);
  s.clockMs += 2LL * 24 * 3600 * 1000;  // two days on
  QCOMPARE(s.Run({"station", "policy", "set", "users", "on"}), kExitPass);
  // The second entry is from 08:00:02.002 on 3 March. One second less is 08:00:01.002, and
  // `Qt::ISODate` drops the milliseconds, giving `2026-03-03T08:00:01Z`: before the second entry
  // and long after the first.
  const QString since = QDateTime::fromMSecsSinceEpoch(s.clockMs - 1000, QTimeZone::utc()).toString(Qt::ISODate);
  QCOMPARE(s.Run({"audit", "--since", since, "--json"}), kExitPass);
  const QJsonArray array = QJsonDocument::fromJson(s.out.join('\n').toUtf8()).array();
  QCOMPARE(array.size(), 1);
  QCOMPARE(array[0]["event"].toString(), QString("policy changed"));
  // `seq` is the entry's number in the store, not its place in the answer, so the only element
  // returned has number 2.
  QCOMPARE(array[0]["seq"].toInt(), 2);
  QCOMPARE(array[0]["user"].toString(), QString("system:admin1"));
  QVERIFY(array[0]["utc"].toString().endsWith("Z"));
  // The link to the entry before is given in full, although that entry itself is left out by
  // `--since`.
  QCOMPARE(array[0]["previous_hash"].toString().size(), 64);
  // A date without a time is accepted as well. The first entry, from 08:00:01.001 on that day, has
  // to be included.
  QCOMPARE(s.Run({"audit", "--since", "2026-03-01", "--json"}), kExitPass);
  QCOMPARE(QJsonDocument::fromJson(s.out.join('\n').toUtf8()).array().size(), 2);
}

// Each row lists SQL to run on a sound trail of four entries and the error lines that `--verify`
// must then give. Entry 1 adds the user; entries 2, 3 and 4 set `idle_minutes` to 20, 25 and 5.
void TestStationCommands::verifyFindsTheBrokenEntry_data() {
  QTest::addColumn<QStringList>("tampering");
  QTest::addColumn<QStringList>("found");  // each line said, in turn
  // The store's own triggers stop updates and deletes, so a row has to drop one before it can
  // tamper. That leaves a trace of its own, which is why those rows expect a second line about the
  // missing trigger.
  const QString untrigger = "DROP TRIGGER audit_entry_no_update";
  const QString undelete = "DROP TRIGGER audit_entry_no_delete";
  const QString broken = "is broken at station line-3, ";
  const QString noUpdate = "can be rewritten: the append-only trigger audit_entry_no_update is missing";
  const QString noDelete = "can be rewritten: the append-only trigger audit_entry_no_delete is missing";
  // Entry 3 was written with the new value 25. Its stored hash no longer fits the 30, and the time
  // in the message is the third clock reading, 08:00:03.003.
  QTest::newRow("changed") << QStringList{untrigger, "UPDATE audit_entry SET new_value = '30' WHERE seq = 3"}
                           << QStringList{broken + "entry 3 (2026-03-01T08:00:03.003Z, policy changed): changed after it was written",
                                          noUpdate};
  // The message shows the time as it now stands in the row: written at 08:00:02.002, moved back by
  // 1 ms to 2.001. A change this small must still break the hash.
  QTest::newRow("time moved") << QStringList{untrigger, "UPDATE audit_entry SET utc_ms = utc_ms - 1 WHERE seq = 2"}
                              << QStringList{broken + "entry 2 (2026-03-01T08:00:02.001Z, policy changed): changed",
                                             noUpdate};
  // A removed entry cannot be reported itself. The break shows at the next one that is left, here
  // entry 3, whose link leads to a number that is gone.
  QTest::newRow("removed") << QStringList{undelete, "DELETE FROM audit_entry WHERE seq = 2"}
                           << QStringList{broken + "entry 3 (2026-03-01T08:00:03.003Z, policy changed): entry 2 before it was removed",
                                          noDelete};
  QTest::newRow("two removed") << QStringList{undelete, "DELETE FROM audit_entry WHERE seq IN (2, 3)"}
                               << QStringList{broken + "entry 4 (2026-03-01T08:00:04.004Z, policy changed): entries 2 to 3 before it were removed",
                                              noDelete};
  // The chain itself cannot show its end gone; the file's count of entries can.
  QTest::newRow("last removed") << QStringList{undelete, "DELETE FROM audit_entry WHERE seq = 4"}
                                << QStringList{"lost entries at its end: the store wrote 4 entries, the last it holds is number 3",
                                               noDelete};
  // A trigger made again that lets every change through.
  QTest::newRow("trigger made harmless")
      << QStringList{untrigger, "CREATE TRIGGER audit_entry_no_update BEFORE UPDATE ON audit_entry WHEN 0 "
                                "BEGIN SELECT RAISE(ABORT, 'audit entries are append-only'); END"}
      << QStringList{"can be rewritten: the append-only trigger audit_entry_no_update was changed"};
  // A forged entry with a proper hash of its own, linked after entry 2 (below).
  QTest::newRow("inserted") << QStringList{}
                            << QStringList{broken + "entry 5 (2026-03-01T08:00:02.003Z, policy changed): does not follow the entry before it"};
}

void TestStationCommands::verifyFindsTheBrokenEntry() {
  QFETCH(QStringList, tampering);
  QFETCH(QStringList, found);
  Station s;
  s.pins = {"111111"};
  QCOMPARE(s.Run({"station", "user", "add", "1", "--name", "First", "--role", "admin"}), kExitPass);
  for (const char* value : {"20", "25", "5"})
    QCOMPARE(s.Run({"station", "policy", "set", "idle_minutes", value}), kExitPass);
  // The trail must be sound before it is tampered with, or the failure below could have another
  // cause.
  QCOMPARE(s.Run({"audit", "--verify"}), kExitPass);
  QVERIFY(s.Sql(tampering));
  if (tampering.isEmpty()) {
    // The forged entry needs hashes that exist only once the commands have run, so it cannot stand
    // in the data table as fixed SQL.
    const std::vector<AuditEntry> entries = s.Entries();
    AuditEntry forged = entries[1];
    // The next free number after four entries, so the insert meets no existing one. By its number
    // it comes after entry 4, while its link points to entry 2.
    forged.seq = 5;
    forged.utc = forged.utc.addMSecs(1);
    forged.previousHash = entries[1].entryHash;
    // Computed last, because it is taken from the whole entry: the new number, time and link must
    // already be in place for the hash to be a proper one.
    forged.entryHash = AuditEntryHash(forged);
    // The reason is a literal empty text, since entry 2 was written without `--reason`. The last
    // `arg` call fills `%3` to `%9` in one pass, so a percent sign within a value would not be
    // taken for a placeholder.
    QVERIFY(s.Sql({QStringLiteral("INSERT INTO audit_entry (station, seq, utc_ms, user_id, event, object, "
                                  "old_value, new_value, reason, previous_hash, entry_hash) "
                                  "VALUES ('%1', 5, %2, '%3', '%4', '%5', '%6', '%7', '', '%8', '%9')")
                       .arg(forged.station)
                       .arg(forged.utc.toMSecsSinceEpoch())
                       .arg(forged.userId, forged.event, forged.object, forged.oldValue, forged.newValue,
                            QString::fromLatin1(forged.previousHash), QString::fromLatin1(forged.entryHash))}));
  }
  // `kExitFail` and not `kExitRefused`: the check did run, and what it found is bad.
  QCOMPARE(s.Run({"audit", "--verify"}), kExitFail);
  // The number of lines must match too, so a finding too many fails the test as surely as a
  // missing one. Each line is then compared by a part of its text, in order.
  QCOMPARE(s.err.size(), found.size());
  for (qsizetype i = 0; i < found.size(); ++i) QVERIFY2(s.err[i].contains(found[i]), qPrintable(s.err[i]));
}

// Tries to change the trail over a plain SQLite connection, which shows that the protection is in
// the database file and not only in the program's code.
void TestStationCommands::auditEntriesAreAppendOnly() {
  Station s;
  s.pins = {"111111"};
  // The entry is needed for the test to mean anything: SQLite fires triggers once per affected
  // row, so on an empty table both statements below would succeed.
  QCOMPARE(s.Run({"station", "user", "add", "1", "--name", "First", "--role", "admin"}), kExitPass);
  StoreStatus status;
  auto store = SqliteResultStore::Open(s.StorePath(), &status);
  QVERIFY(store);
  QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "append-only");
  db.setDatabaseName(s.StorePath());
  QVERIFY(db.open());
  QVERIFY(!QSqlQuery(db).exec("UPDATE audit_entry SET reason = 'x'"));
  QVERIFY(!QSqlQuery(db).exec("DELETE FROM audit_entry"));
  db.close();
  // Lets go of the last handle to the connection; `removeDatabase` would otherwise warn that it is
  // still in use.
  db = QSqlDatabase();
  QSqlDatabase::removeDatabase("append-only");
  QCOMPARE(store->AuditEntries({}, &status).size(), std::size_t(1));
}

void TestStationCommands::theActorIsTheRealAccount() {
#ifdef Q_OS_WIN
  QSKIP("the account from the real user id is a POSIX check; Windows asks the process token");
#else
  // The expected name comes from the real user id through the account database, which the
  // environment variables set below cannot influence.
  const QString real = QString::fromLocal8Bit(getpwuid(getuid())->pw_name);
  const QByteArray user = qgetenv("USER");
  const QByteArray sudoUser = qgetenv("SUDO_USER");
  qputenv("USER", "someone-else");
  qputenv("SUDO_USER", "x2");
  const QString underSudo = InstalledAdminContext().actor;
  qunsetenv("SUDO_USER");
  const QString plain = InstalledAdminContext().actor;
  // The environment is put back before the comparisons, since a failing `QCOMPARE` leaves the
  // function at once and later tests would see the made-up names.
  qputenv("USER", user);
  if (!sudoUser.isEmpty()) qputenv("SUDO_USER", sudoUser);
  // What sudo says is a claim beside the real account, never in its place.
  QCOMPARE(underSudo, "system:" + real + " (sudo from x2)");
  QCOMPARE(plain, "system:" + real);
#endif
}

// Where the policy names a store, every command writes and reads there, and
// one naming another store is turned away before anything changes.
void TestStationCommands::thePolicysStoreIsTheOnlyStore() {
  Station s;
  const QString named = s.dir.filePath("station/qvt-results.sqlite");
  QVERIFY(QDir().mkpath(QFileInfo(named).absolutePath()));
  s.pins = {"111111"};
  QCOMPARE(s.Run({"station", "user", "add", "1", "--name", "First", "--role", "admin"}), kExitPass);
  QCOMPARE(s.Run({"station", "policy", "set", "store", "sqlite:" + named}), kExitPass);
  // Taken as a measure and not written as a fixed number: from here on the default store must not
  // grow, whatever it held when the policy moved to the other one.
  const std::size_t inDefault = s.Entries().size();

  QCOMPARE(s.Run({"station", "policy", "set", "idle_minutes", "5"}), kExitPass);
  // The same file however it is spelt is no other store.
  const QString spelt = s.dir.filePath("station/../station/qvt-results.sqlite");
  QCOMPARE(s.Run({"station", "policy", "set", "idle_minutes", "6", "--store", "sqlite:" + spelt}), kExitPass);
  // This is the default that `Run` passes in. Once the policy names a store, even the default
  // counts as another one.
  const QString other = "sqlite:" + s.StorePath();
  QCOMPARE(s.Run({"station", "policy", "set", "idle_minutes", "7", "--store", other}), kExitUsage);
  QVERIFY2(s.err.join('\n').contains("keeps every run and audit entry in sqlite:" + named),
           qPrintable(s.err.join('\n')));
  // The 6 set through the other spelling has arrived, and the 7 that came with the wrong store has
  // not.
  QCOMPARE(ReadPolicyFile(s.PolicyPath()).policy.idleMinutes, 6);
  // Reading another store writes nothing: an auditor walks a copy.
  QCOMPARE(s.Run({"audit", "--verify", "--store", other}), kExitPass);
  QCOMPARE(s.out, QStringList{QStringLiteral("audit trail verified: %1 entries").arg(inDefault)});
  QCOMPARE(s.Run({"audit", "--since", "2026-01-01", "--store", other}), kExitPass);
  // Without `--json` the trail is printed with one line per entry, so the lines can be counted
  // against the entries.
  QCOMPARE(s.out.size(), qsizetype(inDefault));

  QCOMPARE(s.Entries().size(), inDefault);
  QCOMPARE(s.Run({"audit", "--json"}), kExitPass);
  const QJsonArray entries = QJsonDocument::fromJson(s.out.join('\n').toUtf8()).array();
  // Of these three, two come from setting `idle_minutes` to 5 and to 6. The refused 7 left no
  // entry here either, so the last one holds 6.
  QCOMPARE(entries.size(), 3);
  QCOMPARE(entries[2].toObject()["new"].toString(), QString("6"));
}

void TestStationCommands::aPolicyThisAccountCannotReadIsSaidSo_data() {
  // The word selects which path the test closes, and with it the command that is run and the
  // message expected.
  QTest::addColumn<QString>("hidden");
  QTest::newRow("policy file of its owner only") << "file";
  QTest::newRow("policy folder of its owner only") << "folder";
  QTest::newRow("policy's store of its owner only") << "store";
}

// As an administrator's sudo may leave them: made by root, for root. The
// account that tests is told it cannot read the policy or its store, and
// what to have done, never that the station has no policy.
void TestStationCommands::aPolicyThisAccountCannotReadIsSaidSo() {
#ifdef Q_OS_WIN
  QSKIP("file modes and seteuid are POSIX");
#else
  QFETCH(QString, hidden);
  Station s;
  const QString named = s.dir.filePath("station/qvt-results.sqlite");
  QVERIFY(QDir().mkpath(QFileInfo(named).absolutePath()));
  s.pins = {"111111"};
  QCOMPARE(s.Run({"station", "user", "add", "1", "--name", "First", "--role", "admin"}), kExitPass);
  QCOMPARE(s.Run({"station", "policy", "set", "store", "sqlite:" + named}), kExitPass);
  const QString policyFolder = QFileInfo(s.PolicyPath()).absolutePath();
  const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                    QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
  // The temporary folder is private to its owner at first. Everything on the way is opened to all
  // accounts, so that the one path closed below is the only obstacle and the message can be
  // checked for naming it.
  for (const QString& folder : {s.dir.path(), s.dir.filePath("etc"), policyFolder, QFileInfo(named).absolutePath()})
    QVERIFY(QFile::setPermissions(folder, open));
  // Run as root, the command takes another account's rights; otherwise the
  // owner's own rights are taken away.
  const bool root = geteuid() == 0;
  const auto ownerOnly = root ? QFileDevice::ReadOwner | QFileDevice::WriteOwner : QFileDevice::Permissions();
  const QString target = hidden == "file" ? s.PolicyPath() : hidden == "folder" ? policyFolder : named;
  QVERIFY(QFile::setPermissions(target, hidden == "folder" ? ownerOnly | QFileDevice::ExeOwner : ownerOnly));
  if (root) QCOMPARE(seteuid(65534), 0);
  // The code is kept and compared only after `seteuid(0)`: a failing `QCOMPARE` returns at once
  // and would leave the process with the other account's rights for the tests that follow. For the
  // store the policy has to stay readable, as it is the policy that names it.
  const int code = hidden == "store" ? s.Run({"audit"}) : s.Run({"station", "user", "list"});
  if (root) QCOMPARE(seteuid(0), 0);
  QVERIFY(QFile::setPermissions(target, open));
  QCOMPARE(code, kExitRefused);
  const QString said = s.err.join('\n');
  // For the store the message also says which part is closed, the file. For the policy the text is
  // compared up to the parenthesis only, since what follows may differ between the file and the
  // folder.
  if (hidden == "store")
    QVERIFY2(said.contains("The station policy's store " + named + " cannot be read by this account (the file)"),
             qPrintable(said));
  else
    QVERIFY2(said.startsWith("The station policy " + s.PolicyPath() + " cannot be read by this account ("),
             qPrintable(said));
  QVERIFY2(said.contains("An administrator must make"), qPrintable(said));
  // No partial answer either: a list or trail printed before the refusal could be taken for the
  // station's real state.
  QVERIFY(s.out.isEmpty());
#endif
}

// Users on with nobody who can log in locks the station for everyone: the
// command refuses it, and a hand-edited file says so at the log-in instead
// of "wrong PIN".
void TestStationCommands::usersOnNeedSomebodyWhoCanLogIn() {
  Station s;
  QCOMPARE(s.Run({"station", "policy", "set", "users", "on"}), kExitRefused);
  QVERIFY2(s.err.join('\n').contains("no user is set up"), qPrintable(s.err.join('\n')));
  s.pins = {"111111"};
  QCOMPARE(s.Run({"station", "user", "add", "1", "--name", "First", "--role", "admin"}), kExitPass);
  QCOMPARE(s.Run({"station", "user", "disable", "1"}), kExitPass);
  QCOMPARE(s.Run({"station", "policy", "set", "users", "on"}), kExitRefused);
  QVERIFY(!ReadPolicyFile(s.PolicyPath()).policy.usersOn);

  // The edit is made on a copy in memory. The command would refuse to write this state, so the
  // policy is passed to `LogInUser` directly.
  StationPolicy edited = ReadPolicyFile(s.PolicyPath()).policy;
  edited.usersOn = true;
  StoreStatus status;
  auto store = SqliteResultStore::Open(s.StorePath(), &status);
  QVERIFY(store);
  AuditTrail trail(*store, "line-3", [] { return QDateTime::currentDateTimeUtc(); });
  AdminContext context;
  QStringList said;
  context.printError = [&said](const QString& line) { said << line; };
  context.readPin = [](int, const QString&) -> std::optional<QString> {
    // Stops the whole test program if a PIN is asked for. The return below it is never reached and
    // is there for the lambda's return type.
    qFatal("no PIN is asked when nobody can log in");
    return std::nullopt;
  };
  // The id is that of the existing but disabled user, so the refusal is not about an unknown name.
  QVERIFY(!LogInUser(edited, trail, "1", 0, context));
  QCOMPARE(said, QStringList{kNoUserSetUp});
}


// Ids and badges share one set of names: a badge may be neither another user's badge nor another
// user's id, and the same holds the other way round. The rows try this with `user add` and with
// `user set`. The set-up has 1042 with badge 004711 and 1050, disabled, with badge 009999.
void TestStationCommands::idsAndBadgesNameOneUserEach_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("message");
  const QStringList add{"station", "user", "add"};
  const QStringList set{"station", "user", "set"};
  // A disabled user keeps the badge: enabled again, the two would clash.
  QTest::newRow("add: a disabled user's badge") << add + QStringList{"1051", "--name", "X", "--role", "operator",
                                                                      "--badge", "009999"}
                                                << "users \"1051\" and \"1050\" have the same badge";
  QTest::newRow("add: an id that is a badge") << add + QStringList{"004711", "--name", "X", "--role", "operator"}
                                              << "the badge of user \"1042\" is the id of user \"004711\"";
  QTest::newRow("add: a badge that is an id") << add + QStringList{"1052", "--name", "X", "--role", "operator",
                                                                    "--badge", "1050"}
                                              << "the badge of user \"1052\" is the id of user \"1050\"";
  QTest::newRow("set: another's badge") << set + QStringList{"1050", "--badge", "004711"}
                                        << "users \"1050\" and \"1042\" have the same badge";
  QTest::newRow("set: another's id as badge") << set + QStringList{"1042", "--badge", "1050"}
                                              << "the badge of user \"1042\" is the id of user \"1050\"";
}

void TestStationCommands::idsAndBadgesNameOneUserEach() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, message);
  Station s;
  // One PIN for each of the two users added here. The rows get a queue of their own further down.
  s.pins = {"111111", "222222"};
  QCOMPARE(s.Run({"station", "user", "add", "1042", "--name", "Ann", "--role", "operator", "--badge", "004711"}),
           kExitPass);
  QCOMPARE(s.Run({"station", "user", "add", "1050", "--name", "Bo", "--role", "operator", "--badge", "009999"}),
           kExitPass);
  QCOMPARE(s.Run({"station", "user", "disable", "1050"}), kExitPass);
  QFile policy(s.PolicyPath());
  QVERIFY(policy.open(QIODevice::ReadOnly));
  const QByteArray before = policy.readAll();
  policy.close();
  s.pins = {"333333"};
  QCOMPARE(s.Run(arguments), kExitRefused);
  QVERIFY2(s.err.join('\n').contains(message), qPrintable(s.err.join('\n')));
  QVERIFY(policy.open(QIODevice::ReadOnly));
  QCOMPARE(policy.readAll(), before);
  QCOMPARE(ReadPolicyFile(s.PolicyPath()).state, PolicyFileState::Read);  // the station still reads its policy
  // Two users added and one disabled make three entries; the refused command must not add a
  // fourth.
  QCOMPARE(s.Entries().size(), std::size_t(3));
}

// Follows one user through the refusals first and then through seven changes, and checks that each
// accepted command leaves exactly one entry, however many fields it changes.
void TestStationCommands::usersAreEnabledAndChangedWithTheirEntries() {
  Station s;
  s.pins = {"111111"};
  QCOMPARE(s.Run({"station", "user", "add", "1042", "--name", "Ann", "--role", "operator", "--badge", "B-1"}),
           kExitPass);
  // Asking for what is already so is refused and not passed over in silence, so the trail never
  // gets an entry in which nothing changed.
  QCOMPARE(s.Run({"station", "user", "enable", "1042"}), kExitRefused);  // enabled already
  QCOMPARE(s.Run({"station", "user", "set", "1042"}), kExitUsage);       // nothing asked
  QCOMPARE(s.Run({"station", "user", "set", "1042", "--role", "operator"}), kExitRefused);  // as it is
  QCOMPARE(s.Run({"station", "user", "set", "9", "--role", "admin"}), kExitRefused);
  QCOMPARE(s.Entries().size(), std::size_t(1));

  QCOMPARE(s.Run({"station", "user", "disable", "1042"}), kExitPass);
  QCOMPARE(s.Run({"station", "user", "enable", "1042", "--reason", "back"}), kExitPass);
  QCOMPARE(s.Run({"station", "user", "set", "1042", "--name", "Ann Smith", "--role", "quality"}), kExitPass);
  QCOMPARE(s.Run({"station", "user", "set", "1042", "--badge", "B-2"}), kExitPass);
  s.pins = {"12345"};  // too short: nothing changes
  // `--pin` takes no value on the command line; the new PIN comes from the same queue as for `user
  // add`.
  QCOMPARE(s.Run({"station", "user", "set", "1042", "--pin"}), kExitRefused);
  s.pins = {"654321"};
  QCOMPARE(s.Run({"station", "user", "set", "1042", "--pin"}), kExitPass);
  // An empty badge takes the badge away, which the last expected entry shows as `badge=none`.
  QCOMPARE(s.Run({"station", "user", "set", "1042", "--badge", ""}), kExitPass);

  // The user is copied on purpose. The policy is a temporary that ends with this statement, and a
  // pointer kept from `FindUser` would dangle.
  const StationUser ann = *ReadPolicyFile(s.PolicyPath()).policy.FindUser("1042");
  QVERIFY(ann.enabled);
  QCOMPARE(ann.name, QString("Ann Smith"));
  QCOMPARE(ann.role, Role::Quality);
  QVERIFY(ann.badge.isEmpty());
  QVERIFY(PasswordMatches("654321", ann.pinHash));

  struct Expected {
    QString oldValue, newValue, reason;
  };
  // The trail says only that a badge is set. Going from `B-1` to `B-2` would look like no change,
  // so `; badge changed` is added to the new value, and likewise for the PIN. The addition belongs
  // to that one entry: the next old value is without it. Removing the badge needs none, as `set`
  // turns into `none`.
  const std::vector<Expected> expected{
      {"name=Ann; role=operator; badge=set; enabled=no", "name=Ann; role=operator; badge=set; enabled=yes", "back"},
      {"name=Ann; role=operator; badge=set; enabled=yes", "name=Ann Smith; role=quality; badge=set; enabled=yes", ""},
      {"name=Ann Smith; role=quality; badge=set; enabled=yes",
       "name=Ann Smith; role=quality; badge=set; enabled=yes; badge changed", ""},
      {"name=Ann Smith; role=quality; badge=set; enabled=yes",
       "name=Ann Smith; role=quality; badge=set; enabled=yes; PIN changed", ""},
      {"name=Ann Smith; role=quality; badge=set; enabled=yes", "name=Ann Smith; role=quality; badge=none; enabled=yes",
       ""},
  };
  const std::vector<AuditEntry> entries = s.Entries();
  // The first two entries are the adding and the disabling, which are not in the list. With the
  // five listed that makes seven, and the loop reads from index 2.
  QCOMPARE(entries.size(), std::size_t(2) + expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const AuditEntry& entry = entries[i + 2];
    QCOMPARE(entry.event, QString("user changed"));
    QCOMPARE(entry.object, QString("1042"));
    QCOMPARE(entry.oldValue, expected[i].oldValue);
    QCOMPARE(entry.newValue, expected[i].newValue);
    QCOMPARE(entry.reason, expected[i].reason);
    QVERIFY(!entry.newValue.contains("654321") && !entry.newValue.contains("pbkdf2"));
  }
}

// As the first sudo command leaves it: the folders made for the store are
// root's, 0700, and the file behind them is there.
void TestStationCommands::aStoreBehindAClosedFolderIsSaidSo() {
#ifdef Q_OS_WIN
  QSKIP("file modes and seteuid are POSIX");
#else
  // Giving a file to another account and then acting as that account both need root, so there is
  // no variant for an ordinary user.
  if (geteuid() != 0) QSKIP("takes another account's rights: run as root");
  Station s;
  const QString folder = s.dir.filePath("home/QVT-4000/TestMeasureResult");
  QVERIFY(QDir().mkpath(folder));
  const QString store = folder + "/qvt-results.sqlite";
  StoreStatus status;
  // Opening creates the store file. The returned store is not kept, so it is closed again before
  // the owner is changed.
  QVERIFY(SqliteResultStore::Open(store, &status));
  const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                    QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
  // Everything above the last folder is opened, so that folder alone stands between the account
  // and its file.
  for (const QString& p : {s.dir.path(), s.dir.filePath("home"), s.dir.filePath("home/QVT-4000")})
    QVERIFY(QFile::setPermissions(p, open));
  QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  QVERIFY(::chown(QFile::encodeName(store).constData(), 65534, 65534) == 0);  // the file alone handed over
  QCOMPARE(seteuid(65534), 0);
  // This station has no policy file, so no store is named there and `--store` may point anywhere.
  // The exit code is compared after the rights are back.
  const int code = s.Run({"audit", "--store", "sqlite:" + store});
  QCOMPARE(seteuid(0), 0);
  QCOMPARE(code, kExitRefused);
  const QString said = s.err.join('\n');
  QVERIFY2(said.contains("the store file " + store + " cannot be reached by this account") &&
               said.contains("its folder " + folder),
           qPrintable(said));
  // To an account that cannot enter the folder, a file in it looks just like one that does not
  // exist. Saying it is missing would send the administrator looking for the wrong thing.
  QVERIFY2(!said.contains("there is no store file"), qPrintable(said));
#endif
}

// The guiless main sets up a `QCoreApplication`, so the test runs without a display. The `.moc`
// include is needed because the `Q_OBJECT` class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestStationCommands)
#include "TestStationCommands.moc"
