// The line through qvt-run: the product table written by "station product"
// with its audit entries, run --part choosing the file as the window's scan
// does, the attempts of a device counted in a real store and refused over
// the policy's limit, and an engineer's run marked so.

#include "access/StationPolicyFile.h"
#include "cli/AdminCommands.h"
#include "cli/CliOptions.h"
#include "cli/ExitCodes.h"
#include "cli/ProcedureCommands.h"
#include "designer/ProcedureFile.h"
#include "designer/StepDefaults.h"
#include "station/PasswordHash.h"
#include "store/SqliteResultStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace qvt;
using namespace qvt::cli;

namespace {

// Runs the station commands and the checks made before a run in a temporary folder, then looks at
// what they leave: the policy file, audit entries in an SQLite store, printed lines and exit
// codes. Run clears the captured output and passes the arguments to RunAdminCommand with a fresh
// context, whose callbacks write back into the Line; a Line must therefore outlive its contexts.
// The tests first set up the policy, through Run or by writing the file, and then call
// SelectProductFile, CheckAttempts or CheckStationAccess, which give their answer as an exit code
// and in the CliOptions.
struct Line {
  QTemporaryDir dir;
  QStringList out;
  QStringList err;
  qint64 clockMs = QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc()).toMSecsSinceEpoch();

  QString PolicyPath() const { return dir.filePath("etc/station.policy"); }
  QString StorePath() const { return dir.filePath("qvt-results.sqlite"); }
  // Writes a real procedure file with one default step, because "station product add" refuses a
  // file that is not a procedure or whose name does not end in _ProDes.txt.
  QString Procedure(const QString& name) {
    const QString path = dir.filePath(name + "_ProDes.txt");
    StepTable table;
    table.SetRowCount(2);
    FillDefaultStep(table, 1);
    table.RenumberSteps();
    QString error;
    // QVERIFY returns without a value and so does not fit a method that returns a path; a failed
    // write ends the program instead.
    if (!WriteProcedureFile(path, FormatProcedureFile(table, {QDateTime(QDate(2026, 2, 1), QTime(9, 0)), path,
                                                             "Version:1.250612", {}}),
                            &error))
      qFatal("%s", qPrintable(error));
    return path;
  }

  AdminContext Context() {
    AdminContext context;
    context.policyPath = PolicyPath();
    context.defaultStoreUrl = "sqlite:" + StorePath();
    context.station = "line-3";
    context.actor = "system:root";
    // Each call moves the time on by one second, starting with 08:00:01. The counter lives in the
    // Line, so times go on rising from one command to the next.
    context.clock = [this] { return QDateTime::fromMSecsSinceEpoch(clockMs += 1000, QTimeZone::utc()); };
    // Every PIN prompt gets the same answer, so users in these tests need a hash of 1357 to log
    // in.
    context.readPin = [](int, const QString&) -> std::optional<QString> { return QString("1357"); };
    context.print = [this](const QString& line) { out << line; };
    context.printError = [this](const QString& line) { err << line; };
    return context;
  }
  // Output is cleared first, so out and err hold the lines of the last command only.
  int Run(const QStringList& arguments) {
    out.clear();
    err.clear();
    return RunAdminCommand(arguments, Context());
  }
};

}  // namespace

class TestLineCommands : public QObject {
  Q_OBJECT

 private slots:
  void productsAreWrittenInOrderAndAudited();
  void refusedProducts_data();
  void refusedProducts();
  void partChoosesTheFirstMatchingProduct();
  void attemptsAreCountedAndLimited();
  void anEngineersRunIsMarked();
};

