// The shared server's roles on the suite's own PostgreSQL server: a
// station writes its own runs, rows and audit entries through the real
// store, and cannot change, delete or write another station's.

#include "access/AuditTrail.h"
#include "cli/AdminCommands.h"
#include "cli/ExitCodes.h"
#include "store/PostgreSqlResultStore.h"
#include "store/SqliteResultStore.h"
#include "store/StoreForwarder.h"
#include "store/StoreFixture.h"
#include "store/TestServer.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

using namespace qvt;
using namespace qvt::test;

namespace {

const QString kPassword = QStringLiteral("station-pass-1");

// A connection of the administrator (the store's owner) for the test's own SQL.
struct Admin {
  explicit Admin(const TestServer& server) {
    const StoreUrl url = ParseStoreUrl(server.url);
    db = QSqlDatabase::addDatabase("QPSQL", "roles-admin");
    db.setHostName(url.host);
    db.setPort(url.port);
    db.setDatabaseName(url.database);
    db.setUserName(url.user);
    db.open();
  }
  ~Admin() {
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("roles-admin");
  }
  bool Exec(const QString& sql) {
    QSqlQuery query(db);
    if (query.exec(sql)) return true;
    qWarning() << sql << query.lastError().text();
    return false;
  }
  QVariant Value(const QString& sql) {
    QSqlQuery query(db);
    return query.exec(sql) && query.next() ? query.value(0) : QVariant();
  }
  QSqlDatabase db;
};

std::unique_ptr<PostgreSqlResultStore> StationStore(const TestServer& server, const QString& role) {
  StoreUrl url = ParseStoreUrl(server.url);
  url.user = role;
  StoreStatus status;
  auto store = PostgreSqlResultStore::Open(url, kPassword, &status);
  if (!store) qWarning() << status.message;
  return store;
}

}  // namespace

class TestServerRoles : public QObject {
  Q_OBJECT

 private slots:
  void aStationChangesOnlyItsOwnRows();
  void auditEntriesGoWithTheRows();
  void entriesCutOffTheServersEndShow();
};

