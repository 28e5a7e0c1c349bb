// The audit trail's part of the SQL store.

#include "store/SqlResultStore.h"

#include "store/StoreSchema.h"

#include <QHash>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>

namespace qvt {

namespace {
constexpr int kChainTries = 3;  // another program of the station appended at the same moment
constexpr int kDecisionBeginTries = 10;  // each a busy wait of the store's own

// An empty field is stored as empty text, never NULL.
QVariant Text(const QString& text) { return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text); }

// EntryFrom reads these columns by position, from seq at 0 to entry_hash at 10, so the order here
// and the indexes there must change together.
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

// Chains the entry to the station's last one and inserts it, filling in seq, previousHash and
// entryHash of *entry on the way. It neither begins nor ends a transaction: the caller holds one
// and rolls back on false. *entry is changed even when the insert fails.
bool SqlResultStore::AppendAuditInOpenTransaction(AuditEntry* entry, QSqlError* error) {
  if (!entry->utc.isValid()) entry->utc = QDateTime::currentDateTimeUtc();
  entry->utc = entry->utc.toUTC();
  QSqlQuery last(Db());
  last.prepare(QStringLiteral("SELECT seq, entry_hash FROM audit_entry WHERE station = ? ORDER BY seq DESC LIMIT 1"));
  last.addBindValue(entry->station);
  if (!Exec(last, error)) return false;
  // The values for a station without entries: number 1 and an empty previous hash. If the last
  // entry is number 41, the new one becomes 42 and carries the hash of 41. The old hash is cleared
  // because a retry passes the same entry again.
  entry->seq = 1;
  entry->previousHash.clear();
  if (last.next()) {
    entry->seq = last.value(0).toLongLong() + 1;
    entry->previousHash = last.value(1).toString().toLatin1();
  }
  last.finish();
  // Taken once the time, number and previous hash are final; a field changed below this line could
  // be stored with a hash that no longer fits it.
  entry->entryHash = AuditEntryHash(*entry);
  QSqlQuery insert(Db());
  insert.prepare(QStringLiteral(
      "INSERT INTO audit_entry (station, seq, utc_ms, user_id, event, object, old_value, "
      "new_value, reason, previous_hash, entry_hash) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  // The order is that of the INSERT's column list, which starts with station and then seq, unlike
  // kEntryColumns.
  for (const QVariant& value :
       {Text(entry->station), QVariant(entry->seq), QVariant(entry->utc.toMSecsSinceEpoch()),
        Text(entry->userId), Text(entry->event), Text(entry->object), Text(entry->oldValue),
        Text(entry->newValue), Text(entry->reason), Text(QString::fromLatin1(entry->previousHash)),
        Text(QString::fromLatin1(entry->entryHash))})
    insert.addBindValue(value);
  return Exec(insert, error);
}

// Each attempt is a whole transaction that reads the end of the chain afresh. If another program
// has taken number 42 in between, the unique key refuses this one, and the next attempt finds 42
// as the last and tries 43. A failed begin is returned at once, without another attempt.
StoreStatus SqlResultStore::AppendAuditEntry(AuditEntry* entry) {
  QSqlError error;
  for (int attempt = 0; attempt < kChainTries; ++attempt) {
    QSqlQuery query(Db());
    if (!query.exec(dialect_.BeginWrite())) return Failure(query.lastError());
    if (AppendAuditInOpenTransaction(entry, &error) && Commit(&error)) return StoreStatus::Ok();
    // The failed transaction must end before the next attempt can begin one; error keeps the
    // reason for the return after the loop.
    QSqlQuery(Db()).exec(QStringLiteral("ROLLBACK"));
  }
  return Failure(error);
}

// Reads the user's latest entries, lets decide answer with new ones and appends those, all in one
// write transaction, so no other program can append between the reading and the answer. decide
// runs while the lock is held: it should be quick and must not begin a transaction on this store.
StoreStatus SqlResultStore::AppendAuditDecided(const QString& station, const QString& userId,
                                               const QStringList& events, int limit, const AuditDecision& decide) {
  // Waiting for the others' turns: each holds the write lock for one check.
  QSqlError error;
  // The loop ends at the first begin that works. When none does, no transaction is open, so the
  // last error is returned without a rollback.
  bool begun = false;
  for (int attempt = 0; attempt < kDecisionBeginTries && !begun; ++attempt) {
    QSqlQuery begin(Db());
    begun = begin.exec(dialect_.BeginWrite());
    if (!begun) error = begin.lastError();
  }
  if (!begun) return Failure(error);
  if (const QString lock = dialect_.LockForAuditDecision(); !lock.isEmpty()) {
    QSqlQuery locked(Db());
    locked.prepare(lock);
    locked.addBindValue(station);
    if (!Exec(locked, &error)) return Rollback(error);
  }
  // Read after the lock is held; an earlier read could miss an entry that another program was just
  // committing.
  std::vector<AuditEntry> latest;
  if (!ReadLatestAudit(station, userId, events, limit, &latest, &error)) return Rollback(error);
  // Each entry is a copy, and its station is overwritten so that it joins the chain locked above.
  // Several entries chain to one another, as each append sees the one before it in this
  // transaction: after number 7, two decided entries become 8 and 9, and 9 carries the hash of 8.
  for (AuditEntry entry : decide(latest)) {
    entry.station = station;
    if (!AppendAuditInOpenTransaction(&entry, &error)) return Rollback(error);
  }
  if (!Commit(&error)) return Rollback(error);
  return StoreStatus::Ok();
}

// Adds one condition and its bound value for each filter field that is set; 1 = 1 lets each of
// them begin with AND. A filter with nothing set reads the whole trail. On failure the list is
// empty and the reason is in status, which may be null.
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
  // The bound is inclusive: 5 gives entries 5, 6 and on. Zero or less sets no bound.
  if (filter.fromSeq > 0) {
    sql += QStringLiteral(" AND seq >= ?");
    values << filter.fromSeq;
  }
  // The rows' own order as well: two entries claiming one place (which the
  // unique key refuses, unless it was dropped) keep the order they were put in.
  sql += QStringLiteral(" ORDER BY station, seq, id");
  // Applied after the sort, so the limit keeps the lowest numbers of the first station. Zero or
  // less means no limit.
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

// Gives the newest entries first and adds them to *entries without clearing it. It opens no
// transaction of its own, so AppendAuditDecided can call it inside the one it holds.
bool SqlResultStore::ReadLatestAudit(const QString& station, const QString& userId,
                                                  const QStringList& events, int limit,
                                                  std::vector<AuditEntry>* entries, QSqlError* error) {
  QStringList marks;
  // One mark for each event: three events give IN (?, ?, ?), bound after station and user.
  for (qsizetype i = 0; i < events.size(); ++i) marks << QStringLiteral("?");
  QSqlQuery query(Db());
  query.setForwardOnly(true);
  // The first arg call fills %1 and %2 together, the second the limit. A limit of zero or less
  // still reads one entry.
  query.prepare(QStringLiteral("SELECT %1 FROM audit_entry WHERE station = ? AND user_id = ? "
                               "AND event IN (%2) ORDER BY seq DESC LIMIT %3")
                    .arg(QLatin1String(kEntryColumns), marks.join(QStringLiteral(", ")))
                    .arg(std::max(1, limit)));
  query.addBindValue(station);
  query.addBindValue(userId);
  for (const QString& event : events) query.addBindValue(event);
  if (!Exec(query, error)) return false;
  while (query.next()) entries->push_back(EntryFrom(query));
  return true;
}

// The same read outside a write transaction: the answer may be out of date once it returns, so a
// decision that leads to an entry belongs in AppendAuditDecided.
std::vector<AuditEntry> SqlResultStore::LatestAuditEntries(const QString& station, const QString& userId,
                                                          const QStringList& events, int limit,
                                                          StoreStatus* status) {
  std::vector<AuditEntry> entries;
  QSqlError error;
  if (!ReadLatestAudit(station, userId, events, limit, &entries, &error)) {
    if (status) *status = Failure(error);
    return {};
  }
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

// Finds the highest number first and then reads that one entry through AuditEntries. An empty
// result with an Ok status means that the station has no entries.
std::optional<AuditEntry> SqlResultStore::LastAuditEntry(const QString& station, StoreStatus* status) {
  QSqlQuery query(Db());
  query.prepare(QStringLiteral("SELECT max(seq) FROM audit_entry WHERE station = ?"));
  query.addBindValue(station);
  QSqlError error;
  if (!Exec(query, &error)) {
    if (status) *status = Failure(error);
    return std::nullopt;
  }
  // max() over no entries still gives one row, holding NULL, which reads as 0.
  const qint64 last = query.next() ? query.value(0).toLongLong() : 0;
  query.finish();
  if (last <= 0) {
    if (status) *status = StoreStatus::Ok();
    return std::nullopt;
  }
  // With a highest number of 42 this asks for entries from 42 on, at most one.
  AuditQuery at;
  at.station = station;
  at.fromSeq = last;
  at.limit = 1;
  // AuditEntries sets status itself, so a failed read is reported even though the result is merely
  // empty.
  std::vector<AuditEntry> entries = AuditEntries(at, status);
  if (entries.empty()) return std::nullopt;
  return std::move(entries.front());
}

// Stores a batch completely or not at all. Numbers and hashes are taken from the entries and not
// computed, unlike in AppendAuditInOpenTransaction. Sending 10 to 12 again when 10 and 11 are
// already held adds just 12.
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
    // Fourteen values: eleven for the columns, then station, seq and entry hash once more for the
    // NOT EXISTS test.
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

// Findings go into the result and do not make the call fail; status reports a failure when a query
// could not be run. What can be checked differs: SQLite has its kept trigger texts and its id
// counter, PostgreSQL its catalogue and the table audit_mark.
SqlResultStore::AuditIntegrity SqlResultStore::CheckAuditIntegrity(StoreStatus* status) {
  AuditIntegrity integrity;
  QSqlQuery query(Db());
  query.setForwardOnly(true);
  // Takes the error of the query that has just failed, so it must be called before query runs
  // anything else. The findings gathered so far are returned with it.
  auto failed = [&]() {
    if (status) *status = Failure(query.lastError());
    return integrity;
  };
  if (dialect_.BackEnd() == SqlBackEnd::Sqlite) {
    // SQLite keeps each trigger's statement as it was made: one that is
    // missing, or made again to let a change through, differs.
    QHash<QString, QString> held;
    if (!query.exec(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND "
                                   "tbl_name = 'audit_entry'")))
      return failed();
    while (query.next()) held.insert(query.value(0).toString(), query.value(1).toString().simplified());
    // The name is the third word of the statement: CREATE TRIGGER x BEFORE gives x. With IF NOT
    // EXISTS in the statement this would give IF instead.
    for (const QString& statement : AuditGuardStatements(dialect_)) {
      const QString name = statement.section(u' ', 2, 2);
      // Both texts are compared with their white space collapsed, so a different layout is not
      // taken for a change.
      if (!held.contains(name))
        integrity.guardFaults << QStringLiteral("the append-only trigger %1 is missing").arg(name);
      else if (held.value(name) != statement.simplified())
        integrity.guardFaults << QStringLiteral("the append-only trigger %1 was changed").arg(name);
    }
    // AUTOINCREMENT never gives a number twice and remembers the highest.
    if (!query.exec(QStringLiteral("SELECT (SELECT seq FROM sqlite_sequence WHERE name = 'audit_entry'), "
                                   "(SELECT max(id) FROM audit_entry)")))
      return failed();
    // If 120 was written and 118 is the highest held, the entries at the end are gone. Both
    // numbers are handed on without being compared here; NULL from an empty table reads as 0.
    if (query.next()) {
      integrity.highestWritten = query.value(0).toLongLong();
      integrity.highestHeld = query.value(1).toLongLong();
    }
  } else {
    if (!query.exec(QStringLiteral(
            "SELECT t.tgname, t.tgenabled, pg_get_triggerdef(t.oid), p.prosrc FROM pg_trigger t "
            "JOIN pg_proc p ON p.oid = t.tgfoid WHERE t.tgrelid = 'audit_entry'::regclass AND NOT t.tgisinternal")))
      return failed();
    // One trigger has to meet all the conditions. In pg_trigger, O and A are the states that fire
    // in an ordinary session; D is disabled and R fires in replica mode alone.
    bool whole = false;
    while (query.next()) {
      const QString definition = query.value(2).toString();
      const QString enabled = query.value(1).toString();
      if (query.value(0).toString() == u"audit_entry_append_only" && (enabled == u"O" || enabled == u"A") &&
          definition.contains(QStringLiteral("BEFORE")) && definition.contains(QStringLiteral("UPDATE")) &&
          definition.contains(QStringLiteral("DELETE")) && definition.contains(QStringLiteral("FOR EACH ROW")) &&
          query.value(3).toString().contains(QStringLiteral("RAISE EXCEPTION")))
        whole = true;
    }
    if (!whole)
      integrity.guardFaults << QStringLiteral("the append-only trigger audit_entry_append_only is missing, "
                                              "disabled or changed");
    // The mark is kept by the owner's trigger and no station may write it.
    if (!query.exec(QStringLiteral("SELECT to_regclass('audit_mark') IS NOT NULL")) || !query.next()) return failed();
    // to_regclass gives NULL for a table that does not exist, where a plain cast would raise an
    // error. Without the table there is no mark to compare with: highestTaken stays empty and no
    // fault is noted.
    if (query.value(0).toBool()) {
      if (!query.exec(QStringLiteral("SELECT tgenabled FROM pg_trigger WHERE tgrelid = 'audit_entry'::regclass "
                                     "AND tgname = 'audit_entry_mark'")))
        return failed();
      if (!query.next() || query.value(0).toString() == u"D")
        integrity.guardFaults << QStringLiteral("the trigger audit_entry_mark that keeps each station's highest "
                                                "entry is missing or disabled");
      if (!query.exec(QStringLiteral("SELECT m.station, m.highest_seq, coalesce((SELECT max(e.seq) FROM audit_entry e "
                                     "WHERE e.station = m.station), 0) FROM audit_mark m ORDER BY m.station")))
        return failed();
      // A mark of 50 with 47 as the highest entry held is reported as a cut chain. A station with
      // a mark but no entries counts as 0 and is reported too.
      while (query.next()) {
        integrity.highestTaken.insert(query.value(0).toString(), query.value(1).toLongLong());
        if (query.value(2).toLongLong() < query.value(1).toLongLong())
          integrity.cutChains << QStringLiteral("station %1 wrote %2 entries on the server, the last it holds is "
                                                "number %3")
                                     .arg(query.value(0).toString())
                                     .arg(query.value(1).toLongLong())
                                     .arg(query.value(2).toLongLong());
      }
    }
  }
  // Ok says that the check was carried out, even when it found faults.
  if (status) *status = StoreStatus::Ok();
  return integrity;
}

}  // namespace qvt