void TestLineCommands::productsAreWrittenInOrderAndAudited() {
  Line line;
  const QString special = line.Procedure("Special");
  const QString family = line.Procedure("Family");
  QCOMPARE(line.Run({"station", "product", "add", "QVT-100-X", special, "--reason", "new part"}), kExitPass);
  QCOMPARE(line.Run({"station", "product", "add", "QVT-100-*", family}), kExitPass);
  QCOMPARE(line.Run({"station", "policy", "set", "max_attempts", "3"}), kExitPass);
  QCOMPARE(line.Run({"station", "product", "list"}), kExitPass);
  // The list keeps the order in which products were added, which matters because the first match
  // decides.
  QCOMPARE(line.out, (QStringList{"QVT-100-X\t" + QDir::toNativeSeparators(special),
                                  "QVT-100-*\t" + QDir::toNativeSeparators(family)}));
  QCOMPARE(line.Run({"station", "product", "remove", "QVT-100-X"}), kExitPass);
  const PolicyFileRead read = ReadPolicyFile(line.PolicyPath());
  QCOMPARE(read.state, PolicyFileState::Read);
  QCOMPARE(read.policy.products, (std::vector<ProductEntry>{{"QVT-100-*", family}}));
  QCOMPARE(read.policy.maxAttempts, 3);

  StoreStatus status;
  auto store = SqliteResultStore::Open(line.StorePath(), &status);
  QVERIFY(store);
  const std::vector<AuditEntry> entries = store->AuditEntries({}, &status);
  // Four commands changed the policy: two adds, one set and one remove, in that order. The list
  // command only reads and leaves no entry.
  QCOMPARE(entries.size(), std::size_t(4));
  QCOMPARE(entries[0].event, QString("policy changed"));
  QCOMPARE(entries[0].object, QString("product QVT-100-X"));
  QCOMPARE(entries[0].newValue, "QVT-100-X | " + special);
  QCOMPARE(entries[0].reason, QString("new part"));
  QCOMPARE(entries[3].object, QString("product QVT-100-X"));
  QCOMPARE(entries[3].oldValue, "QVT-100-X | " + special);
  // A removal has an old value and no new one, the mirror image of an add.
  QVERIFY(entries[3].newValue.isEmpty());
}

void TestLineCommands::refusedProducts_data() {
  // An argument starting with @ is a placeholder: the rows are made before the test has its
  // temporary folder, so the real paths are filled in later.
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("message");
  QTest::newRow("blank in the pattern") << QStringList{"add", "A B", "@"} << kExitUsage << "no blanks";
  QTest::newRow("not a procedure") << QStringList{"add", "A", "@policy"} << kExitRefused << "not a procedure file";
  // The copy has the same content as a good procedure, so its name alone is the ground for
  // refusal.
  QTest::newRow("a procedure not named so") << QStringList{"add", "A", "@misnamed"} << kExitRefused
                                            << "named NAME_ProDes.txt";
  QTest::newRow("twice") << QStringList{"add", "P-1", "@"} << kExitRefused << "in the table already";
  QTest::newRow("remove unknown") << QStringList{"remove", "Z"} << kExitRefused << "no product Z";
}

void TestLineCommands::refusedProducts() {
  QFETCH(QStringList, arguments);
  QFETCH(int, exitCode);
  QFETCH(QString, message);
  Line line;
  const QString file = line.Procedure("One");
  // Puts P-1 in the table for the "twice" row and makes sure there is a policy file to compare.
  QCOMPARE(line.Run({"station", "product", "add", "P-1", file}), kExitPass);
  // The loop goes by reference, since the replaced paths must end up in the list that is run
  // below.
  for (QString& argument : arguments) {
    if (argument == "@") argument = file;
    if (argument == "@policy") argument = line.PolicyPath();
    if (argument == "@misnamed") {
      argument = QFileInfo(file).dir().filePath(QStringLiteral("misnamed.txt"));
      QVERIFY(QFile::copy(file, argument));
    }
  }
  const QByteArray before = [&] {
    QFile policy(line.PolicyPath());
    return policy.open(QIODevice::ReadOnly) ? policy.readAll() : QByteArray();
  }();
  QCOMPARE(line.Run(QStringList{"station", "product"} + arguments), exitCode);
  QVERIFY2(line.err.join('\n').contains(message), qPrintable(line.err.join('\n')));
  QFile policy(line.PolicyPath());
  // Opening is checked here because the earlier read gives empty bytes on failure; two failed
  // reads would otherwise compare as equal.
  QVERIFY(policy.open(QIODevice::ReadOnly));
  // A refused command must leave the policy the same byte for byte, not just equal in meaning.
  QCOMPARE(policy.readAll(), before);
}