void TestServerRoles::aStationChangesOnlyItsOwnRows() {
  const std::optional<TestServer> server = TestServer::Find();
  if (!server) QSKIP("no PostgreSQL server programs");
  QVERIFY(server->Reset());
  QStringList out, err;
  cli::AdminContext context;
  context.station = "admin-desk";
  context.actor = "system:dba";
  context.clock = [] { return QDateTime::currentDateTimeUtc(); };
  context.print = [&out](const QString& line) { out << line; };
  context.printError = [&err](const QString& line) { err << line; };
  auto run = [&](const QStringList& arguments) { return cli::RunAdminCommand(arguments, context); };
  // Twice: setting the roles up again changes nothing.
  for (int i = 0; i < 2; ++i)
    QVERIFY2(run({"station", "server-roles", "--store", server->url}) == cli::kExitPass, qPrintable(err.join('\n')));
  QCOMPARE(run({"station", "server-map", "st_a", "host-a", "--store", server->url}), cli::kExitPass);
  QCOMPARE(run({"station", "server-map", "st_b", "host-b", "--store", server->url}), cli::kExitPass);
  {
    Admin admin(*server);
    for (const char* role : {"st_a", "st_b"}) {
      admin.Exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(QLatin1String(role)));
      QVERIFY(admin.Exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2' IN ROLE qvt_station")
                             .arg(QLatin1String(role), kPassword)));
    }
  }
  auto a = StationStore(*server, "st_a");
  auto b = StationStore(*server, "st_b");
  QVERIFY(a && b);

  // Each station writes its own run, row and audit entry through the store.
  RunOpening opening = SampleOpening();
  opening.station.hostName = "host-a";
  qint64 runA = 0, runB = 0;
  QVERIFY(a->BeginRun(opening, &runA).ok);
  QVERIFY(a->AppendRow(runA, SampleRow(1)).ok);
  QVERIFY(a->AppendRow(runA, SampleRow(1, 1, "FAIL")).ok);  // a held row replaced
  opening.station.hostName = "host-b";
  QVERIFY(b->BeginRun(opening, &runB).ok);
  QVERIFY(b->AppendRow(runB, SampleRow(1)).ok);
  QVERIFY(b->EndRun(runB, RunClosing{RunVerdict::Pass, QDateTime::currentDateTimeUtc()}).ok);
  QVERIFY(AuditTrail(*a, "host-a", [] { return QDateTime::currentDateTimeUtc(); }).Record("1042", "log-in", "x").ok);

  // Station A trying station B's rows.
  QVERIFY2(!a->EndRun(runB, RunClosing{RunVerdict::Fail, QDateTime::currentDateTimeUtc()}).ok, "ended B's run");
  QVERIFY(!a->AppendRow(runB, SampleRow(1, 1, "FAIL")).ok);
  QVERIFY(!a->AppendRow(runB, SampleRow(2)).ok);
  opening.station.hostName = "host-b";
  QVERIFY(!a->BeginRun(opening, &runA).ok);
  QVERIFY(!AuditTrail(*a, "host-b", [] { return QDateTime::currentDateTimeUtc(); }).Record("1042", "log-in", "x").ok);
  {
    // And straight in SQL, past the program.
    StoreUrl url = ParseStoreUrl(server->url);
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "as-station-a");
    db.setHostName(url.host);
    db.setPort(url.port);
    db.setDatabaseName(url.database);
    db.setUserName("st_a");
    db.setPassword(kPassword);
    QVERIFY(db.open());
    QSqlQuery update(db);
    QVERIFY(update.exec(QStringLiteral("UPDATE run SET verdict = 'FAIL' WHERE id = %1").arg(runB)));
    QCOMPARE(update.numRowsAffected(), 0);
    QVERIFY(update.exec(QStringLiteral("UPDATE run SET verdict = 'STOP' WHERE id = %1").arg(runA)));
    QCOMPARE(update.numRowsAffected(), 1);
    // Once its end is recorded, the station's own run stays as it was.
    QVERIFY(a->EndRun(runA, RunClosing{RunVerdict::Fail, QDateTime::currentDateTimeUtc()}).ok);
    for (const QString& refused :
         {QStringLiteral("UPDATE run SET verdict = 'PASS' WHERE id = %1"),
          QStringLiteral("UPDATE run SET ended_utc = NULL WHERE id = %1"),
          QStringLiteral("UPDATE run SET operator_name = 'someone else' WHERE id = %1"),
          QStringLiteral("UPDATE run SET dut_serial = 'SN-other' WHERE id = %1")}) {
      QSqlQuery query(db);
      QVERIFY2(!query.exec(refused.arg(runA)), qPrintable(refused));
      QVERIFY2(query.lastError().text().contains("has ended") ||
                   query.lastError().text().contains("permission denied"),
               qPrintable(query.lastError().text()));
    }
    QVERIFY(!a->EndRun(runA, RunClosing{RunVerdict::Pass, QDateTime::currentDateTimeUtc()}).ok);
    // Forwarded entries of another station are refused as appended ones are.
    AuditEntry foreign;
    foreign.station = "host-b";
    foreign.seq = 9;
    foreign.utc = QDateTime::currentDateTimeUtc();
    foreign.event = "log-in";
    foreign.entryHash = AuditEntryHash(foreign);
    QVERIFY(!a->StoreForwardedAudit({foreign}).ok);
    for (const QString& refused : {QStringLiteral("DELETE FROM run_row"), QStringLiteral("DELETE FROM run"),
                                   QStringLiteral("UPDATE audit_entry SET reason = 'x'"),
                                   QStringLiteral("DELETE FROM audit_entry"),
                                   QStringLiteral("INSERT INTO station_role VALUES ('st_a', 'host-b')"),
                                   QStringLiteral("UPDATE audit_mark SET highest_seq = 0"),
                                   QStringLiteral("DELETE FROM audit_mark"),
                                   QStringLiteral("UPDATE station SET host_name = 'host-a'")}) {
      QSqlQuery query(db);
      QVERIFY2(!query.exec(refused), qPrintable(refused));
      QVERIFY2(query.lastError().text().contains("permission denied"), qPrintable(query.lastError().text()));
    }
    // Every result stays readable (the history of a shared store).
    QSqlQuery read(db);
    QVERIFY(read.exec("SELECT count(*) FROM run") && read.next());
    QCOMPARE(read.value(0).toInt(), 2);
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("as-station-a");
  }
  {
    // A run that ended before the forwarder sent it goes in one batch with
    // its rows, and again unchanged when the station did not hear the server.
    QTemporaryDir dir;
    auto local = SqliteResultStore::Open(dir.filePath("local.sqlite"), nullptr);
    QVERIFY(local);
    local->SetForwardQueue(true);
    RunOpening later = SampleOpening();
    later.station.hostName = "host-a";
    qint64 id = 0;
    QVERIFY(local->BeginRun(later, &id).ok);
    QVERIFY(local->AppendRow(id, SampleRow(1)).ok);
    QVERIFY(local->AppendRow(id, SampleRow(2)).ok);
    QVERIFY(local->EndRun(id, RunClosing{RunVerdict::Pass, QDateTime::currentDateTimeUtc()}).ok);
    StoreStatus status;
    const std::vector<ForwardItem> items = local->NextForwardItems(100, &status);
    QVERIFY(status.ok);
    for (int i = 0; i < 2; ++i) {
      const StoreStatus sent = a->StoreForwarded(items);
      QVERIFY2(sent.ok, qPrintable(sent.message));
    }
  }
  Admin admin(*server);
  QCOMPARE(admin.Value("SELECT count(*) FROM run_row r JOIN run u ON u.id = r.run_id "
                       "WHERE u.verdict = 'PASS' AND u.station_id IN (SELECT id FROM station WHERE host_name = 'host-a')")
               .toInt(),
           2);
  QCOMPARE(admin.Value(QStringLiteral("SELECT verdict FROM run WHERE id = %1").arg(runA)).toString(), QString("FAIL"));
  // The owner still corrects a closed run.
  QVERIFY(admin.Exec(QStringLiteral("UPDATE run SET operator_name = 'corrected' WHERE id = %1").arg(runA)));
  QCOMPARE(admin.Value(QStringLiteral("SELECT verdict FROM run WHERE id = %1").arg(runB)).toString(), QString("PASS"));
  QCOMPARE(admin.Value(QStringLiteral("SELECT verdict FROM run_row WHERE run_id = %1").arg(runB)).toString(),
           QString("PASS"));
  QCOMPARE(admin.Value(QStringLiteral("SELECT count(*) FROM run_row WHERE run_id = %1").arg(runB)).toInt(), 1);
  QCOMPARE(admin.Value("SELECT count(*) FROM audit_entry WHERE station = 'host-a'").toInt(), 1);
  // The administration's own entries are in a chain of their own, not the desk's.
  QCOMPARE(admin.Value("SELECT count(*) FROM audit_entry WHERE station = '(server administration)'").toInt(), 4);
  QCOMPARE(admin.Value("SELECT count(*) FROM audit_entry WHERE station = 'admin-desk'").toInt(), 0);
  a.reset();
  b.reset();
  QVERIFY(admin.Exec("DROP OWNED BY st_a, st_b"));
  QVERIFY(admin.Exec("DROP ROLE st_a"));
  QVERIFY(admin.Exec("DROP ROLE st_b"));
}

