// Wrong PINs tried by many programs at once: each try is counted, checked
// and written in one turn of the store, so the lock-out holds whatever the
// number of programs. The programs are real processes (this test started
// again in a child's part) on one SQLite store.

#include "access/AuditEvents.h"
#include "access/AuditTrail.h"
#include "access/LogIn.h"
#include "access/StationPolicyFile.h"
#include "cli/AdminCommands.h"
#include "cli/UserLogIn.h"
#include "station/PasswordHash.h"
#include "store/SqliteResultStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>

using namespace qvt;

namespace {

const char* const kChildDir = "QVT_TEST_LOGIN_DIR";
const char* const kChildPin = "QVT_TEST_LOGIN_PIN";
const QString kStation = QStringLiteral("line-3");

// The child's part: waits for the start, then one log-in as qvt-run does it.
int LogInAsChild() {
  const QString dir = qEnvironmentVariable(kChildDir);
  for (QDeadlineTimer wait(30000); !QFile::exists(dir + "/go") && !wait.hasExpired();) QThread::msleep(2);
  const PolicyFileRead read = ReadPolicyFile(dir + "/station.policy");
  StoreStatus status;
  std::unique_ptr<SqliteResultStore> store = SqliteResultStore::Open(dir + "/qvt-results.sqlite", &status);
  if (!store) {
    std::fprintf(stderr, "store: %s\n", qPrintable(status.message));
    return 9;
  }
  cli::AdminContext context;
  context.station = kStation;
  context.clock = [] { return QDateTime::currentDateTimeUtc(); };
  context.readPin = [](int, const QString&) -> std::optional<QString> { return qEnvironmentVariable(kChildPin); };
  context.print = [](const QString& line) { std::fprintf(stdout, "%s\n", qPrintable(line)); };
  context.printError = [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); };
  AuditTrail trail(*store, kStation, context.clock);
  return cli::LogInUser(read.policy, trail, "1042", 0, context) ? 0 : 1;
}

}  // namespace

class TestParallelLogIn : public QObject {
  Q_OBJECT

 private slots:
  void wrongPinsAtOnceStillLockTheUser_data();
  void wrongPinsAtOnceStillLockTheUser();
};

void TestParallelLogIn::wrongPinsAtOnceStillLockTheUser_data() {
  QTest::addColumn<int>("wrong");
  QTest::addColumn<bool>("withRightPin");
  QTest::newRow("14 wrong and the right one") << 14 << true;
  QTest::newRow("12 wrong") << 12 << false;
}

void TestParallelLogIn::wrongPinsAtOnceStillLockTheUser() {
  QFETCH(int, wrong);
  QFETCH(bool, withRightPin);
  QTemporaryDir dir;
  StationPolicy policy;
  policy.usersOn = true;
  policy.users = {{"1042", "Ann Smith", Role::Operator, HashPassword("2468", 100000), {}, true}};
  QString error;
  QVERIFY(WritePolicyFile(dir.filePath("station.policy"), policy, &error));
  {
    StoreStatus status;
    QVERIFY2(SqliteResultStore::Open(dir.filePath("qvt-results.sqlite"), &status), qPrintable(status.message));
  }
  std::vector<std::unique_ptr<QProcess>> children;
  for (int i = 0; i < wrong + (withRightPin ? 1 : 0); ++i) {
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildDir, dir.path());
    // The right one in the middle of the wrong ones.
    environment.insert(kChildPin, withRightPin && i == wrong / 2 ? "2468" : QString("%1").arg(1000 + i));
    child->setProcessEnvironment(environment);
    child->start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child->waitForStarted());
    children.push_back(std::move(child));
  }
  QFile go(dir.filePath("go"));
  QVERIFY(go.open(QIODevice::WriteOnly));
  go.close();
  int loggedIn = 0;
  int toldWrong = 0;
  for (auto& child : children) {
    QVERIFY(child->waitForFinished(60000));
    const QString said = QString::fromLocal8Bit(child->readAllStandardError());
    if (child->exitCode() == 0) ++loggedIn;
    if (said.contains("unknown user or wrong PIN")) ++toldWrong;
    QVERIFY2(child->exitCode() == 0 || said.contains("log-in refused") || said.contains("is locked"), qPrintable(said));
  }

  // In the trail's order: at most five wrong PINs are checked before the
  // lock, and none while it lasts (the test takes far less than its 30 s).
  StoreStatus status;
  auto store = SqliteResultStore::Open(dir.filePath("qvt-results.sqlite"), &status);
  QVERIFY(store);
  int failedInARow = 0;
  int failed = 0;
  int lockOuts = 0;
  QStringList events;
  for (const AuditEntry& entry : store->AuditEntries({}, &status)) {
    events << entry.event;
    if (entry.event == audit::kLogInFailed) {
      QVERIFY2(lockOuts == 0, qPrintable(events.join(", ")));
      ++failed;
      QVERIFY2(++failedInARow <= kMaxWrongPins, qPrintable(events.join(", ")));
    } else if (entry.event == audit::kLogIn) {
      QVERIFY2(lockOuts == 0, qPrintable(events.join(", ")));
      failedInARow = 0;
    } else if (entry.event == audit::kLockedOut) {
      QCOMPARE(failedInARow, kMaxWrongPins);
      ++lockOuts;
    }
  }
  QCOMPARE(lockOuts, 1);
  // Every PIN checked is on record, and told as such (the one that began
  // the lock tells the lock).
  QCOMPARE(toldWrong + lockOuts, failed);
  QCOMPARE(events.count(audit::kLogIn), loggedIn);
  QVERIFY(loggedIn <= 1);
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsSet(kChildDir)) {
    QCoreApplication app(argc, argv);
    return LogInAsChild();
  }
  QCoreApplication app(argc, argv);
  TestParallelLogIn test;
  return QTest::qExec(&test, argc, argv);
}

#include "TestParallelLogIn.moc"