void TestLineCommands::partChoosesTheFirstMatchingProduct() {
  Line line;
  const QString special = line.Procedure("Special");
  const QString family = line.Procedure("Family");
  QCOMPARE(line.Run({"station", "product", "add", "QVT-100-X", special}), kExitPass);
  // QVT-100-X fits this pattern as well, so the first case below passes only if the earlier entry
  // wins.
  QCOMPARE(line.Run({"station", "product", "add", "QVT-100-*", family}), kExitPass);
  struct Case {
    QString part;
    int exitCode;
    QString file;
  };
  for (const Case& c : {Case{"QVT-100-X", kExitPass, special}, Case{"QVT-100-Y", kExitPass, family},
                        Case{"QVT-200", kExitRefused, QString()}}) {
    CliOptions options;
    options.command = Command::Run;
    options.partNumber = c.part;
    // These calls do not go through Run, so the errors of the previous case have to be cleared by
    // hand.
    line.err.clear();
    QCOMPARE(SelectProductFile(options, line.Context()), c.exitCode);
    // On refusal the file stays empty, so no procedure from another product can slip into the run.
    QCOMPARE(options.file, c.file);
    if (c.exitCode != kExitPass) QVERIFY(line.err.join('\n').contains("not in this station's product table"));
  }
  // The command line: FILE or --part, not both.
  QVERIFY(!ParseCommandLine({"run", "--part", "P", "--dut", "S", "--port", "1"}).error.size());
  QVERIFY(ParseCommandLine({"run", special, "--part", "P", "--port", "1"}).error.contains("not both"));
  QVERIFY(ParseCommandLine({"load", "--part", "P", "--port", "1"}).error.contains("--part"));
}

