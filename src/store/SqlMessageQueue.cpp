// The marks of the messages a station still owes the plant's systems.

#include "store/SqlResultStore.h"

#include "store/MessageSink.h"

#include <QSqlQuery>

namespace qvt {

// Runs inside the caller's transaction, so that the end of a run and its messages are stored
// together. It writes nothing and succeeds when no sinks are set, the schema is older than 10 or
// BeginRun noted the run as an engineering one.
bool SqlResultStore::EnqueueMessages(qint64 runId, QSqlError* error) {
  if (messageSinks_.isEmpty() || schemaVersion_ < 10 || engineeringRuns_.contains(runId)) return true;
  for (const QString& sink : messageSinks_) {
    // A run ended twice (a store replaced under a running run writes it
    // again) still owes one message per sink.
    QSqlQuery insert(Db());
    // A mark already refused does not count as owed, so the run gets a new one beside it.
    insert.prepare(QStringLiteral("INSERT INTO message_queue (run_id, sink) SELECT ?, ? WHERE NOT EXISTS "
                                  "(SELECT 1 FROM message_queue WHERE run_id = ? AND sink = ? AND refusal IS NULL)"));
    insert.addBindValue(runId);
    insert.addBindValue(sink);
    insert.addBindValue(runId);
    insert.addBindValue(sink);
    if (!Exec(insert, error)) return false;
  }
  return true;
}

// Gives the oldest waiting mark stored under the sink's own name or under its kind. The mark stays
// in the queue, and the same one comes back until MessageDelivered or MessageRefused is called for
// it. No value with an Ok status means that nothing waits.
std::optional<SqlResultStore::MessageMark> SqlResultStore::NextMessage(const QString& sink, StoreStatus* status) {
  QSqlQuery query(Db());
  query.setForwardOnly(true);
  query.prepare(QStringLiteral("SELECT seq, run_id FROM message_queue WHERE (sink = ? OR sink = ?) AND "
                               "refusal IS NULL ORDER BY seq LIMIT 1"));
  query.addBindValue(sink);
  query.addBindValue(MessageSinkKind(sink));
  QSqlError error;
  if (!Exec(query, &error)) {
    if (status) *status = Failure(error);
    return std::nullopt;
  }
  if (status) *status = StoreStatus::Ok();
  if (!query.next()) return std::nullopt;
  return MessageMark{query.value(0).toLongLong(), query.value(1).toLongLong()};
}

// A number that is no longer in the queue is no error.
StoreStatus SqlResultStore::MessageDelivered(qint64 seq) {
  QSqlQuery query(Db());
  query.prepare(QStringLiteral("DELETE FROM message_queue WHERE seq = ?"));
  query.addBindValue(seq);
  QSqlError error;
  if (!Exec(query, &error)) return Failure(error);
  return StoreStatus::Ok();
}

// The row is kept with its reason, but a refusal that is not NULL takes it out of what NextMessage
// and the counts see.
StoreStatus SqlResultStore::MessageRefused(qint64 seq, const QString& refusal) {
  QSqlQuery query(Db());
  query.prepare(QStringLiteral("UPDATE message_queue SET refusal = ? WHERE seq = ?"));
  // A null string would be stored as NULL and leave the message waiting, so an empty reason gets a
  // word of its own.
  query.addBindValue(refusal.isEmpty() ? QStringLiteral("refused") : refusal);
  query.addBindValue(seq);
  QSqlError error;
  if (!Exec(query, &error)) return Failure(error);
  return StoreStatus::Ok();
}

// Matches names and kinds as NextMessage does. Two sinks of one kind add that kind once, and no
// mark is counted twice.
int SqlResultStore::WaitingMessages(const QStringList& sinks, StoreStatus* status) {
  if (status) *status = StoreStatus::Ok();
  if (sinks.isEmpty() || schemaVersion_ < 10) return 0;
  QStringList keys;
  for (const QString& sink : sinks) keys << sink << MessageSinkKind(sink);
  keys.removeDuplicates();
  QStringList marks;
  for (qsizetype i = 0; i < keys.size(); ++i) marks << QStringLiteral("?");
  QSqlQuery query(Db());
  query.setForwardOnly(true);
  query.prepare(QStringLiteral("SELECT count(*) FROM message_queue WHERE refusal IS NULL AND sink IN (%1)")
                    .arg(marks.join(u',')));
  for (const QString& key : keys) query.addBindValue(key);
  QSqlError error;
  if (!Exec(query, &error) || !query.next()) {
    // When the query ran but gave no row, error was never set, so the query's own is taken.
    if (status) *status = Failure(error.isValid() ? error : query.lastError());
    return 0;
  }
  return query.value(0).toInt();
}

// Groups by the text as stored, a name or a kind; the sink whose oldest message has waited longest
// comes first.
std::vector<SqlResultStore::WaitingSink> SqlResultStore::WaitingMessagesBySink(StoreStatus* status) {
  if (status) *status = StoreStatus::Ok();
  std::vector<WaitingSink> waiting;
  if (schemaVersion_ < 10) return waiting;
  QSqlQuery query(Db());
  query.setForwardOnly(true);
  query.prepare(QStringLiteral("SELECT sink, count(*) FROM message_queue WHERE refusal IS NULL GROUP BY sink "
                               "ORDER BY min(seq)"));
  QSqlError error;
  if (!Exec(query, &error)) {
    if (status) *status = Failure(error);
    return {};
  }
  while (query.next()) waiting.push_back({query.value(0).toString(), query.value(1).toInt()});
  return waiting;
}

}  // namespace qvt
