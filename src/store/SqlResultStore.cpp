/*
 * Writes and reads test runs over one named Qt connection. BeginRun, AppendRow, EndRun and
 * StoreForwarded each wrap the private writers in one transaction; the writers themselves neither
 * begin nor end one. Marks queued beside the data are turned into items by NextForwardItems and
 * deleted by AcknowledgeForwarded. Ids learned inside a transaction wait in the uncommitted maps
 * until Commit succeeds, and Rollback drops them. Columns that a lower schemaVersion_ lacks are
 * left out of the statements. CountRuns and FindRuns build their conditions with the same helpers.
 */
#include "store/SqlResultStore.h"

#include "store/RowColumns.h"
#include "store/SerialSearch.h"
#include "store/StoreMessages.h"

#include <QCryptographicHash>

#include <algorithm>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QUuid>

namespace qvt {

namespace {

// LoadRunHeader compares the stored text with Single, so a changed word here would make stored
// runs read back in the wrong mode.
QString ModeText(bool singleMode) {
  return singleMode ? QStringLiteral("Single") : QStringLiteral("Sequence");
}

QString JoinedColumns(const std::vector<const char*>& columns, const QString& prefix = {}) {
  QStringList names;
  for (const char* column : columns) names << prefix + QLatin1String(column);
  return names.join(QStringLiteral(", "));
}

// A count of 3 gives ?, ?, ? and a count of 0 an empty text.
QString Placeholders(std::size_t count) {
  QStringList marks;
  for (std::size_t i = 0; i < count; ++i) marks << QStringLiteral("?");
  return marks.join(QStringLiteral(", "));
}

// Adds to what is already bound, so callers can bind more values afterwards, as FindRuns does with
// limit and offset.
void Bind(QSqlQuery& query, const QVariantList& values) {
  for (const QVariant& value : values) query.addBindValue(value);
}

// For a statement that ran but gave no row where one was needed: it makes an error that passes
// through Rollback and Failure as a driver's error does.
QSqlError StatementError(const char* text) {
  return QSqlError(QString::fromLatin1(text), QString::fromLatin1(text), QSqlError::StatementError);
}

// The columns that give a row back as the grid showed it, with its readings
// and verdict; `typed` when the store has their columns.
QStringList RowColumns(bool typed) {
  // RowFrom reads the columns in just this order. The record number must stay first, because
  // NextForwardItems tests that column for NULL to see whether the row exists.
  QStringList columns{QStringLiteral("rr.record_no"), QStringLiteral("rr.loop")};
  for (const TextColumn& t : MeasuredTextColumns()) columns << QStringLiteral("rr.") + QLatin1String(t.column);
  for (const TextColumn& t : StepSettingTextColumns()) columns << QStringLiteral("s.") + QLatin1String(t.column);
  if (typed)
    for (const char* column : TypedReadingColumns()) columns << QStringLiteral("rr.") + QLatin1String(column);
  return columns;
}

// Takes the columns of RowColumns starting at position first, which is 0 in LoadRun and 4 in
// NextForwardItems. typed must be the same as in the call that built the query, or the positions
// no longer match.
RunRow RowFrom(const QSqlQuery& query, int first, bool typed) {
  RunRow row;
  row.recordNo = query.value(first).toInt();
  row.cells[kResultLoop] = GridLoopText(query.value(first + 1));
  int at = first + 2;
  for (const TextColumn& t : MeasuredTextColumns())
    row.cells[static_cast<std::size_t>(t.gridColumn)] = query.value(at++).toString();
  for (const TextColumn& t : StepSettingTextColumns())
    row.cells[static_cast<std::size_t>(t.gridColumn)] = query.value(at++).toString();
  // Without the typed columns the values stay invalid but keep their number, so SetTypedValues
  // gets a list of the same length either way.
  std::vector<QVariant> values(TypedReadingColumns().size());
  if (typed)
    for (QVariant& value : values) value = query.value(at++);
  SetTypedValues(&row, values);
  return row;
}

}  // namespace

// Keeps the names and the version and opens nothing; Db looks the connection up by its name.
SqlResultStore::SqlResultStore(SqlBackEnd backEnd, QString location, QString connectionName, int schemaVersion)
    : location_(std::move(location)),
      connectionName_(std::move(connectionName)),
      schemaVersion_(schemaVersion),
      dialect_(backEnd) {}

// Qt wants no query or database handle in use when a connection is removed. The prepared
// statements therefore go first, and the inner scope ends the local handle before removeDatabase
// runs.
SqlResultStore::~SqlResultStore() {
  insertRow_.reset();
  insertSetting_.reset();
  selectSetting_.reset();
  {
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (db.isOpen()) db.close();
  }
  QSqlDatabase::removeDatabase(connectionName_);
}

// false keeps Qt from opening a closed connection as a side effect. Qt allows a connection to be
// used in the thread that created it, which holds for whatever is called on this store.
QSqlDatabase SqlResultStore::Db() const { return QSqlDatabase::database(connectionName_, false); }

// Ends the transaction and forgets the ids learned in it, since the rows they name are undone; a
// kept id would tie later rows to a setting that is not there. The error was taken before ROLLBACK
// runs, so the caller gets the original cause.
StoreStatus SqlResultStore::Rollback(const QSqlError& error) {
  QSqlQuery(Db()).exec(QStringLiteral("ROLLBACK"));
  uncommittedSettingIds_.clear();
  uncommittedRunIds_.clear();
  return Failure(error);
}

// *error is written on failure alone, so an error that is still invalid later means that no
// statement failed here.
bool SqlResultStore::Exec(QSqlQuery& query, QSqlError* error) {
  if (query.exec()) return true;
  *error = query.lastError();
  return false;
}

// When COMMIT fails, the transaction may still be open and the uncommitted ids are kept; the
// caller must go on to Rollback, as the callers in this class do.
bool SqlResultStore::Commit(QSqlError* error) {
  QSqlQuery query(Db());
  if (!query.exec(QStringLiteral("COMMIT"))) {
    *error = query.lastError();
    return false;
  }
  // From here on the ids are known to be stored, and later transactions may use them without
  // asking again.
  for (auto it = uncommittedSettingIds_.cbegin(); it != uncommittedSettingIds_.cend(); ++it)
    stepSettingIds_.insert(it.key(), it.value());
  for (auto it = uncommittedRunIds_.cbegin(); it != uncommittedRunIds_.cend(); ++it)
    runIdsByUid_.insert(it.key(), it.value());
  uncommittedSettingIds_.clear();
  uncommittedRunIds_.clear();
  return true;
}

// Prepares the three statements that WriteRow and StepSettingId use for each row, so it must have
// run before the first row is written. A row sent twice under the same run and record number
// replaces the first instead of failing.
void SqlResultStore::PrepareRowStatements() {
  const QSqlDatabase db = Db();
  const std::vector<const char*> measured = MeasuredColumns(Typed());
  QStringList updates;
  // The record number is part of the conflict key and is the same on both sides; each other column
  // x gets x = excluded.x, the new row's value.
  for (const char* column : measured)
    if (QLatin1String(column) != QLatin1String("record_no"))
      updates << QStringLiteral("%1 = excluded.%1").arg(QLatin1String(column));
  updates << QStringLiteral("step_setting_id = excluded.step_setting_id");
  insertRow_ = std::make_unique<QSqlQuery>(db);
  insertRow_->prepare(QStringLiteral("INSERT INTO run_row (run_id, step_setting_id, %1) VALUES (?, ?, %2) "
                                     "ON CONFLICT (run_id, record_no) DO UPDATE SET %3")
                          .arg(JoinedColumns(measured), Placeholders(measured.size()), updates.join(QStringLiteral(", "))));
  // Rows with the same settings share one step_setting row, found by its content_key.
  const std::vector<const char*> settings = StepSettingColumns();
  insertSetting_ = std::make_unique<QSqlQuery>(db);
  insertSetting_->prepare(QStringLiteral("INSERT INTO step_setting (%1) VALUES (%2) ON CONFLICT (content_key) DO NOTHING")
                              .arg(JoinedColumns(settings), Placeholders(settings.size())));
  selectSetting_ = std::make_unique<QSqlQuery>(db);
  selectSetting_->prepare(QStringLiteral("SELECT id FROM step_setting WHERE content_key = ?"));
}

// Insert-if-missing, then read: with ON CONFLICT DO NOTHING two stations
// adding the same instrument at once both end with the one row, where a
// look-up followed by an insert would let both insert.
bool SqlResultStore::IdOf(const QString& insertSql, const QString& selectSql,
                          const QVariantList& values, qint64* id, QSqlError* error) {
  // The same values are bound to both statements, so the INSERT and the SELECT must have the same
  // marks in the same order.
  QSqlQuery insert(Db());
  insert.prepare(insertSql);
  Bind(insert, values);
  if (!Exec(insert, error)) return false;
  QSqlQuery select(Db());
  select.prepare(selectSql);
  Bind(select, values);
  if (!Exec(select, error)) return false;
  if (!select.next()) {
    *error = StatementError("no id");
    return false;
  }
  *id = select.value(0).toLongLong();
  return true;
}

// The first value must be the content key; the list may not be empty. Ids are looked up in both
// maps, those committed and those of this transaction, so that many rows with the same settings
// cost one insert and one read.
bool SqlResultStore::StepSettingId(const std::vector<StoreColumnValue>& values, qint64* id, QSqlError* error) {
  const QString key = values.front().value.toString();
  for (const auto* known : {&stepSettingIds_, &uncommittedSettingIds_}) {
    if (const auto cached = known->constFind(key); cached != known->constEnd()) {
      *id = cached.value();
      return true;
    }
  }
  // The insert does nothing when the setting exists, so it gives no id to rely on; the SELECT
  // after it finds the row in both cases.
  for (const StoreColumnValue& value : values) insertSetting_->addBindValue(value.value);
  if (!Exec(*insertSetting_, error)) return false;
  selectSetting_->addBindValue(key);
  if (!Exec(*selectSetting_, error)) return false;
  const bool found = selectSetting_->next();
  if (found) *id = selectSetting_->value(0).toLongLong();
  // The statement is kept for the next row; finishing it ends the read, so it is not still active
  // when the transaction commits.
  selectSetting_->finish();
  if (!found) {
    *error = StatementError("no step setting");
    return false;
  }
  // Not yet in stepSettingIds_: the row may still be rolled back.
  uncommittedSettingIds_.insert(key, *id);
  return true;
}

// Writes station, instrument and procedure first, because the run refers to their ids. closing is
// null for a run that has just begun: its end stays empty and its verdict is Incomplete. Must be
// called inside a transaction; *runId is set once the run's row is written.
bool SqlResultStore::WriteRun(const RunOpening& opening, const QString& uid, const RunClosing* closing,
                              qint64* runId, QSqlError* error) {
  qint64 stationId = 0;
  qint64 instrumentId = 0;
  qint64 procedureId = 0;
  // A station row stands for a host name with a program version. After a program update the same
  // host gets a second row, which is why the searches by host match a set of station ids.
  if (!IdOf(QStringLiteral("INSERT INTO station (host_name, program_version) VALUES (?, ?) "
                           "ON CONFLICT (host_name, program_version) DO NOTHING"),
            QStringLiteral("SELECT id FROM station WHERE host_name = ? AND program_version = ?"),
            {TextValue(opening.station.hostName), TextValue(opening.station.programVersion)},
            &stationId, error))
    return false;
  if (!IdOf(QStringLiteral("INSERT INTO instrument (model, serial_no, firmware) VALUES (?, ?, ?) "
                           "ON CONFLICT (model, serial_no, firmware) DO NOTHING"),
            QStringLiteral("SELECT id FROM instrument WHERE model = ? AND serial_no = ? AND firmware = ?"),
            {TextValue(opening.instrument.model), TextValue(opening.instrument.serialNo),
             TextValue(opening.instrument.firmware)},
            &instrumentId, error))
    return false;
  // The hash names the steps; a caller that did not compute it gets it here.
  const QByteArray sha = opening.procedure.sha256Hex.isEmpty()
                             ? QCryptographicHash::hash(opening.procedure.stepLines, QCryptographicHash::Sha256).toHex()
                             : opening.procedure.sha256Hex;
  {
    // IdOf does not fit here: the insert binds the hash and the steps, the SELECT the hash alone.
    QSqlQuery insert(Db());
    insert.prepare(QStringLiteral("INSERT INTO procedure (sha256, step_lines) VALUES (?, ?) "
                                  "ON CONFLICT (sha256) DO NOTHING"));
    insert.addBindValue(QString::fromLatin1(sha));
    // A null byte array would be stored as NULL; a procedure without steps is stored as empty
    // bytes.
    insert.addBindValue(opening.procedure.stepLines.isNull() ? QByteArray("") : opening.procedure.stepLines);
    if (!Exec(insert, error)) return false;
    QSqlQuery select(Db());
    select.prepare(QStringLiteral("SELECT id FROM procedure WHERE sha256 = ?"));
    select.addBindValue(QString::fromLatin1(sha));
    if (!Exec(select, error)) return false;
    if (!select.next()) {
      *error = StatementError("no procedure");
      return false;
    }
    procedureId = select.value(0).toLongLong();
  }
  QSqlQuery insert(Db());
  // The uid exists from schema 2 on, the file hash and the calibration columns from 7 on. Each
  // adds its columns and its marks to the statement, and the binding below must follow the same
  // two conditions.
  const bool withUid = schemaVersion_ >= 2;
  const bool withFileHash = schemaVersion_ >= 7;
  // A run sent again (its end, or a batch the server stored before the
  // station heard so) updates the one row of its uid.
  insert.prepare(QStringLiteral("INSERT INTO run (station_id, instrument_id, procedure_id, procedure_name, "
                                "procedure_file, operator_name, dut_serial, mode, loops_set, started_utc, "
                                "ended_utc, verdict%1%4) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?%2%5)%3 RETURNING id")
                     .arg(withUid ? QStringLiteral(", uid") : QString(), withUid ? QStringLiteral(", ?") : QString(),
                          withUid ? QStringLiteral(" ON CONFLICT (uid) DO UPDATE SET ended_utc = excluded.ended_utc, "
                                                   "verdict = excluded.verdict")
                                  : QString(),
                          withFileHash ? QStringLiteral(", procedure_file_sha256, calibration_certificate, "
                                                        "calibration_due")
                                       : QString(),
                          withFileHash ? QStringLiteral(", ?, ?, ?") : QString()));
  const bool ended = closing && closing->endedUtc.isValid();
  // Twelve values in the order of the fixed columns; the uid and then the three later columns
  // follow them. When the uid is already stored, the conflict clause takes over just the end and
  // the verdict, so the start time, serial and operator of the first writing stay.
  Bind(insert, {stationId, instrumentId, procedureId, TextValue(opening.procedure.name),
                TextValue(opening.procedure.filePath), TextValue(opening.operatorName),
                TextValue(opening.dutSerial), ModeText(opening.singleMode), opening.loopsSet,
                dialect_.TimeValue(opening.startedUtc.isValid() ? opening.startedUtc
                                                                : QDateTime::currentDateTimeUtc()),
                dialect_.TimeValue(ended ? closing->endedUtc : QDateTime()),
                RunVerdictText(closing ? closing->verdict : RunVerdict::Incomplete)});
  if (withUid) insert.addBindValue(uid);
  if (withFileHash) {
    insert.addBindValue(TextValue(QString::fromLatin1(opening.procedure.fileSha256Hex)));
    insert.addBindValue(TextValue(opening.calibration.certificateNo));
    insert.addBindValue(TextValue(opening.calibration.dueDate.toString(Qt::ISODate)));
  }
  if (!Exec(insert, error)) return false;
  // RETURNING gives the id of the new row or, after a conflict, of the row that was updated, so
  // both cases continue alike.
  if (!insert.next()) {
    *error = StatementError("no run id");
    return false;
  }
  *runId = insert.value(0).toLongLong();
  insert.finish();
  // These fields go into the row just written, within the same transaction; the first failure
  // stops and leaves its error for the caller.
  return WriteRelease(*runId, opening.release, error) && WriteLineFields(*runId, opening, error);
}

// A run without a releaser is left as it is, so sending it again without one does not wipe out a
// release stored before.
bool SqlResultStore::WriteRelease(qint64 runId, const ReleaseInfo& release, QSqlError* error) {
  if (schemaVersion_ < 9 || release.releasedBy.isEmpty()) return true;
  QSqlQuery update(Db());
  update.prepare(QStringLiteral("UPDATE run SET released_by = ?, released_utc = ? WHERE id = ?"));
  update.addBindValue(release.releasedBy);
  // Stored as UTC text with milliseconds, the form in which ReadRelease parses it; the two must
  // change together.
  update.addBindValue(TextValue(release.releasedUtc.toUTC().toString(Qt::ISODateWithMs)));
  update.addBindValue(runId);
  return Exec(update, error);
}

// Leaves *release untouched when the schema has no such columns or nobody released the run.
bool SqlResultStore::ReadRelease(qint64 runId, ReleaseInfo* release, QSqlError* error) {
  if (schemaVersion_ < 9) return true;
  QSqlQuery query(Db());
  query.prepare(QStringLiteral("SELECT released_by, released_utc FROM run WHERE id = ?"));
  query.addBindValue(runId);
  if (!Exec(query, error)) return false;
  if (query.next() && !query.value(0).toString().isEmpty()) {
    release->releasedBy = query.value(0).toString();
    release->releasedUtc = QDateTime::fromString(query.value(1).toString(), Qt::ISODateWithMs).toUTC();
  }
  return true;
}

// The setting is found or made first, as the row holds its id. The values then follow the order
// fixed in PrepareRowStatements: run, setting, measured columns.
bool SqlResultStore::WriteRow(qint64 runId, const RunRow& row, QSqlError* error) {
  qint64 settingId = 0;
  if (!StepSettingId(StepSettingValues(row), &settingId, error)) return false;
  insertRow_->addBindValue(runId);
  insertRow_->addBindValue(settingId);
  // The namespace is needed: inside the class the plain name finds the member function
  // MeasuredValues, which is a search.
  for (const StoreColumnValue& value : qvt::MeasuredValues(row, Typed())) insertRow_->addBindValue(value.value);
  return Exec(*insertRow_, error);
}

// Stores a mark and not the data: a record number for a row, NULL for the state of the run itself.
// NextForwardItems reads the data when it is sent, so a row replaced while it waited goes out as
// it then stands. Without a forward queue this does nothing and succeeds.
bool SqlResultStore::Enqueue(qint64 runId, const int* recordNo, QSqlError* error) {
  if (!forwardQueue_) return true;
  QSqlQuery insert(Db());
  insert.prepare(QStringLiteral("INSERT INTO forward_queue (run_id, record_no) VALUES (?, ?)"));
  insert.addBindValue(runId);
  insert.addBindValue(recordNo ? QVariant(*recordNo) : QVariant(QMetaType(QMetaType::Int)));
  return Exec(insert, error);
}

// Stores the run's opening and its queue mark together. A caller without a uid gets a new one.
// *runId is set on success alone and may be null.
StoreStatus SqlResultStore::BeginRun(const RunOpening& opening, qint64* runId) {
  QSqlQuery query(Db());
  if (!query.exec(dialect_.BeginWrite())) return Failure(query.lastError());
  QSqlError error;
  qint64 id = 0;
  if (!WriteRun(opening, opening.uid.isEmpty() ? NewRunUid() : opening.uid, nullptr, &id, &error) ||
      !Enqueue(id, nullptr, &error) || !Commit(&error))
    return Rollback(error);
  // Noted after the commit, and in memory only; EnqueueMessages looks here when the run ends.
  if (opening.engineering) engineeringRuns_.insert(id);
  if (runId) *runId = id;
  return StoreStatus::Ok();
}

// The same record number may come again: the stored row is replaced, and a second mark queues it
// for sending once more.
StoreStatus SqlResultStore::AppendRow(qint64 runId, const RunRow& row) {
  QSqlQuery query(Db());
  if (!query.exec(dialect_.BeginWrite())) return Failure(query.lastError());
  QSqlError error;
  if (!WriteRow(runId, row, &error) || !Enqueue(runId, &row.recordNo, &error) || !Commit(&error))
    return Rollback(error);
  return StoreStatus::Ok();
}

// Sets the end and the verdict, then queues the run for forwarding and its messages. All of it is
// one transaction, so a run is never stored as ended without the marks that announce it.
StoreStatus SqlResultStore::EndRun(qint64 runId, const RunClosing& closing) {
  QSqlQuery query(Db());
  if (!query.exec(dialect_.BeginWrite())) return Failure(query.lastError());
  QSqlQuery update(Db());
  update.prepare(QStringLiteral("UPDATE run SET ended_utc = ?, verdict = ? WHERE id = ?"));
  update.addBindValue(dialect_.TimeValue(closing.endedUtc.isValid() ? closing.endedUtc
                                                                    : QDateTime::currentDateTimeUtc()));
  update.addBindValue(RunVerdictText(closing.verdict));
  update.addBindValue(runId);
  QSqlError error;
  if (!Exec(update, &error)) return Rollback(error);
  // An UPDATE that matches no row is no error to the database, so the count is the one sign of an
  // unknown run id. The status is built by hand because there is no driver error to pass on.
  if (update.numRowsAffected() != 1) {
    QSqlQuery(Db()).exec(QStringLiteral("ROLLBACK"));
    return StoreStatus::Failed(StoreFault::Other, storetext::kStoreFault.arg(location_, storetext::kNoSuchRun.arg(runId)));
  }
  if (!Enqueue(runId, nullptr, &error) || !EnqueueMessages(runId, &error) || !Commit(&error))
    return Rollback(error);
  return StoreStatus::Ok();
}

// Lists hosts that have at least one run, each once even when it has a station row for several
// program versions.
QStringList SqlResultStore::HostNames(StoreStatus* status) {
  QSqlQuery query(Db());
  query.setForwardOnly(true);
  QStringList names;
  if (!query.exec(QStringLiteral("SELECT DISTINCT s.host_name FROM station s WHERE s.id IN "
                                 "(SELECT station_id FROM run) ORDER BY s.host_name"))) {
    if (status) *status = Failure(query.lastError());
    return names;
  }
  while (query.next()) names << query.value(0).toString();
  if (status) *status = StoreStatus::Ok();
  return names;
}

// Turns the oldest marks of the queue into items, at least one mark being asked for. The LEFT
// JOINs keep marks for a run's state, which have no row to join. Nothing is deleted here:
// AcknowledgeForwarded does that after the items have been stored at the other end.
std::vector<ForwardItem> SqlResultStore::NextForwardItems(int limit, StoreStatus* status) {
  std::vector<ForwardItem> items;
  QSqlQuery query(Db());
  query.setForwardOnly(true);
  query.prepare(QStringLiteral("SELECT q.seq, q.run_id, q.record_no, ru.uid, %1 FROM forward_queue q "
                               "JOIN run ru ON ru.id = q.run_id "
                               "LEFT JOIN run_row rr ON rr.run_id = q.run_id AND rr.record_no = q.record_no "
                               "LEFT JOIN step_setting s ON s.id = rr.step_setting_id "
                               "ORDER BY q.seq LIMIT ?")
                    .arg(RowColumns(Typed()).join(QStringLiteral(", "))));
  query.addBindValue(std::max(1, limit));
  QSqlError error;
  if (!Exec(query, &error)) {
    if (status) *status = Failure(error);
    return items;
  }
  // Marks 1 run A, 2 row 1 of A and 3 run A give two items: the run at index 0 and the row at
  // index 1. The third mark adds nothing, since the run is read once for all its marks.
  QHash<qint64, std::size_t> runItems;  // local run id -> its item in this batch
  std::vector<qint64> runIds;
  while (query.next()) {
    ForwardItem item;
    item.seq = query.value(0).toLongLong();
    item.runUid = query.value(3).toString();
    if (query.value(2).isNull()) {
      // A run's state is sent once per batch, at its first mark.
      const qint64 runId = query.value(1).toLongLong();
      if (runItems.contains(runId)) continue;
      item.kind = ForwardItem::Kind::Run;
      runItems.insert(runId, items.size());
      runIds.push_back(runId);
    } else {
      // Column 4 is the record number from run_row; it is NULL when the LEFT JOIN found no such
      // row.
      if (query.value(4).isNull()) continue;  // a row that is not there has nothing to send
      item.kind = ForwardItem::Kind::Row;
      item.row = RowFrom(query, 4, Typed());
    }
    items.push_back(std::move(item));
  }
  const qint64 lastSeq = items.empty() ? 0 : items.back().seq;
  query.finish();
  // The headers are read after the queue query is finished, and as they stand now: a run whose
  // first mark was made at its start is sent with its end if it has one by then.
  for (const qint64 runId : runIds) {
    QString uid;
    bool found = false;
    std::optional<StoredRun> run = LoadRunHeader(runId, &uid, &error, &found);
    // The whole batch is given up, because an item without its opening could not be stored at the
    // other end.
    if (!found) {
      if (status) *status = Failure(error.isValid() ? error : StatementError("a queued run is gone"));
      return {};
    }
    // Found by index, as the vector may have moved its items while it grew.
    ForwardItem& item = items[runItems.value(runId)];
    item.opening = std::move(run->opening);
    item.closing = run->closing;
  }
  // The last mark read is acknowledged even when it was skipped.
  if (!items.empty()) items.back().seq = std::max(items.back().seq, lastSeq);
  if (status) *status = StoreStatus::Ok();
  return items;
}

// Deletes all marks up to and including lastSeq, so it belongs after the receiver has stored the
// batch. If it fails, the same marks are read and sent again, which StoreForwarded takes without
// making duplicates.
StoreStatus SqlResultStore::AcknowledgeForwarded(qint64 lastSeq) {
  QSqlQuery query(Db());
  query.prepare(QStringLiteral("DELETE FROM forward_queue WHERE seq <= ?"));
  query.addBindValue(lastSeq);
  QSqlError error;
  if (!Exec(query, &error)) return Failure(error);
  return StoreStatus::Ok();
}

// Counts marks and not distinct rows: a row queued twice counts as two. Marks for a run's state
// are left out.
int SqlResultStore::WaitingRows(StoreStatus* status) {
  QSqlQuery query(Db());
  if (!query.exec(QStringLiteral("SELECT count(*) FROM forward_queue WHERE record_no IS NOT NULL")) ||
      !query.next()) {
    if (status) *status = Failure(query.lastError());
    return 0;
  }
  if (status) *status = StoreStatus::Ok();
  return query.value(0).toInt();
}

// Stores the batch as a whole or not at all. Runs are recognised by their uid, since the sender's
// row ids mean nothing in this store. A row is accepted when its run comes earlier in the batch or
// is already stored.
StoreStatus SqlResultStore::StoreForwarded(const std::vector<ForwardItem>& items) {
  if (items.empty()) return StoreStatus::Ok();
  QSqlQuery query(Db());
  if (!query.exec(dialect_.BeginWrite())) return Failure(query.lastError());
  QSqlError error;
  QSqlQuery runOfUid(Db());
  runOfUid.prepare(QStringLiteral("SELECT id FROM run WHERE uid = ?"));
  for (const ForwardItem& item : items) {
    if (item.kind == ForwardItem::Kind::Run) {
      qint64 id = 0;
      if (!WriteRun(item.opening, item.runUid, &item.closing, &id, &error)) return Rollback(error);
      // Rows later in this batch find their run here without a query; Commit keeps the id for
      // later batches.
      uncommittedRunIds_.insert(item.runUid, id);
      continue;
    }
    // This batch's runs are asked first, then those of earlier batches. 0 stands for not known,
    // and the store itself is asked then, as after a restart of the program.
    qint64 runId = uncommittedRunIds_.value(item.runUid, runIdsByUid_.value(item.runUid, 0));
    if (runId == 0) {
      runOfUid.addBindValue(item.runUid);
      if (!Exec(runOfUid, &error)) return Rollback(error);
      if (!runOfUid.next()) return Rollback(StatementError("a row came before its run"));
      runId = runOfUid.value(0).toLongLong();
      runOfUid.finish();
      uncommittedRunIds_.insert(item.runUid, runId);
    }
    if (!WriteRow(runId, item.row, &error)) return Rollback(error);
  }
  if (!Commit(&error)) return Rollback(error);
  return StoreStatus::Ok();
}

// Tells two kinds of empty result apart: *found false with a valid error is a failed read, *found
// false without one is a run that does not exist. uid may be null, error and found may not.
std::optional<StoredRun> SqlResultStore::LoadRunHeader(qint64 runId, QString* uid, QSqlError* error, bool* found) {
  *found = false;
  QSqlQuery query(Db());
  const bool withUid = schemaVersion_ >= 2;
  // Columns that the schema lacks are selected as NULL, so the positions 16 to 19 below hold for
  // each version.
  query.prepare(QStringLiteral("SELECT s.host_name, s.program_version, i.model, i.serial_no, i.firmware, "
                               "r.procedure_name, r.procedure_file, p.step_lines, p.sha256, "
                               "r.operator_name, r.dut_serial, r.mode, r.loops_set, r.started_utc, "
                               "r.ended_utc, r.verdict, %1, %2 FROM run r "
                               "JOIN station s ON s.id = r.station_id "
                               "JOIN instrument i ON i.id = r.instrument_id "
                               "JOIN procedure p ON p.id = r.procedure_id WHERE r.id = ?")
                    .arg(withUid ? QStringLiteral("r.uid") : QStringLiteral("NULL"),
                         schemaVersion_ >= 7
                             ? QStringLiteral("r.procedure_file_sha256, r.calibration_certificate, r.calibration_due")
                             : QStringLiteral("NULL, NULL, NULL")));
  query.addBindValue(runId);
  if (!Exec(query, error)) return std::nullopt;
  if (!query.next()) return std::nullopt;  // with no error: the run is not there
  *found = true;
  StoredRun run;
  run.id = runId;
  RunOpening& o = run.opening;
  o.station = {query.value(0).toString(), query.value(1).toString()};
  o.instrument = {query.value(2).toString(), query.value(3).toString(), query.value(4).toString()};
  o.procedure.name = query.value(5).toString();
  o.procedure.filePath = query.value(6).toString();
  o.procedure.stepLines = query.value(7).toByteArray();
  o.procedure.sha256Hex = query.value(8).toString().toLatin1();
  o.operatorName = query.value(9).toString();
  o.dutSerial = query.value(10).toString();
  // Any other text than Single reads as sequence mode.
  o.singleMode = query.value(11).toString() == QLatin1String("Single");
  o.loopsSet = query.value(12).toInt();
  o.startedUtc = dialect_.TimeFromValue(query.value(13));
  run.closing.endedUtc = dialect_.TimeFromValue(query.value(14));
  // A verdict text that is not recognised counts as Incomplete and does not make the read fail.
  run.closing.verdict = RunVerdictFromText(query.value(15).toString()).value_or(RunVerdict::Incomplete);
  o.uid = query.value(16).toString();
  if (uid) *uid = o.uid;
  o.procedure.fileSha256Hex = query.value(17).toString().toLatin1();
  o.calibration.certificateNo = query.value(18).toString();
  o.calibration.dueDate = QDate::fromString(query.value(19).toString(), Qt::ISODate);
  query.finish();
  // A header without these fields is not handed out; *found goes back to false, and the error says
  // why.
  if (!ReadRelease(runId, &o.release, error) || !ReadLineFields(runId, &o, error)) {
    *found = false;
    return std::nullopt;
  }
  return run;
}

// No value with an Ok status means that no run has this uid, or that the schema is from before
// uids.
std::optional<qint64> SqlResultStore::RunIdOfUid(const QString& uid, StoreStatus* status) {
  QSqlQuery query(Db());
  query.prepare(QStringLiteral("SELECT id FROM run WHERE uid = ?"));
  query.addBindValue(uid);
  QSqlError error;
  if (schemaVersion_ < 2 || !Exec(query, &error)) {
    if (status) *status = schemaVersion_ < 2 ? StoreStatus::Ok() : Failure(error);
    return std::nullopt;
  }
  if (status) *status = StoreStatus::Ok();
  if (!query.next()) return std::nullopt;
  return query.value(0).toLongLong();
}

// Reads the header and then the rows in the order of their record numbers. If the rows cannot be
// read, nothing is returned, so a caller never takes half a run for a whole one.
std::optional<StoredRun> SqlResultStore::LoadRun(qint64 runId, StoreStatus* status) {
  QSqlError error;
  bool found = false;
  std::optional<StoredRun> run = LoadRunHeader(runId, nullptr, &error, &found);
  if (!found) {
    // A run that is not there is no fault.
    if (status) *status = error.isValid() ? Failure(error) : StoreStatus::Ok();
    return std::nullopt;
  }
  QSqlQuery rows(Db());
  rows.setForwardOnly(true);
  rows.prepare(QStringLiteral("SELECT %1 FROM run_row rr JOIN step_setting s ON s.id = rr.step_setting_id "
                              "WHERE rr.run_id = ? ORDER BY rr.record_no")
                   .arg(RowColumns(Typed()).join(QStringLiteral(", "))));
  rows.addBindValue(runId);
  if (!Exec(rows, &error)) {
    if (status) *status = Failure(error);
    return std::nullopt;
  }
  while (rows.next()) run->rows.push_back(RowFrom(rows, 0, Typed()));
  if (status) *status = StoreStatus::Ok();
  return run;
}

namespace {

// Conditions and their values grow side by side: the values must stand in the order in which the
// question marks appear when the clauses are joined. Without clauses Text is empty and the query
// has no WHERE at all.
struct Where {
  QStringList clauses;
  QVariantList values;
  QString Text() const {
    return clauses.isEmpty() ? QString() : QStringLiteral(" WHERE ") + clauses.join(QStringLiteral(" AND "));
  }
};

// Engineers' runs are those marked so; a run stored before the mark is none.
const QString kNotEngineering = QStringLiteral("(r.engineering IS NULL OR r.engineering = 0)");

// The conditions name the alias r alone, so they also fit CountRuns, which joins no other table.
// lineFields says whether the attempt and engineering columns exist; without them those two wishes
// of the filter are passed over.
Where WhereOf(const RunFilter& filter, const SqlDialect& dialect, const QString& serialClause,
              const QVariantList& serialValues, bool lineFields) {
  Where where;
  if (lineFields && filter.firstAttemptsOnly) where.clauses << QStringLiteral("r.attempt = 1");
  if (lineFields && !filter.withEngineeringRuns) where.clauses << kNotEngineering;
  if (!serialClause.isEmpty()) {
    where.clauses << serialClause;
    where.values << serialValues;
  }
  // The start is included and the end is not: with 8:00 to 9:00 and 9:00 to 10:00, a run started
  // at exactly 9:00 belongs to the second range alone.
  if (filter.fromUtc.isValid()) {
    where.clauses << QStringLiteral("r.started_utc >= ?");
    where.values << dialect.TimeValue(filter.fromUtc);
  }
  if (filter.toUtc.isValid()) {
    where.clauses << QStringLiteral("r.started_utc < ?");
    where.values << dialect.TimeValue(filter.toUtc);
  }
  if (filter.verdict) {
    where.clauses << QStringLiteral("r.verdict = ?");
    where.values << RunVerdictText(*filter.verdict);
  }
  if (!filter.procedureName.isEmpty()) {
    where.clauses << QStringLiteral("r.procedure_name = ?");
    where.values << filter.procedureName;
  }
  if (!filter.hostName.isEmpty()) {
    where.clauses << QStringLiteral("r.station_id IN (SELECT id FROM station WHERE host_name = ?)");
    where.values << filter.hostName;
  }
  return where;
}

// The sort column first; the newest first among equals, so pages stay stable.
QString OrderOf(const RunFilter& filter) {
  // The column comes from this fixed list, so no text from the filter gets into the ORDER BY.
  // Sorting by model needs the alias i, which FindRuns joins.
  const char* column = nullptr;
  switch (filter.sortBy) {
    case RunSortKey::Started: column = "r.started_utc"; break;
    case RunSortKey::DutSerial: column = "r.dut_serial"; break;
    case RunSortKey::Operator: column = "r.operator_name"; break;
    case RunSortKey::Procedure: column = "r.procedure_name"; break;
    case RunSortKey::Model: column = "i.model"; break;
    case RunSortKey::Verdict: column = "r.verdict"; break;
  }
  // Newest first is what FindRuns appends anyway. Other choices end in a comma, as in r.dut_serial
  // ASC, so that the fixed part can follow.
  if (filter.sortBy == RunSortKey::Started && !filter.ascending) return QString();
  return QStringLiteral("%1 %2, ").arg(QLatin1String(column), filter.ascending ? QStringLiteral("ASC") : QStringLiteral("DESC"));
}

void SetStatus(StoreStatus* status, StoreStatus value) {
  if (status) *status = std::move(value);
}

}  // namespace

// Finds out whether the serial number index exists and tries to build it if not. A store without
// it still works: SerialCondition then uses the plain test alone, and notice_ tells why. Before
// schema 4 there is nothing to look for.
void SqlResultStore::FindSerialIndex() {
  if (schemaVersion_ < 4) return;
  QSqlDatabase db = Db();
  auto present = [&] {
    QSqlQuery query(db);
    return query.exec(SerialIndexPresent(dialect_)) && query.next() && query.value(0).toInt() > 0;
  };
  serialIndex_ = present();
  if (!serialIndex_) {
    // An upgrade where the back end could not build it; it may since.
    QSqlQuery query(db);
    // A begin that fails skips the attempt without an error, since the index only speeds up the
    // search.
    if (query.exec(dialect_.BeginWrite())) {
      const QString lock = dialect_.LockForMigration();
      // Looks again once the lock is held, as another station may have built the index while this
      // one waited. The order matters: lock, look, then build.
      const bool built = (lock.isEmpty() || query.exec(lock)) && (present() || AddSerialIndex(db, dialect_));
      QSqlQuery(db).exec(built ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
    }
    // The store is asked once more and built is not relied on, because the COMMIT could have
    // failed.
    serialIndex_ = present();
  }
  if (!serialIndex_)
    notice_ = storetext::kNoSerialIndex.arg(location_, dialect_.BackEnd() == SqlBackEnd::Sqlite
                                                           ? storetext::kNoSqliteTrigrams
                                                           : storetext::kNoPgTrigrams);
}

// Picks the trigrams of the part that are rarest among the newest runs, which leave the fewest
// serials to test. An empty list means that the index cannot help, and the caller does without it.
QStringList SqlResultStore::NarrowingTrigrams(const QString& part) {
  // Counting and then listing with the same part measures once. The counts may be out of date by
  // then, which affects speed and not the result, because the substring test still decides.
  if (part == narrowingFor_) return narrowing_;
  QStringList trigrams = Trigrams(part);
  // The server's trigrams are of letters and digits only.
  if (dialect_.BackEnd() == SqlBackEnd::PostgreSql)
    trigrams.removeIf([](const QString& trigram) {
      // A trigram such as 12- is dropped whole, since one of its characters is neither a letter
      // nor a digit.
      return std::any_of(trigram.cbegin(), trigram.cend(), [](QChar c) { return !c.isLetterOrNumber(); });
    });
  if (trigrams.isEmpty()) return {};
  const std::optional<TrigramCounts> counts = dialect_.BackEnd() == SqlBackEnd::Sqlite
                                                  ? CountTrigramsInIndex(trigrams)
                                                  : CountTrigramsInNewestRuns(trigrams);
  // A failed count is not remembered, so the next search with this part tries again.
  if (!counts) return {};
  narrowingFor_ = part;
  narrowing_ = RarestTrigrams(counts->counts, counts->window);
  return narrowing_;
}

// How common each trigram is among the newest runs: on SQLite a few reads of
// the full-text index, each stopping at the window's edge.
std::optional<SqlResultStore::TrigramCounts> SqlResultStore::CountTrigramsInIndex(const QStringList& trigrams) {
  QSqlQuery query(Db());
  query.setForwardOnly(true);
  if (!query.exec(QStringLiteral("SELECT max(id) FROM run")) || !query.next()) return std::nullopt;
  // If the highest id were 5000 and the window 1000, the edge would be 4000 and the ids from 4001
  // on would count. With no runs the maximum is NULL, read as 0, and the edge lies below zero.
  const qint64 edge = query.value(0).toLongLong() - kSerialWindow;
  query.finish();
  query.prepare(QStringLiteral("SELECT count(*) FROM run WHERE id > ?"));
  query.addBindValue(edge);
  if (!query.exec() || !query.next()) return std::nullopt;
  TrigramCounts counts;
  // The runs above the edge are counted and not assumed to fill the window: ids may have gaps, and
  // a new store holds fewer.
  counts.window = query.value(0).toInt();
  query.finish();
  query.prepare(QStringLiteral("SELECT count(*) FROM run_serial WHERE run_serial MATCH ? AND rowid > ?"));
  // One prepared statement serves all trigrams; finishing it after each makes it ready for the
  // next pair of values.
  for (const QString& trigram : trigrams) {
    query.addBindValue(FullTextString(trigram));
    query.addBindValue(edge);
    if (!query.exec() || !query.next()) return std::nullopt;
    counts.counts.emplace_back(trigram, query.value(0).toInt());
    query.finish();
  }
  return counts;
}

// The same on a server, in one read of the newest runs (a round trip costs
// more there than the read).
std::optional<SqlResultStore::TrigramCounts> SqlResultStore::CountTrigramsInNewestRuns(const QStringList& trigrams) {
  // Column 0 is the number of runs looked at, and each trigram adds one sum after it: two trigrams
  // give three columns.
  QStringList sums{QStringLiteral("count(*)")};
  for (qsizetype i = 0; i < trigrams.size(); ++i)
    sums << dialect_.Expand(QStringLiteral("sum(CASE WHEN {contains:lower(w.dut_serial),lower(?)} THEN 1 ELSE 0 END)"));
  QSqlQuery query(Db());
  query.setForwardOnly(true);
  query.prepare(QStringLiteral("SELECT %1 FROM (SELECT dut_serial FROM run ORDER BY id DESC LIMIT %2) w")
                    .arg(sums.join(QStringLiteral(", ")))
                    .arg(kSerialWindow));
  for (const QString& trigram : trigrams) query.addBindValue(trigram);
  if (!query.exec() || !query.next()) return std::nullopt;
  TrigramCounts counts;
  counts.window = query.value(0).toInt();
  // The sum for trigram i stands at i + 1, behind the total. With no runs a sum is NULL and reads
  // as 0.
  for (qsizetype i = 0; i < trigrams.size(); ++i)
    counts.counts.emplace_back(trigrams[i], query.value(int(i) + 1).toInt());
  return counts;
}

// Gives the condition for a part of the serial number together with its values, or an empty one
// when no part is asked for. With the index, narrowing conditions come before the plain test and
// never replace it.
SqlResultStore::SerialTerm SqlResultStore::SerialCondition(const QString& part) {
  if (part.isEmpty()) return {};
  // Today's rule, and the one that decides: the serial holds the part, both
  // lower-cased by the back end; no character of the part is a pattern.
  SerialTerm term{dialect_.Expand(QStringLiteral("{contains:lower(r.dut_serial),lower(?)}")), {part}};
  // A part shorter than a trigram has none to look up.
  if (!serialIndex_ || CharacterCount(part) < kTrigramLength) return term;
  const QStringList narrowing = NarrowingTrigrams(part);
  if (narrowing.isEmpty()) return term;
  QStringList clauses;
  QVariantList values;
  if (dialect_.BackEnd() == SqlBackEnd::PostgreSql) {
    // The trigram index serves LIKE, lower-cased by the server as the serial is.
    for (const QString& trigram : narrowing) {
      // One condition for each trigram, with ! as the escape character; ContainsPattern is given
      // the same one, so the two must agree.
      clauses << QStringLiteral("lower(r.dut_serial) LIKE lower(?) ESCAPE '!'");
      values << ContainsPattern(trigram, u'!');
    }
  } else {
    // The phrases are joined with AND into a single MATCH value. For the part ABC123 with ABC and
    // 123 chosen, the serial 123-ABC passes this step, and the plain test added below turns it
    // away.
    QStringList phrases;
    for (const QString& trigram : narrowing) phrases << FullTextString(trigram);
    clauses << QStringLiteral("r.id IN (SELECT rowid FROM run_serial WHERE run_serial MATCH ?)");
    values << phrases.join(QStringLiteral(" AND "));
  }
  clauses << term.clause;
  values << term.values;
  return {clauses.join(QStringLiteral(" AND ")), values};
}

// Uses the same conditions as FindRuns, so the number fits the pages that FindRuns gives for this
// filter. On failure it returns 0, and status tells that apart from no match.
int SqlResultStore::CountRuns(const RunFilter& filter, StoreStatus* status) {
  const SerialTerm serial = SerialCondition(filter.dutSerialPart);
  const Where where = WhereOf(filter, dialect_, serial.clause, serial.values, WithLineFields());
  QSqlQuery query(Db());
  query.prepare(QStringLiteral("SELECT count(*) FROM run r") + where.Text());
  Bind(query, where.values);
  QSqlError error;
  if (!Exec(query, &error) || !query.next()) {
    SetStatus(status, Failure(error));
    return 0;
  }
  SetStatus(status, StoreStatus::Ok());
  return query.value(0).toInt();
}

// Gives one page of the matching runs. The order ends with the run id, so runs with equal sort
// values and start times keep their places from page to page.
std::vector<RunSummary> SqlResultStore::FindRuns(const RunFilter& filter, int offset, int limit,
                                                    StoreStatus* status) {
  const SerialTerm serial = SerialCondition(filter.dutSerialPart);
  const Where where = WhereOf(filter, dialect_, serial.clause, serial.values, WithLineFields());
  QSqlQuery query(Db());
  query.setForwardOnly(true);
  query.prepare(QStringLiteral("SELECT r.id, r.started_utc, r.ended_utc, r.dut_serial, r.operator_name, "
                               "r.procedure_name, i.model, s.host_name, r.verdict FROM run r "
                               "JOIN instrument i ON i.id = r.instrument_id "
                               "JOIN station s ON s.id = r.station_id") +
                where.Text() + QStringLiteral(" ORDER BY %1r.started_utc DESC, r.id DESC LIMIT ? OFFSET ?")
                                   .arg(OrderOf(filter)));
  // The marks appear in this order: the conditions first, then LIMIT, then OFFSET.
  Bind(query, where.values);
  // A negative limit would mean no limit to SQLite and an error to PostgreSQL; here it gives no
  // rows.
  query.addBindValue(std::max(0, limit));
  query.addBindValue(std::max(0, offset));
  std::vector<RunSummary> runs;
  QSqlError error;
  if (!Exec(query, &error)) {
    SetStatus(status, Failure(error));
    return runs;
  }
  while (query.next()) {
    RunSummary run;
    run.id = query.value(0).toLongLong();
    run.startedUtc = dialect_.TimeFromValue(query.value(1));
    run.endedUtc = dialect_.TimeFromValue(query.value(2));
    run.dutSerial = query.value(3).toString();
    run.operatorName = query.value(4).toString();
    run.procedureName = query.value(5).toString();
    run.model = query.value(6).toString();
    run.hostName = query.value(7).toString();
    run.verdict = RunVerdictFromText(query.value(8).toString()).value_or(RunVerdict::Incomplete);
    runs.push_back(std::move(run));
  }
  SetStatus(status, StoreStatus::Ok());
  return runs;
}

// Goes by the end of a run, not its start: a run still open has NULL there, matches neither
// comparison and is left out. The range includes fromUtc and excludes toUtc. An empty host name
// counts all stations.
VerdictCounts SqlResultStore::CountVerdicts(const QDateTime& fromUtc, const QDateTime& toUtc,
                                               const QString& hostName, StoreStatus* status) {
  QSqlQuery query(Db());
  QString sql = QStringLiteral("SELECT r.verdict, count(*) FROM run r WHERE r.ended_utc >= ? AND r.ended_utc < ?");
  if (WithLineFields()) sql += QStringLiteral(" AND ") + kNotEngineering;
  if (!hostName.isEmpty())
    sql += QStringLiteral(" AND r.station_id IN (SELECT id FROM station WHERE host_name = ?)");
  query.prepare(sql + QStringLiteral(" GROUP BY r.verdict"));
  query.addBindValue(dialect_.TimeValue(fromUtc));
  query.addBindValue(dialect_.TimeValue(toUtc));
  if (!hostName.isEmpty()) query.addBindValue(hostName);
  VerdictCounts counts;
  QSqlError error;
  if (!Exec(query, &error)) {
    SetStatus(status, Failure(error));
    return counts;
  }
  while (query.next()) {
    const int count = query.value(1).toInt();
    switch (RunVerdictFromText(query.value(0).toString()).value_or(RunVerdict::Incomplete)) {
      case RunVerdict::Pass:
        counts.passed += count;
        break;
      case RunVerdict::Fail:
        counts.failed += count;
        break;
      case RunVerdict::Stop:
        counts.stopped += count;
        break;
      case RunVerdict::Error:
        counts.errors += count;
        break;
      case RunVerdict::Incomplete:
        // This continue belongs to the while loop and so passes over the sum below: 5 passed, 2
        // failed and 1 incomplete give 7 tested.
        continue;
    }
    counts.tested += count;
  }
  SetStatus(status, StoreStatus::Ok());
  return counts;
}

// Collects the measured values of one step over all runs whose steps have this hash, oldest first.
// Going by the hash keeps runs together whose procedure was renamed and leaves out those whose
// steps differ.
std::vector<MeasuredPoint> SqlResultStore::MeasuredValues(const QByteArray& procedureSha256Hex, int step,
                                                             const QDateTime& fromUtc, const QDateTime& toUtc,
                                                             const RunSelection& selection, StoreStatus* status) {
  // The second measured value is the one Hi_Set and Lo_Set judge: the
  // current of a withstanding test, the resistance of IR and GB.
  QString sql = QStringLiteral("SELECT r.id, rr.loop, r.started_utc, rr.meas2, rr.meas2_unit FROM run r "
                               "JOIN run_row rr ON rr.run_id = r.id "
                               "JOIN step_setting s ON s.id = rr.step_setting_id "
                               "WHERE r.procedure_id IN (SELECT id FROM procedure WHERE sha256 = ?) "
                               "AND s.step = ? AND rr.meas2 IS NOT NULL");
  QVariantList values{QString::fromLatin1(procedureSha256Hex), step};
  if (fromUtc.isValid()) {
    sql += QStringLiteral(" AND r.started_utc >= ?");
    values << dialect_.TimeValue(fromUtc);
  }
  if (toUtc.isValid()) {
    sql += QStringLiteral(" AND r.started_utc < ?");
    values << dialect_.TimeValue(toUtc);
  }
  // Without the columns for attempts and engineering runs the selection has no effect, and all
  // runs count.
  if (WithLineFields() && selection.firstAttemptsOnly) sql += QStringLiteral(" AND r.attempt = 1");
  if (WithLineFields() && !selection.withEngineeringRuns) sql += QStringLiteral(" AND ") + kNotEngineering;
  QSqlQuery query(Db());
  query.setForwardOnly(true);
  query.prepare(sql + QStringLiteral(" ORDER BY r.started_utc, r.id, rr.record_no"));
  Bind(query, values);
  std::vector<MeasuredPoint> points;
  QSqlError error;
  if (!Exec(query, &error)) {
    SetStatus(status, Failure(error));
    return points;
  }
  while (query.next()) {
    MeasuredPoint point;
    point.runId = query.value(0).toLongLong();
    point.loop = query.value(1).toInt();
    point.startedUtc = dialect_.TimeFromValue(query.value(2));
    point.value = query.value(3).toDouble();
    point.unit = query.value(4).toString();
    points.push_back(std::move(point));
  }
  SetStatus(status, StoreStatus::Ok());
  return points;
}

// Writes all four fields each time, so a run sent again overwrites them, even with empty ones;
// WriteRelease in contrast keeps what is there.
bool SqlResultStore::WriteLineFields(qint64 runId, const RunOpening& opening, QSqlError* error) {
  if (!WithLineFields()) return true;
  QSqlQuery update(Db());
  update.prepare(QStringLiteral("UPDATE run SET part_number = ?, operator_id = ?, attempt = ?, engineering = ? "
                                "WHERE id = ?"));
  update.addBindValue(TextValue(opening.partNumber));
  update.addBindValue(TextValue(opening.operatorId));
  update.addBindValue(opening.attempt);
  // Stored as a number, since kNotEngineering compares the column with 0.
  update.addBindValue(opening.engineering ? 1 : 0);
  update.addBindValue(runId);
  return Exec(update, error);
}

// On a store without these columns *opening keeps the values it came with, and the call succeeds.
bool SqlResultStore::ReadLineFields(qint64 runId, RunOpening* opening, QSqlError* error) {
  if (!WithLineFields()) return true;
  QSqlQuery query(Db());
  query.prepare(QStringLiteral("SELECT part_number, operator_id, attempt, engineering FROM run WHERE id = ?"));
  query.addBindValue(runId);
  if (!Exec(query, error)) return false;
  if (query.next()) {
    opening->partNumber = query.value(0).toString();
    opening->operatorId = query.value(1).toString();
    opening->attempt = query.value(2).toInt();
    opening->engineering = query.value(3).toInt() != 0;
  }
  return true;
}

// Names the runs of a device that ended in PASS or FAIL; stopped, failed to finish or incomplete
// ones are no attempts here, nor are engineering runs where the store marks them.
QStringList SqlResultStore::AttemptRunUids(const QString& partNumber, const QString& dutSerial,
                                           StoreStatus* status) {
  // A store from before the uids names its runs by their number: it is
  // never merged with another store's.
  QString sql = QStringLiteral("SELECT %1 FROM run r WHERE r.dut_serial = ? AND r.verdict IN ('PASS', 'FAIL')")
                    .arg(schemaVersion_ >= 2 ? QStringLiteral("r.uid") : QStringLiteral("'#' || r.id"));
  // Decides both whether the part condition is added and whether its value is bound; the two must
  // stay in step or the number of values is wrong.
  const bool byPart = WithLineFields() && !partNumber.isEmpty();
  if (WithLineFields()) sql += QStringLiteral(" AND ") + kNotEngineering;
  // Runs stored without a part number count for any part, since nothing says that they belong to
  // another.
  if (byPart) sql += QStringLiteral(" AND (r.part_number = ? OR r.part_number IS NULL OR r.part_number = '')");
  QSqlQuery query(Db());
  query.setForwardOnly(true);
  query.prepare(sql);
  query.addBindValue(dutSerial);
  if (byPart) query.addBindValue(partNumber);
  QSqlError error;
  if (!Exec(query, &error)) {
    SetStatus(status, Failure(error));
    return {};
  }
  QStringList uids;
  while (query.next()) uids << query.value(0).toString();
  SetStatus(status, StoreStatus::Ok());
  return uids;
}

// Gives the serial, attempt number and outcome of the runs that ended in the range, in the order
// of their end, so a device's later attempt follows its earlier one.
std::vector<DeviceAttempt> SqlResultStore::DeviceAttempts(const QDateTime& fromUtc, const QDateTime& toUtc,
                                                          const QString& hostName, StoreStatus* status) {
  std::vector<DeviceAttempt> attempts;
  // Without attempt numbers there is nothing to tell. That is no fault, so the list is empty and
  // the status Ok.
  if (!WithLineFields()) {
    SetStatus(status, StoreStatus::Ok());
    return attempts;
  }
  QString sql = QStringLiteral("SELECT r.dut_serial, r.attempt, r.verdict FROM run r WHERE r.ended_utc >= ? AND "
                               "r.ended_utc < ? AND r.verdict IN ('PASS', 'FAIL') AND ") + kNotEngineering;
  if (!hostName.isEmpty())
    sql += QStringLiteral(" AND r.station_id IN (SELECT id FROM station WHERE host_name = ?)");
  QSqlQuery query(Db());
  query.setForwardOnly(true);
  query.prepare(sql + QStringLiteral(" ORDER BY r.ended_utc, r.id"));
  query.addBindValue(dialect_.TimeValue(fromUtc));
  query.addBindValue(dialect_.TimeValue(toUtc));
  if (!hostName.isEmpty()) query.addBindValue(hostName);
  QSqlError error;
  if (!Exec(query, &error)) {
    SetStatus(status, Failure(error));
    return attempts;
  }
  while (query.next())
    attempts.push_back({query.value(0).toString(), query.value(1).toInt(),
                        query.value(2).toString() == QLatin1String("PASS")});
  SetStatus(status, StoreStatus::Ok());
  return attempts;
}

}  // namespace qvt
