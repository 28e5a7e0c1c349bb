// The administrator's statements on the SQL store.

#include "store/SqlResultStore.h"

#include <QSqlQuery>

namespace qvt {

StoreStatus SqlResultStore::Administer(const QStringList& statements, const QVariantList& values) {
  QSqlQuery begin(Db());
  if (!begin.exec(QStringLiteral("BEGIN"))) return Failure(begin.lastError());
  QSqlError error;
  for (const QString& statement : statements) {
    QSqlQuery query(Db());
    // Only statements with ? take the values; the others (DDL, GRANT, DO)
    // cannot be prepared by the server and run as they are.
    if (!statement.contains(u'?')) {
      if (!query.exec(statement)) return Rollback(query.lastError());
      continue;
    }
    query.prepare(statement);
    for (const QVariant& value : values) query.addBindValue(value);
    if (!Exec(query, &error)) return Rollback(error);
  }
  if (!Commit(&error)) return Rollback(error);
  return StoreStatus::Ok();
}

}  // namespace qvt
