// The audit trail's part of the SQL store.

#include "store/SqlResultStore.h"

#include <QSqlQuery>
#include <QStringList>

#include <algorithm>

namespace qvt {

namespace {
constexpr int kChainTries = 3;  // another program of the station appended at the same moment

// An empty field is stored as empty text, never NULL.
QVariant Text(const QString& text) { return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text); }

const char* const kEntryColumns =
    "seq, utc_ms, station, user_id, event, object, old_value, new_value, reason, previous_hash, entry_hash";

// One row of kEntryColumns.
AuditEntry EntryFrom(const QSqlQuery& query) {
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
  return entry;
}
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
  QString sql = QStringLiteral("SELECT %1 FROM audit_entry WHERE 1 = 1").arg(QLatin1String(kEntryColumns));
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
  if (filter.fromSeq > 0) {
    sql += QStringLiteral(" AND seq >= ?");
    values << filter.fromSeq;
  }
  // The rows' own order as well: two entries claiming one place (which the
  // unique key refuses, unless it was dropped) keep the order they were put in.
  sql += QStringLiteral(" ORDER BY station, seq, id");
  if (filter.limit > 0) sql += QStringLiteral(" LIMIT %1").arg(filter.limit);
  QSqlQuery query(Db());
  query.setForwardOnly(true);
  query.prepare(sql);
  for (const QVariant& value : values) query.addBindValue(value);
  QSqlError error;
  if (!Exec(query, &error)) {
    if (status) *status = Failure(error);
    return entries;
  }
  while (query.next()) entries.push_back(EntryFrom(query));
  if (status) *status = StoreStatus::Ok();
  return entries;
}

std::vector<AuditEntry> SqlResultStore::LatestAuditEntries(const QString& station, const QString& userId,
                                                          const QStringList& events, int limit,
                                                          StoreStatus* status) {
  std::vector<AuditEntry> entries;
  QStringList marks;
  for (qsizetype i = 0; i < events.size(); ++i) marks << QStringLiteral("?");
  QSqlQuery query(Db());
  query.setForwardOnly(true);
  query.prepare(QStringLiteral("SELECT %1 FROM audit_entry WHERE station = ? AND user_id = ? "
                               "AND event IN (%2) ORDER BY seq DESC LIMIT %3")
                    .arg(QLatin1String(kEntryColumns), marks.join(QStringLiteral(", ")))
                    .arg(std::max(1, limit)));
  query.addBindValue(station);
  query.addBindValue(userId);
  for (const QString& event : events) query.addBindValue(event);
  QSqlError error;
  if (!Exec(query, &error)) {
    if (status) *status = Failure(error);
    return entries;
  }
  while (query.next()) entries.push_back(EntryFrom(query));
  if (status) *status = StoreStatus::Ok();
  return entries;
}

QStringList SqlResultStore::AuditStations(StoreStatus* status) {
  QStringList stations;
  QSqlQuery query(Db());
  query.setForwardOnly(true);
  if (!query.exec(QStringLiteral("SELECT DISTINCT station FROM audit_entry ORDER BY station"))) {
    if (status) *status = Failure(query.lastError());
    return stations;
  }
  while (query.next()) stations << query.value(0).toString();
  if (status) *status = StoreStatus::Ok();
  return stations;
}

std::optional<AuditEntry> SqlResultStore::LastAuditEntry(const QString& station, StoreStatus* status) {
  QSqlQuery query(Db());
  query.prepare(QStringLiteral("SELECT max(seq) FROM audit_entry WHERE station = ?"));
  query.addBindValue(station);
  QSqlError error;
  if (!Exec(query, &error)) {
    if (status) *status = Failure(error);
    return std::nullopt;
  }
  const qint64 last = query.next() ? query.value(0).toLongLong() : 0;
  query.finish();
  if (last <= 0) {
    if (status) *status = StoreStatus::Ok();
    return std::nullopt;
  }
  AuditQuery at;
  at.station = station;
  at.fromSeq = last;
  at.limit = 1;
  std::vector<AuditEntry> entries = AuditEntries(at, status);
  if (entries.empty()) return std::nullopt;
  return std::move(entries.front());
}

StoreStatus SqlResultStore::StoreForwardedAudit(const std::vector<AuditEntry>& entries) {
  if (entries.empty()) return StoreStatus::Ok();
  QSqlQuery begin(Db());
  if (!begin.exec(dialect_.BeginWrite())) return Failure(begin.lastError());
  QSqlError error;
  QSqlQuery insert(Db());
  // Stored as the station wrote them, hashes and all: the server's copy
  // walks as the station's own does. One already there is kept once.
  insert.prepare(QStringLiteral(
      "INSERT INTO audit_entry (station, seq, utc_ms, user_id, event, object, old_value, new_value, reason, "
      "previous_hash, entry_hash) SELECT ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ? WHERE NOT EXISTS "
      "(SELECT 1 FROM audit_entry WHERE station = ? AND seq = ? AND entry_hash = ?)"));
  for (const AuditEntry& entry : entries) {
    for (const QVariant& value :
         {Text(entry.station), QVariant(entry.seq), QVariant(entry.utc.toMSecsSinceEpoch()), Text(entry.userId),
          Text(entry.event), Text(entry.object), Text(entry.oldValue), Text(entry.newValue), Text(entry.reason),
          Text(QString::fromLatin1(entry.previousHash)), Text(QString::fromLatin1(entry.entryHash)),
          Text(entry.station), QVariant(entry.seq), Text(QString::fromLatin1(entry.entryHash))})
      insert.addBindValue(value);
    // A different entry in the same place breaks the unique key: the
    // whole batch is refused.
    if (!Exec(insert, &error)) return Rollback(error);
  }
  if (!Commit(&error)) return Rollback(error);
  return StoreStatus::Ok();
}

}  // namespace qvt
