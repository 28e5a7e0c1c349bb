/*
 * Opens a PostgreSQL server as a store through Qt's QPSQL driver and sorts the driver's errors
 * into the store's own faults. Open works in a fixed order: connect, set the session's time zone
 * and time limits, note how the link is secured, bring the schema up to date, then prepare the row
 * statements. A failed connect, session setting or schema check ends it with null and a status
 * that names the server. The socket noted on the way is what Interrupt takes to break off a call
 * that blocks.
 */
#include "store/PostgreSqlResultStore.h"

#include "store/StoreMessages.h"

#include <QSqlDriver>
#include <QSqlQuery>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#include <sys/socket.h>
#endif

#include <atomic>

namespace qvt {

namespace {

// Qt keeps its connections in one table by name, and adding a name in use replaces the connection
// that had it. So each store gets a number of its own, qvt-server-0, then qvt-server-1; the
// counter is atomic so that two threads cannot draw the same one.
QString NextConnectionName() {
  static std::atomic<int> counter{0};
  return QStringLiteral("qvt-server-%1").arg(counter.fetch_add(1));
}

// libpq's messages often span several lines; simplified() folds line breaks and runs of spaces
// into single spaces, so the text fits within a sentence.
QString DriverText(const QSqlError& error) {
  const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
  return text.simplified();
}

bool Mentions(const QString& text, std::initializer_list<const char*> parts) {
  for (const char* part : parts)
    if (text.contains(QLatin1String(part), Qt::CaseInsensitive)) return true;
  return false;
}

// Each statement and each wait for a lock has an end, so a table locked by
// another session or a server that stalls never holds the forwarder for long.
constexpr int kStatementTimeoutMs = 15000;
// Shorter than the statement limit, so a statement stuck behind a lock gives up after 5 s and not
// after 15.
constexpr int kLockTimeoutMs = 5000;
constexpr int kConnectTimeoutSeconds = 5;

// libpq's own socket of the connection, asked of the libpq the driver has
// loaded already (this program does not link libpq itself).
int SocketOf(const QSqlDatabase& db) {
#ifdef Q_OS_UNIX
  const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
  // The driver names libpq's connection by its struct's name.
  const char* type = handle.typeName();
  // The cast below reads the handle as a bare pointer, so the type name must match first. Another
  // driver's handle gives -1, which Interrupt ignores.
  if (!handle.isValid() || (qstrcmp(type, "PGconn*") != 0 && qstrcmp(type, "pg_conn*") != 0)) return -1;
  void* connection = *static_cast<void* const*>(handle.constData());
  using SocketFunction = int (*)(const void*);
  // Looked up once, and the result is kept for the life of the process, null included. So the
  // first call must come after the driver has brought libpq in; Open asks only after its
  // connection is open. RTLD_NOLOAD finds a library already loaded and never loads a second one.
  static const SocketFunction socketOf = []() -> SocketFunction {
    void* library = dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD);
    return library ? reinterpret_cast<SocketFunction>(dlsym(library, "PQsocket")) : nullptr;
  }();
  return socketOf && connection ? socketOf(connection) : -1;
#else
  Q_UNUSED(db);
  return -1;
#endif
}

}  // namespace

QString LinkSecurityText(const PostgreSqlResultStore::LinkSecurity& security) {
  if (!security.encrypted) return QStringLiteral("not encrypted");
  return security.certificateVerified ? QStringLiteral("encrypted, certificate verified")
                                      : QStringLiteral("encrypted, certificate not verified");
}

// Shuts the socket down but does not close it: the descriptor stays libpq's to close, so its
// number cannot pass to another file while libpq still uses it. Outside Unix this does nothing.
void PostgreSqlResultStore::Interrupt(int socket) {
#ifdef Q_OS_UNIX
  // The blocked read returns at once; libpq then reports the connection lost.
  if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
#else
  Q_UNUSED(socket);
#endif
}

// The order of the checks matters. A refused log-in can read "connection to server at ... failed:
// FATAL: password authentication failed", which also holds a phrase of the Unreachable check, so
// the password faults are looked for first. The text is searched as well as the SQLSTATE because a
// connect that fails may bring no code.
StoreFault FaultOfPostgreSqlError(const QSqlError& error) {
  const QString state = error.nativeErrorCode();
  const QString text = DriverText(error);
  if (state == QLatin1String("28P01") || state == QLatin1String("28000") ||
      Mentions(text, {"password authentication failed", "authentication failed"}))
    return StoreFault::Authentication;
  if (Mentions(text, {"no password supplied", "password is required"})) return StoreFault::NeedsPassword;
  // The prefixes take in whole groups of codes: 08 the connection exceptions, 57P a server that
  // shuts down or is still starting. A database that does not exist (3D000) counts as unreachable
  // too.
  if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P")) ||
      state == QLatin1String("3D000") ||
      Mentions(text, {"could not connect", "connection refused", "connection to server", "server closed the connection",
                      "could not translate host name", "timeout expired", "no connection to the server",
                      "terminating connection", "the database system is"}))
    return StoreFault::Unreachable;
  if (state == QLatin1String("53100")) return StoreFault::Full;
  // A missing privilege (42501) and a read-only transaction (25006) are one fault here, as either
  // keeps the store from writing.
  if (state == QLatin1String("42501") || state == QLatin1String("25006")) return StoreFault::ReadOnly;
  // Serialisation failures and deadlocks go away when tried again.
  if (state == QLatin1String("40001") || state == QLatin1String("40P01")) return StoreFault::Locked;
  return StoreFault::Other;
}