void TestLineCommands::attemptsAreCountedAndLimited() {
  Line line;
  QCOMPARE(line.Run({"station", "policy", "set", "max_attempts", "2"}), kExitPass);
  StoreStatus status;
  auto store = SqliteResultStore::Open(line.StorePath(), &status);
  QVERIFY(store);
  DeviceAttempts attempts([&] { return store.get(); });
  // Stands for one start of a run: fresh options each time, the exit code as the result and the
  // attempt number handed out through counted.
  auto attempt = [&](const QString& serial, int* counted, bool json = false) {
    CliOptions options;
    options.dutSerial = serial;
    options.json = json;
    line.out.clear();
    line.err.clear();
    const int code = CheckAttempts(options, line.Context(), &attempts);
    *counted = options.attempt;
    return code;
  };
  auto record = [&](const QString& serial, RunVerdict verdict, bool engineering = false) {
    RunOpening opening;
    opening.dutSerial = serial;
    opening.engineering = engineering;
    opening.startedUtc = QDateTime::currentDateTimeUtc();
    qint64 id = 0;
    // Inside a lambda a failed QVERIFY leaves only the lambda; the failure is recorded, but the
    // test itself goes on.
    QVERIFY(store->BeginRun(opening, &id).ok);
    QVERIFY(store->EndRun(id, {verdict, opening.startedUtc.addSecs(1)}).ok);
  };
  int counted = 0;
  QCOMPARE(attempt("SN-1", &counted), kExitPass);
  QCOMPARE(counted, 1);
  record("SN-1", RunVerdict::Fail);
  record("SN-1", RunVerdict::Stop);  // no verdict on the device
  record("SN-1", RunVerdict::Fail, /*engineering=*/true);
  QCOMPARE(attempt("SN-1", &counted), kExitPass);
  // Of the three runs on record only the first Fail counts: the stopped run and the engineering
  // run are left out. One earlier attempt makes this the second, which a limit of 2 still allows.
  QCOMPARE(counted, 2);
  record("SN-1", RunVerdict::Fail);
  // Two counted attempts are now on record, so a third would pass the limit.
  QCOMPARE(attempt("SN-1", &counted), kExitRefused);
  QVERIFY(line.err.join('\n').contains("has had 2 attempts; this station allows at most 2"));
  QVERIFY(line.out.isEmpty());
  // A program reading --json output learns of the refusal on stdout too.
  QCOMPARE(attempt("SN-1", &counted, /*json=*/true), kExitRefused);
  QCOMPARE(line.out.size(), 1);
  const QJsonObject refusal = QJsonDocument::fromJson(line.out.front().toUtf8()).object();
  QCOMPARE(refusal.value("refused").toString(), QString("attempts"));
  QCOMPARE(refusal.value("dut").toString(), QString("SN-1"));
  // The options carry no part number, which the JSON shows as null and not as an empty string.
  QVERIFY(refusal.value("part").isNull());
  QCOMPARE(refusal.value("attempts").toInt(), 2);
  QCOMPARE(refusal.value("max_attempts").toInt(), 2);
  QCOMPARE(refusal.value("exit").toInt(), kExitRefused);
  QCOMPARE(refusal.value("message").toString(), line.err.join('\n'));
  // Attempts are counted per serial number, so another device is not held back by SN-1.
  QCOMPARE(attempt("SN-2", &counted), kExitPass);
  // Without a store the limit cannot be checked: refused, not passed over.
  CliOptions options;
  options.dutSerial = "SN-2";
  QCOMPARE(CheckAttempts(options, line.Context(), nullptr), kExitRefused);
  DeviceAttempts unreadable([] { return nullptr; });
  QCOMPARE(CheckAttempts(options, line.Context(), &unreadable), kExitRefused);
  // Without a limit the run goes on, its attempt not counted.
  QCOMPARE(line.Run({"station", "policy", "set", "max_attempts", "0"}), kExitPass);
  // Fills the product table, so the check below runs on a station that has a product but no limit.
  QCOMPARE(line.Run({"station", "product", "add", "P-*", line.Procedure("One")}), kExitPass);
  // A value other than 0 beforehand shows that CheckAttempts resets the number and does not just
  // leave it alone.
  options.attempt = 5;
  // The same unreadable store was refused above; with no limit to check it is no longer an
  // obstacle.
  QCOMPARE(CheckAttempts(options, line.Context(), &unreadable), kExitPass);
  QCOMPARE(options.attempt, 0);
}

void TestLineCommands::anEngineersRunIsMarked() {
  Line line;
  const QString file = line.Procedure("One");
  StationPolicy policy;
  policy.usersOn = true;
  // This is the PIN the context's prompt returns, so both users pass the log-in.
  const QString hash = HashPassword("1357", 100000);
  policy.users = {{"op", "Olga", Role::Operator, hash, {}, true}, {"eng", "Emil", Role::Engineer, hash, {}, true}};
  // The built-in rule keeps unreleased procedures from operators. Granting the right here removes
  // that ground for refusal, which would otherwise also make the helper return false for "op".
  policy.rights.insert(GuardedAction::LoadUnreleased, {Role::Operator, Role::Engineer, Role::Administrator});
  QString error;
  QVERIFY(WritePolicyFile(line.PolicyPath(), policy, &error));
  const StepTable table = ReadProcedureFile(file).table;
  // True only if access was granted and the run was marked; a refusal therefore gives false as
  // well.
  auto engineering = [&](const QString& user) {
    CliOptions options;
    options.command = Command::Run;
    options.file = file;
    options.userId = user;
    const int code = CheckStationAccess(options, table, line.Context());
    return code == kExitPass && options.engineering;
  };
  // Without the line set up nothing is marked, as before.
  QVERIFY(!engineering("eng"));
  // A limit on attempts is enough to count as a line set up. The file has to be written again,
  // because the check takes its policy from the context's path and not from this object.
  policy.maxAttempts = 5;
  QVERIFY(WritePolicyFile(line.PolicyPath(), policy, &error));
  QVERIFY(engineering("eng"));
  // Same station and same procedure, so the role alone decides about the mark.
  QVERIFY(!engineering("op"));
}

QTEST_GUILESS_MAIN(TestLineCommands)
#include "TestLineCommands.moc"
