#include "store/PostgreSqlResultStore.h"

#include "store/StoreMessages.h"

#include <QSqlQuery>

#include <atomic>

namespace qvt {

namespace {

QString NextConnectionName() {
  static std::atomic<int> counter{0};
  return QStringLiteral("qvt-server-%1").arg(counter.fetch_add(1));
}

QString DriverText(const QSqlError& error) {
  const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
  return text.simplified();
}

bool Mentions(const QString& text, std::initializer_list<const char*> parts) {
  for (const char* part : parts)
    if (text.contains(QLatin1String(part), Qt::CaseInsensitive)) return true;
  return false;
}

}  // namespace

StoreFault FaultOfPostgreSqlError(const QSqlError& error) {
  const QString state = error.nativeErrorCode();
  const QString text = DriverText(error);
  if (state == QLatin1String("28P01") || state == QLatin1String("28000") ||
      Mentions(text, {"password authentication failed", "authentication failed"}))
    return StoreFault::Authentication;
  if (Mentions(text, {"no password supplied", "password is required"})) return StoreFault::NeedsPassword;
  if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P")) ||
      state == QLatin1String("3D000") ||
      Mentions(text, {"could not connect", "connection refused", "connection to server", "server closed the connection",
                      "could not translate host name", "timeout expired", "no connection to the server",
                      "terminating connection", "the database system is"}))
    return StoreFault::Unreachable;
  if (state == QLatin1String("53100")) return StoreFault::Full;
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
  if (!hasTimeout) options << QStringLiteral("connect_timeout=5");
  db.setConnectOptions(options.join(u';'));
  const bool opened = db.open(url.user, password);
  if (!opened) {
    out = PostgreSqlFailure(server, db.lastError());
    return nullptr;
  }
  QSqlQuery session(db);
  // Times come back in UTC whatever the server's own zone.
  if (!session.exec(QStringLiteral("SET TIME ZONE 'UTC'"))) {
    out = PostgreSqlFailure(server, session.lastError());
    return nullptr;
  }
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
      out = PostgreSqlFailure(server, QSqlError(migrated.driverText, migrated.driverText, QSqlError::StatementError,
                                                migrated.nativeCode));
      return nullptr;
  }
  store->PrepareRowStatements();
  store->FindSerialIndex();
  out = StoreStatus::Ok();
  return store;
}

}  // namespace qvt
