// The audit trail's part of the SQL store.

#include "store/SqlResultStore.h"

#include <QSqlQuery>

namespace qvt {

namespace {
constexpr int kChainTries = 3;  // another program of the station appended at the same moment

// An empty field is stored as empty text, never NULL.
QVariant Text(const QString& text) { return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text); }
}  // namespace

StoreStatus SqlResultStore::AppendAuditEntry(AuditEntry* entry) {
  if (!entry->utc.isValid()) entry->utc = QDateTime::currentDateTimeUtc();
  entry->utc = entry->utc.toUTC();
  QSqlError error;
  for (int attempt = 0; attempt < kChainTries; ++attempt) {
    QSqlQuery query(Db());
    if (!query.exec(dialect_.BeginWrite())) return Failure(query.lastError());
    QSqlQuery last(Db());
    last.prepare(QStringLiteral(
        "SELECT seq, entry_hash FROM audit_entry WHERE station = ? ORDER BY seq DESC LIMIT 1"));
    last.addBindValue(entry->station);
    if (!Exec(last, &error)) return Rollback(error);
    entry->seq = 1;
    entry->previousHash.clear();
    if (last.next()) {
      entry->seq = last.value(0).toLongLong() + 1;
      entry->previousHash = last.value(1).toString().toLatin1();
    }
    last.finish();
    entry->entryHash = AuditEntryHash(*entry);
    QSqlQuery insert(Db());
    insert.prepare(QStringLiteral(
        "INSERT INTO audit_entry (station, seq, utc_ms, user_id, event, object, old_value, "
        "new_value, reason, previous_hash, entry_hash) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const QVariant& value :
         {Text(entry->station), QVariant(entry->seq), QVariant(entry->utc.toMSecsSinceEpoch()),
          Text(entry->userId), Text(entry->event), Text(entry->object), Text(entry->oldValue),
          Text(entry->newValue), Text(entry->reason), Text(QString::fromLatin1(entry->previousHash)),
          Text(QString::fromLatin1(entry->entryHash))})
      insert.addBindValue(value);
    if (Exec(insert, &error) && Commit(&error)) return StoreStatus::Ok();
    QSqlQuery(Db()).exec(QStringLiteral("ROLLBACK"));
  }
  return Failure(error);
}

std::vector<AuditEntry> SqlResultStore::AuditEntries(const AuditQuery& filter, StoreStatus* status) {
  std::vector<AuditEntry> entries;
  QString sql = QStringLiteral(
      "SELECT seq, utc_ms, station, user_id, event, object, old_value, new_value, reason, "
      "previous_hash, entry_hash FROM audit_entry WHERE 1 = 1");
  QVariantList values;
  if (filter.sinceUtc.isValid()) {
    sql += QStringLiteral(" AND utc_ms >= ?");
    values << filter.sinceUtc.toMSecsSinceEpoch();
  }
  if (!filter.station.isEmpty()) {
    sql += QStringLiteral(" AND station = ?");
    values << filter.station;
  }
  if (!filter.object.isEmpty()) {
    sql += QStringLiteral(" AND object = ?");
    values << filter.object;
  }
  // The rows' own order as well: two entries claiming one place (which the
  // unique key refuses, unless it was dropped) keep the order they were put in.
  sql += QStringLiteral(" ORDER BY station, seq, id");
  QSqlQuery query(Db());
  query.setForwardOnly(true);
  query.prepare(sql);
  for (const QVariant& value : values) query.addBindValue(value);
  QSqlError error;
  if (!Exec(query, &error)) {
    if (status) *status = Failure(error);
    return entries;
  }
  while (query.next()) {
    AuditEntry entry;
    entry.seq = query.value(0).toLongLong();
    entry.utc = QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong()).toUTC();
    entry.station = query.value(2).toString();
    entry.userId = query.value(3).toString();
    entry.event = query.value(4).toString();
    entry.object = query.value(5).toString();
    entry.oldValue = query.value(6).toString();
    entry.newValue = query.value(7).toString();
    entry.reason = query.value(8).toString();
    entry.previousHash = query.value(9).toString().toLatin1();
    entry.entryHash = query.value(10).toString().toLatin1();
    entries.push_back(std::move(entry));
  }
  if (status) *status = StoreStatus::Ok();
  return entries;
}

}  // namespace qvt