StoreStatus PostgreSqlFailure(const QString& server, const QSqlError& error) {
  const StoreFault fault = FaultOfPostgreSqlError(error);
  const QString driver = DriverText(error);
  QString reason;
  switch (fault) {
    case StoreFault::Authentication:
      reason = storetext::kAuthentication.arg(driver);
      break;
    case StoreFault::NeedsPassword:
      reason = storetext::kNeedsPassword;
      break;
    case StoreFault::Unreachable:
      reason = storetext::kUnreachable.arg(driver);
      break;
    case StoreFault::Full:
      reason = storetext::kServerFull.arg(driver);
      break;
    case StoreFault::ReadOnly:
      reason = storetext::kNoPrivilege.arg(driver);
      break;
    // Locked and Other end here: the fault still tells them apart, while the sentence only passes
    // on the driver's text.
    default:
      reason = storetext::kOther.arg(driver);
      break;
  }
  return StoreStatus::Failed(fault, storetext::kStoreFault.arg(server, reason));
}

PostgreSqlResultStore::PostgreSqlResultStore(QString location, QString connectionName, int schemaVersion)
    : SqlResultStore(SqlBackEnd::PostgreSql, std::move(location), std::move(connectionName), schemaVersion) {}

PostgreSqlResultStore::~PostgreSqlResultStore() = default;

StoreStatus PostgreSqlResultStore::Failure(const QSqlError& error) const {
  return PostgreSqlFailure(Location(), error);
}

std::unique_ptr<PostgreSqlResultStore> PostgreSqlResultStore::Open(const StoreUrl& url, const QString& password,
                                                                   StoreStatus* status, int schemaVersion) {
  StoreStatus ignored;
  StoreStatus& out = status ? *status : ignored;
  const QString server = url.Display();
  // Never libpq's defaults (the local socket as the system user) in place
  // of an address that was refused.
  if (url.kind != StoreUrl::Kind::PostgreSql) {
    out = StoreStatus::Failed(StoreFault::CannotOpen,
                              url.problem.isEmpty() ? storetext::kBadUrl.arg(server) : url.problem);
    return nullptr;
  }
  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
    out = StoreStatus::Failed(StoreFault::CannotOpen, storetext::kStoreFault.arg(server, storetext::kNoPsqlDriver));
    return nullptr;
  }
  std::unique_ptr<PostgreSqlResultStore> store(
      new PostgreSqlResultStore(server, NextConnectionName(), schemaVersion));
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), store->ConnectionName());
  db.setHostName(url.host);
  db.setPort(url.port);
  db.setDatabaseName(url.database);
  db.setUserName(url.user);
  QStringList options = url.connectOptions;
  // A server that does not answer must not hold a caller for long.
  bool hasTimeout = false;
  for (const QString& option : options) hasTimeout = hasTimeout || option.startsWith(QLatin1String("connect_timeout="));
  // A limit given in the URL is kept: connect_timeout=20 there stays 20, and without one
  // connect_timeout=5 is added. Qt takes the options as one text, parted by semicolons.
  if (!hasTimeout) options << QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutSeconds);
  db.setConnectOptions(options.join(u';'));
  // Given to open() and not set on `db`, since QSqlDatabase does not keep a password passed this
  // way.
  const bool opened = db.open(url.user, password);
  if (!opened) {
    out = PostgreSqlFailure(server, db.lastError());
    return nullptr;
  }
  store->socket_ = SocketOf(db);
  QSqlQuery session(db);
  // Times come back in UTC whatever the server's own zone.
  for (const QString& statement : {QStringLiteral("SET TIME ZONE 'UTC'"),
                                   QStringLiteral("SET statement_timeout = %1").arg(kStatementTimeoutMs),
                                   QStringLiteral("SET lock_timeout = %1").arg(kLockTimeoutMs)}) {
    // SET lasts for this session only, so each new connection runs all three; one that fails ends
    // the opening, as the store must not work without its time limits.
    if (!session.exec(statement)) {
      out = PostgreSqlFailure(server, session.lastError());
      return nullptr;
    }
  }
  // The view has a row per server process, and the pid picks this connection's own. A query that
  // fails or finds no row does not stop the opening.
  if (session.exec(QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()")) && session.next())
    store->security_.encrypted = session.value(0).toBool();
  session.finish();
  // In these two modes libpq refuses to connect unless the certificate passes its check, so an
  // open, encrypted link shows that it did. With sslmode "require" the link counts as encrypted
  // but not verified.
  store->security_.certificateVerified =
      store->security_.encrypted &&
      (url.sslMode == QLatin1String("verify-ca") || url.sslMode == QLatin1String("verify-full"));
  const SchemaOutcome migrated = MigrateStore(db, store->Dialect(), schemaVersion);
  switch (migrated.check) {
    case SchemaCheck::UpToDate:
      break;
    case SchemaCheck::Newer:
      out = StoreStatus::Failed(StoreFault::NewerSchema,
                                storetext::kStoreFault.arg(server, storetext::kNewerSchema.arg(migrated.foundVersion)
                                                                       .arg(LatestSchemaVersion())));
      return nullptr;
    case SchemaCheck::NotOurs:
      out = StoreStatus::Failed(StoreFault::NotAStore, storetext::kStoreFault.arg(server, storetext::kNotAStore));
      return nullptr;
    case SchemaCheck::Failed:
      // The migration reports text and code, not a QSqlError; one is built from them so that the
      // same sorting applies, and a code of 42501 becomes ReadOnly here too.
      out = PostgreSqlFailure(server, QSqlError(migrated.driverText, migrated.driverText, QSqlError::StatementError,
                                                migrated.nativeCode));
      return nullptr;
  }
  // Reached only with the schema up to date, so both calls can count on its tables.
  store->PrepareRowStatements();
  store->FindSerialIndex();
  out = StoreStatus::Ok();
  return store;
}

}  // namespace qvt