// The station's chain reaches the server through the forwarder: the
// entries written while nothing forwarded (a killed station) at the next
// start, later ones as they come, and the server's copy verifies. A store
// whose chain does not go on as the server's is not sent.
void TestServerRoles::auditEntriesGoWithTheRows() {
  const std::optional<TestServer> server = TestServer::Find();
  if (!server) QSKIP("no PostgreSQL server programs");
  QVERIFY(server->Reset());
  QTemporaryDir dir;
  const QString local = "sqlite:" + dir.filePath("qvt-results.sqlite");
  QStringList out, err;
  cli::AdminContext context;
  context.station = "host-a";
  context.actor = "system:dba";
  context.defaultStoreUrl = local;
  context.clock = [] { return QDateTime::currentDateTimeUtc(); };
  context.print = [&out](const QString& line) { out << line; };
  context.printError = [&err](const QString& line) { err << line; };
  const auto clock = [] { return QDateTime::currentDateTimeUtc(); };
  StoreForwarder::Options fast;
  fast.firstRetryMs = 20;
  fast.pollMs = 100;
  {
    auto store = SqliteResultStore::Open(dir.filePath("qvt-results.sqlite"), nullptr);
    QVERIFY(store);
    AuditTrail trail(*store, "host-a", clock);
    for (const char* event : {"log-in", "procedure saved", "log-out"}) QVERIFY(trail.Record("1042", event, "x").ok);
  }
  {
    StoreForwarder forwarder(local, server->url, fast);
    forwarder.Start();
    QCOMPARE(forwarder.WaitUntilSent(20000), 0);
    QCOMPARE(forwarder.WaitingAuditEntries(), 0);
    auto store = SqliteResultStore::Open(dir.filePath("qvt-results.sqlite"), nullptr);
    QVERIFY(AuditTrail(*store, "host-a", clock).Record("1042", "log-in", "x", {}, {}, "again").ok);
    forwarder.Nudge();
    QCOMPARE(forwarder.WaitUntilSent(20000), 0);
    QCOMPARE(forwarder.WaitingAuditEntries(), 0);
  }
  // A station command given the server writes the station's file and sends it.
  context.policyPath = dir.filePath("policy.conf");
  QVERIFY2(cli::RunAdminCommand({"station", "policy", "set", "idle_minutes", "20", "--store", server->url}, context) ==
               cli::kExitPass,
           qPrintable(err.join('\n')));
  Admin admin(*server);
  QCOMPARE(admin.Value("SELECT count(*) FROM audit_entry WHERE station = 'host-a'").toInt(), 5);
  QCOMPARE(admin.Value("SELECT reason FROM audit_entry WHERE station = 'host-a' AND seq = 4").toString(),
           QString("again"));
  QCOMPARE(admin.Value("SELECT event FROM audit_entry WHERE station = 'host-a' AND seq = 5").toString(),
           QString("policy changed"));
  out.clear();
  QVERIFY2(cli::RunAdminCommand({"audit", "--store", server->url, "--verify"}, context) == cli::kExitPass,
           qPrintable(err.join('\n')));
  QCOMPARE(out, QStringList({"audit trail verified: 5 entries",
                             "the station's file " + local + " holds the server's 5 entries of host-a"}));

  // A store made anew at the station (the old one set aside) starts a
  // chain of its own: it stays here, and the operator is told once.
  QTemporaryDir fresh;
  {
    auto store = SqliteResultStore::Open(fresh.filePath("qvt-results.sqlite"), nullptr);
    QVERIFY(AuditTrail(*store, "host-a", clock).Record("1042", "store renamed", "x").ok);
  }
  StoreForwarder forwarder("sqlite:" + fresh.filePath("qvt-results.sqlite"), server->url, fast);
  QStringList problems;
  QObject::connect(&forwarder, &StoreForwarder::problem, [&problems](const QString& text) { problems << text; });
  forwarder.Start();
  forwarder.WaitUntilSent(1500);
  QCOMPARE(problems.size(), 1);
  QVERIFY2(problems.front().contains("station host-a") && problems.front().contains("entry 5 differs"),
           qPrintable(problems.front()));
  QCOMPARE(admin.Value("SELECT count(*) FROM audit_entry WHERE station = 'host-a'").toInt(), 5);

  // The file's owner takes its last entry out and covers every trace the
  // file itself could show: only the server's copy tells.
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "owner");
    db.setDatabaseName(dir.filePath("qvt-results.sqlite"));
    QVERIFY(db.open());
    QSqlQuery query(db);
    for (const char* statement :
         {"DROP TRIGGER audit_entry_no_delete", "DELETE FROM audit_entry WHERE seq = 5",
          "CREATE TRIGGER audit_entry_no_delete BEFORE DELETE ON audit_entry "
          "BEGIN SELECT RAISE(ABORT, 'audit entries are append-only'); END",
          "UPDATE sqlite_sequence SET seq = 4 WHERE name = 'audit_entry'"})
      QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
    db.close();
  }
  QSqlDatabase::removeDatabase("owner");
  out.clear();
  err.clear();
  QCOMPARE(cli::RunAdminCommand({"audit", "--store", local, "--verify"}, context), cli::kExitPass);
  QCOMPARE(cli::RunAdminCommand({"audit", "--store", server->url, "--verify"}, context), cli::kExitFail);
  QCOMPARE(err.size(), 1);
  QVERIFY2(err[0].contains("does not hold the server's copy at station host-a, entry 5") &&
               err[0].contains("on the server but no longer in this store"),
           qPrintable(err[0]));
  // A server trigger switched off lets its owner's changes through.
  QVERIFY(admin.Exec("ALTER TABLE audit_entry DISABLE TRIGGER audit_entry_append_only"));
  err.clear();
  QCOMPARE(cli::RunAdminCommand({"audit", "--store", server->url, "--verify"}, context), cli::kExitFail);
  QVERIFY2(err.join('\n').contains("the append-only trigger audit_entry_append_only is missing, disabled or changed"),
           qPrintable(err.join('\n')));
  QVERIFY(admin.Exec("ALTER TABLE audit_entry ENABLE TRIGGER audit_entry_append_only"));
}

// The owner switches the server's guard off and takes the last entries
// away: the mark kept by the owner's trigger still knows how far the chain
// went, and the station's file names the entries the server lacks.
void TestServerRoles::entriesCutOffTheServersEndShow() {
  const std::optional<TestServer> server = TestServer::Find();
  if (!server) QSKIP("no PostgreSQL server programs");
  QVERIFY(server->Reset());
  QTemporaryDir dir;
  const QString local = "sqlite:" + dir.filePath("qvt-results.sqlite");
  QStringList out, err;
  cli::AdminContext context;
  context.station = "host-a";
  context.actor = "system:dba";
  context.defaultStoreUrl = local;
  context.clock = [] { return QDateTime::currentDateTimeUtc(); };
  context.print = [&out](const QString& line) { out << line; };
  context.printError = [&err](const QString& line) { err << line; };
  QVERIFY2(cli::RunAdminCommand({"station", "server-roles", "--store", server->url}, context) == cli::kExitPass,
           qPrintable(err.join('\n')));
  const auto clock = [] { return QDateTime::currentDateTimeUtc(); };
  {
    auto store = SqliteResultStore::Open(dir.filePath("qvt-results.sqlite"), nullptr);
    QVERIFY(store);
    AuditTrail trail(*store, "host-a", clock);
    for (const char* event : {"log-in", "procedure saved", "procedure released", "log-out"})
      QVERIFY(trail.Record("1042", event, "x").ok);
  }
  StoreForwarder::Options fast;
  fast.firstRetryMs = 20;
  fast.pollMs = 100;
  {
    StoreForwarder forwarder(local, server->url, fast);
    forwarder.Start();
    QCOMPARE(forwarder.WaitUntilSent(20000), 0);
    QCOMPARE(forwarder.WaitingAuditEntries(), 0);
  }
  err.clear();
  QVERIFY2(cli::RunAdminCommand({"audit", "--store", server->url, "--verify"}, context) == cli::kExitPass,
           qPrintable(err.join('\n')));
  Admin admin(*server);
  QVERIFY(admin.Exec("ALTER TABLE audit_entry DISABLE TRIGGER audit_entry_append_only"));
  QVERIFY(admin.Exec("DELETE FROM audit_entry WHERE station = 'host-a' AND seq >= 3"));
  QVERIFY(admin.Exec("ALTER TABLE audit_entry ENABLE TRIGGER audit_entry_append_only"));
  err.clear();
  QCOMPARE(cli::RunAdminCommand({"audit", "--store", server->url, "--verify"}, context), cli::kExitFail);
  const QString faults = err.join('\n');
  QVERIFY2(faults.contains("lost entries at its end: station host-a wrote 4 entries on the server, the last it "
                           "holds is number 2"),
           qPrintable(faults));
  for (const char* seq : {"entry 3 ", "entry 4 "})
    QVERIFY2(faults.contains(QStringLiteral("the server lacks %1of station host-a").arg(QLatin1String(seq))),
             qPrintable(faults));

  // A station command whose entries cannot go on (a store made anew, its
  // chain conflicting with the server's) makes its change and says so.
  QTemporaryDir fresh;
  {
    auto store = SqliteResultStore::Open(fresh.filePath("qvt-results.sqlite"), nullptr);
    QVERIFY(store);
    QVERIFY(AuditTrail(*store, "host-a", clock).Record("1042", "store renamed", "x").ok);
  }
  context.defaultStoreUrl = "sqlite:" + fresh.filePath("qvt-results.sqlite");
  context.policyPath = fresh.filePath("policy.conf");
  err.clear();
  QCOMPARE(cli::RunAdminCommand({"station", "policy", "set", "idle_minutes", "20", "--store", server->url}, context),
           cli::kExitInstrument);
  QVERIFY2(err.join('\n').contains("audit entries cannot be sent"), qPrintable(err.join('\n')));
}

QTEST_GUILESS_MAIN(TestServerRoles)
#include "TestServerRoles.moc"
