#include "store/SqliteResultStore.h"

#include "store/RowColumns.h"
#include "store/StoreMessages.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QUuid>

#include <atomic>

namespace qvt {

namespace {

// Long enough to ride out another reader's checkpoint, short against a step.
constexpr int kBusyTimeoutMs = 1000;

// SQLite's primary result codes, as Qt SQL passes them on.
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteReadOnly = 8;
constexpr int kSqliteIoError = 10;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteFull = 13;
constexpr int kSqliteCantOpen = 14;
constexpr int kSqlitePerm = 3;
constexpr int kSqliteNotADb = 26;

QString NextConnectionName() {
  static std::atomic<int> counter{0};
  return QStringLiteral("qvt-store-%1").arg(counter.fetch_add(1));
}

QString ModeText(bool singleMode) {
  return singleMode ? QStringLiteral("Single") : QStringLiteral("Sequence");
}

QString JoinedColumns(const std::vector<const char*>& columns, const QString& prefix = {}) {
  QStringList names;
  for (const char* column : columns) names << prefix + QLatin1String(column);
  return names.join(QStringLiteral(", "));
}

QString Placeholders(std::size_t count) {
  QStringList marks;
  for (std::size_t i = 0; i < count; ++i) marks << QStringLiteral("?");
  return marks.join(QStringLiteral(", "));
}

QString DriverText(const QSqlError& error) {
  const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
  return text.trimmed();
}

QString ReasonText(StoreFault fault, const QSqlError& error) {
  const QString driver = DriverText(error);
  switch (fault) {
    case StoreFault::ReadOnly:
      return storetext::kReadOnly.arg(driver);
    case StoreFault::Locked:
      return storetext::kLocked.arg(driver);
    case StoreFault::Corrupt:
      return storetext::kCorrupt.arg(driver);
    case StoreFault::Full:
      return storetext::kFull.arg(driver);
    case StoreFault::CannotOpen:
      return storetext::kCannotOpen.arg(driver);
    default:
      return storetext::kOther.arg(driver);
  }
}

// A folder the program cannot write makes SQLite say only "unable to open".
StoreFault RefineForFolder(StoreFault fault, const QString& path) {
  if (fault != StoreFault::CannotOpen) return fault;
  const QFileInfo file(path);
  const QFileInfo folder(file.absolutePath());
  if (folder.exists() && !folder.isWritable()) return StoreFault::ReadOnly;
  if (file.exists() && !file.isWritable()) return StoreFault::ReadOnly;
  return fault;
}

StoreStatus FailedWith(const QString& path, StoreFault fault, const QString& reason) {
  return StoreStatus::Failed(fault, storetext::kStoreFault.arg(QDir::toNativeSeparators(path), reason));
}

StoreStatus FailedWithError(const QString& path, const QSqlError& error) {
  const StoreFault fault = RefineForFolder(FaultOfSqliteError(error), path);
  return FailedWith(path, fault, ReasonText(fault, error));
}

void Bind(QSqlQuery& query, const QVariantList& values) {
  for (const QVariant& value : values) query.addBindValue(value);
}

}  // namespace

StoreFault FaultOfSqliteError(const QSqlError& error) {
  bool ok = false;
  const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
  if (!ok) return StoreFault::Other;
  switch (code) {
    case kSqliteBusy:
    case kSqliteLocked:
      return StoreFault::Locked;
    case kSqliteReadOnly:
    case kSqlitePerm:
      return StoreFault::ReadOnly;
    case kSqliteCorrupt:
    case kSqliteNotADb:
      return StoreFault::Corrupt;
    case kSqliteFull:
      return StoreFault::Full;
    case kSqliteCantOpen:
    case kSqliteIoError:
      return StoreFault::CannotOpen;
    default:
      return StoreFault::Other;
  }
}

SqliteResultStore::SqliteResultStore(QString path, QString connectionName, int schemaVersion)
    : path_(std::move(path)), connectionName_(std::move(connectionName)), schemaVersion_(schemaVersion) {}

SqliteResultStore::~SqliteResultStore() {
  insertRow_.reset();
  insertSetting_.reset();
  selectSetting_.reset();
  {
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (db.isOpen()) db.close();
  }
  QSqlDatabase::removeDatabase(connectionName_);
}

std::unique_ptr<SqliteResultStore> SqliteResultStore::Open(const QString& path, StoreStatus* status,
                                                           int schemaVersion) {
  StoreStatus ignored;
  StoreStatus& out = status ? *status : ignored;
  const QString absolute = QFileInfo(path).absoluteFilePath();
  if (!QDir().mkpath(QFileInfo(absolute).absolutePath())) {
    out = FailedWith(absolute, StoreFault::CannotOpen,
                     storetext::kNoFolder.arg(QDir::toNativeSeparators(QFileInfo(absolute).absolutePath())));
    return nullptr;
  }
  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
    out = FailedWith(absolute, StoreFault::CannotOpen, storetext::kNoDriver);
    return nullptr;
  }
  std::unique_ptr<SqliteResultStore> store(
      new SqliteResultStore(absolute, NextConnectionName(), schemaVersion));
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), store->connectionName_);
  db.setDatabaseName(absolute);
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
  if (!db.open()) {
    out = FailedWithError(absolute, db.lastError());
    return nullptr;
  }
  // Nothing is written before the version says the store is ours to write.
  const SchemaOutcome inspected = InspectStoreSchema(db, store->dialect_);
  auto schemaFailure = [&](const SchemaOutcome& outcome) {
    switch (outcome.check) {
      case SchemaCheck::Newer:
        return FailedWith(absolute, StoreFault::NewerSchema,
                          storetext::kNewerSchema.arg(outcome.foundVersion).arg(LatestSchemaVersion()));
      case SchemaCheck::NotOurs:
        return FailedWith(absolute, StoreFault::NotAStore, storetext::kNotAStore);
      default:
        return FailedWithError(absolute, QSqlError(outcome.driverText, outcome.driverText,
                                                   QSqlError::StatementError, outcome.nativeCode));
    }
  };
  if (inspected.check != SchemaCheck::UpToDate) {
    out = schemaFailure(inspected);
    return nullptr;
  }
  QSqlQuery pragma(db);
  if (!pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
    out = FailedWithError(absolute, pragma.lastError());
    return nullptr;
  }
  if (!pragma.next() || pragma.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
    out = FailedWith(absolute, RefineForFolder(StoreFault::CannotOpen, absolute), storetext::kNoWal);
    return nullptr;
  }
  pragma.finish();
  for (const char* statement : {"PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"}) {
    if (!pragma.exec(QString::fromLatin1(statement))) {
      out = FailedWithError(absolute, pragma.lastError());
      return nullptr;
    }
  }
  const SchemaOutcome migrated = MigrateStore(db, store->dialect_, schemaVersion);
  if (migrated.check != SchemaCheck::UpToDate) {
    out = schemaFailure(migrated);
    return nullptr;
  }
  store->PrepareRowStatements();
  out = StoreStatus::Ok();
  return store;
}

bool SqliteResultStore::MoveAside(const QString& path, const QDateTime& now, QString* movedTo,
                                  QString* errorText) {
  const QFileInfo info(path);
  const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString base = info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".damaged-") + stamp;
  QString target = base + u'.' + info.suffix();
  for (int n = 2; QFileInfo::exists(target); ++n) target = base + u'-' + QString::number(n) + u'.' + info.suffix();
  QFile file(path);
  if (!file.rename(target)) {
    if (errorText) *errorText = file.errorString();
    return false;
  }
  // The write-ahead log may hold the last commits: it goes with the file.
  for (const char* companion : {"-wal", "-shm"}) {
    QFile side(path + QLatin1String(companion));
    if (side.exists()) side.rename(target + QLatin1String(companion));
  }
  if (movedTo) *movedTo = target;
  return true;
}

QSqlDatabase SqliteResultStore::Db() const { return QSqlDatabase::database(connectionName_, false); }

StoreStatus SqliteResultStore::Failure(const QSqlError& error) const {
  return FailedWithError(path_, error);
}

StoreStatus SqliteResultStore::Rollback(const QSqlError& error) {
  QSqlQuery(Db()).exec(QStringLiteral("ROLLBACK"));
  return Failure(error);
}

bool SqliteResultStore::Exec(QSqlQuery& query, QSqlError* error) {
  if (query.exec()) return true;
  *error = query.lastError();
  return false;
}

void SqliteResultStore::PrepareRowStatements() {
  const QSqlDatabase db = Db();
  const std::vector<const char*> measured = MeasuredColumns();
  QStringList updates;
  for (const char* column : measured)
    if (QLatin1String(column) != QLatin1String("record_no"))
      updates << QStringLiteral("%1 = excluded.%1").arg(QLatin1String(column));
  updates << QStringLiteral("step_setting_id = excluded.step_setting_id");
  insertRow_ = std::make_unique<QSqlQuery>(db);
  insertRow_->prepare(QStringLiteral("INSERT INTO run_row (run_id, step_setting_id, %1) VALUES (?, ?, %2) "
                                     "ON CONFLICT (run_id, record_no) DO UPDATE SET %3")
                          .arg(JoinedColumns(measured), Placeholders(measured.size()), updates.join(QStringLiteral(", "))));
  const std::vector<const char*> settings = StepSettingColumns();
  insertSetting_ = std::make_unique<QSqlQuery>(db);
  insertSetting_->prepare(QStringLiteral("INSERT INTO step_setting (%1) VALUES (%2) ON CONFLICT (content_key) DO NOTHING")
                              .arg(JoinedColumns(settings), Placeholders(settings.size())));
  selectSetting_ = std::make_unique<QSqlQuery>(db);
  selectSetting_->prepare(QStringLiteral("SELECT id FROM step_setting WHERE content_key = ?"));
}

bool SqliteResultStore::IdOf(const QString& insertSql, const QString& selectSql,
                             const QVariantList& values, qint64* id, QSqlError* error) {
  QSqlQuery insert(Db());
  insert.prepare(insertSql);
  Bind(insert, values);
  if (!Exec(insert, error)) return false;
  QSqlQuery select(Db());
  select.prepare(selectSql);
  Bind(select, values);
  if (!Exec(select, error)) return false;
  if (!select.next()) {
    *error = QSqlError(QStringLiteral("no id"), QStringLiteral("no id"), QSqlError::StatementError);
    return false;
  }
  *id = select.value(0).toLongLong();
  return true;
}

bool SqliteResultStore::StepSettingId(const std::vector<StoreColumnValue>& values, qint64* id,
                                      bool* known, QSqlError* error) {
  const QString key = values.front().value.toString();
  if (const auto cached = stepSettingIds_.constFind(key); cached != stepSettingIds_.constEnd()) {
    *id = cached.value();
    *known = true;
    return true;
  }
  *known = false;
  for (const StoreColumnValue& value : values) insertSetting_->addBindValue(value.value);
  if (!Exec(*insertSetting_, error)) return false;
  selectSetting_->addBindValue(key);
  if (!Exec(*selectSetting_, error)) return false;
  const bool found = selectSetting_->next();
  if (found) *id = selectSetting_->value(0).toLongLong();
  selectSetting_->finish();
  if (!found) *error = QSqlError(QStringLiteral("no step setting"), {}, QSqlError::StatementError);
  return found;
}

StoreStatus SqliteResultStore::BeginRun(const RunOpening& opening, qint64* runId) {
  QSqlQuery query(Db());
  if (!query.exec(dialect_.BeginWrite())) return Failure(query.lastError());
  QSqlError error;
  qint64 stationId = 0;
  qint64 instrumentId = 0;
  qint64 procedureId = 0;
  if (!IdOf(QStringLiteral("INSERT INTO station (host_name, program_version) VALUES (?, ?) "
                           "ON CONFLICT (host_name, program_version) DO NOTHING"),
            QStringLiteral("SELECT id FROM station WHERE host_name = ? AND program_version = ?"),
            {TextValue(opening.station.hostName), TextValue(opening.station.programVersion)},
            &stationId, &error))
    return Rollback(error);
  if (!IdOf(QStringLiteral("INSERT INTO instrument (model, serial_no, firmware) VALUES (?, ?, ?) "
                           "ON CONFLICT (model, serial_no, firmware) DO NOTHING"),
            QStringLiteral("SELECT id FROM instrument WHERE model = ? AND serial_no = ? AND firmware = ?"),
            {TextValue(opening.instrument.model), TextValue(opening.instrument.serialNo),
             TextValue(opening.instrument.firmware)},
            &instrumentId, &error))
    return Rollback(error);
  // The hash names the steps; a caller that did not compute it gets it here.
  const QByteArray sha = opening.procedure.sha256Hex.isEmpty()
                             ? QCryptographicHash::hash(opening.procedure.stepLines, QCryptographicHash::Sha256).toHex()
                             : opening.procedure.sha256Hex;
  {
    QSqlQuery insert(Db());
    insert.prepare(QStringLiteral("INSERT INTO procedure (sha256, step_lines) VALUES (?, ?) "
                                  "ON CONFLICT (sha256) DO NOTHING"));
    insert.addBindValue(QString::fromLatin1(sha));
    insert.addBindValue(opening.procedure.stepLines.isNull() ? QByteArray("") : opening.procedure.stepLines);
    if (!Exec(insert, &error)) return Rollback(error);
    QSqlQuery select(Db());
    select.prepare(QStringLiteral("SELECT id FROM procedure WHERE sha256 = ?"));
    select.addBindValue(QString::fromLatin1(sha));
    if (!Exec(select, &error)) return Rollback(error);
    if (!select.next()) return Rollback(QSqlError(QStringLiteral("no procedure"), {}, QSqlError::StatementError));
    procedureId = select.value(0).toLongLong();
  }
  QSqlQuery insert(Db());
  const bool withUid = schemaVersion_ >= 2;
  insert.prepare(QStringLiteral("INSERT INTO run (station_id, instrument_id, procedure_id, procedure_name, "
                                "procedure_file, operator_name, dut_serial, mode, loops_set, started_utc, "
                                "verdict%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?%2) RETURNING id")
                     .arg(withUid ? QStringLiteral(", uid") : QString(), withUid ? QStringLiteral(", ?") : QString()));
  Bind(insert, {stationId, instrumentId, procedureId, TextValue(opening.procedure.name),
                TextValue(opening.procedure.filePath), TextValue(opening.operatorName),
                TextValue(opening.dutSerial), ModeText(opening.singleMode), opening.loopsSet,
                dialect_.TimeValue(opening.startedUtc.isValid() ? opening.startedUtc
                                                                : QDateTime::currentDateTimeUtc()),
                RunVerdictText(RunVerdict::Incomplete)});
  if (withUid) insert.addBindValue(QUuid::createUuid().toString(QUuid::Id128));
  if (!Exec(insert, &error)) return Rollback(error);
  if (!insert.next()) return Rollback(QSqlError(QStringLiteral("no run id"), {}, QSqlError::StatementError));
  const qint64 id = insert.value(0).toLongLong();
  insert.finish();
  if (!query.exec(QStringLiteral("COMMIT"))) return Rollback(query.lastError());
  if (runId) *runId = id;
  return StoreStatus::Ok();
}

StoreStatus SqliteResultStore::AppendRow(qint64 runId, const RunRow& row) {
  QSqlQuery query(Db());
  if (!query.exec(dialect_.BeginWrite())) return Failure(query.lastError());
  QSqlError error;
  qint64 settingId = 0;
  bool knownSetting = false;
  const std::vector<StoreColumnValue> setting = StepSettingValues(row);
  if (!StepSettingId(setting, &settingId, &knownSetting, &error)) return Rollback(error);
  insertRow_->addBindValue(runId);
  insertRow_->addBindValue(settingId);
  for (const StoreColumnValue& value : qvt::MeasuredValues(row)) insertRow_->addBindValue(value.value);
  if (!Exec(*insertRow_, &error)) return Rollback(error);
  if (!query.exec(QStringLiteral("COMMIT"))) return Rollback(query.lastError());
  // Only a committed setting may be taken as known: a rolled-back one is gone.
  if (!knownSetting) stepSettingIds_.insert(setting.front().value.toString(), settingId);
  return StoreStatus::Ok();
}

StoreStatus SqliteResultStore::EndRun(qint64 runId, const RunClosing& closing) {
  QSqlQuery update(Db());
  update.prepare(QStringLiteral("UPDATE run SET ended_utc = ?, verdict = ? WHERE id = ?"));
  update.addBindValue(dialect_.TimeValue(closing.endedUtc.isValid() ? closing.endedUtc
                                                                    : QDateTime::currentDateTimeUtc()));
  update.addBindValue(RunVerdictText(closing.verdict));
  update.addBindValue(runId);
  QSqlError error;
  if (!Exec(update, &error)) return Failure(error);
  if (update.numRowsAffected() != 1)
    return FailedWith(path_, StoreFault::Other, storetext::kNoSuchRun.arg(runId));
  return StoreStatus::Ok();
}

namespace {

struct Where {
  QStringList clauses;
  QVariantList values;
  QString Text() const {
    return clauses.isEmpty() ? QString() : QStringLiteral(" WHERE ") + clauses.join(QStringLiteral(" AND "));
  }
};

Where WhereOf(const RunFilter& filter, const SqlDialect& dialect) {
  Where where;
  if (!filter.dutSerialPart.isEmpty()) {
    where.clauses << dialect.Expand(QStringLiteral("{contains:lower(r.dut_serial),lower(?)}"));
    where.values << filter.dutSerialPart;
  }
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

void SetStatus(StoreStatus* status, StoreStatus value) {
  if (status) *status = std::move(value);
}

}  // namespace

int SqliteResultStore::CountRuns(const RunFilter& filter, StoreStatus* status) {
  const Where where = WhereOf(filter, dialect_);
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

std::vector<RunSummary> SqliteResultStore::FindRuns(const RunFilter& filter, int offset, int limit,
                                                    StoreStatus* status) {
  const Where where = WhereOf(filter, dialect_);
  QSqlQuery query(Db());
  query.setForwardOnly(true);
  query.prepare(QStringLiteral("SELECT r.id, r.started_utc, r.ended_utc, r.dut_serial, r.operator_name, "
                               "r.procedure_name, i.model, s.host_name, r.verdict FROM run r "
                               "JOIN instrument i ON i.id = r.instrument_id "
                               "JOIN station s ON s.id = r.station_id") +
                where.Text() + QStringLiteral(" ORDER BY r.started_utc DESC, r.id DESC LIMIT ? OFFSET ?"));
  Bind(query, where.values);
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

std::optional<StoredRun> SqliteResultStore::LoadRun(qint64 runId, StoreStatus* status) {
  QSqlQuery query(Db());
  query.prepare(QStringLiteral("SELECT s.host_name, s.program_version, i.model, i.serial_no, i.firmware, "
                               "r.procedure_name, r.procedure_file, p.step_lines, p.sha256, "
                               "r.operator_name, r.dut_serial, r.mode, r.loops_set, r.started_utc, "
                               "r.ended_utc, r.verdict FROM run r "
                               "JOIN station s ON s.id = r.station_id "
                               "JOIN instrument i ON i.id = r.instrument_id "
                               "JOIN procedure p ON p.id = r.procedure_id WHERE r.id = ?"));
  query.addBindValue(runId);
  QSqlError error;
  if (!Exec(query, &error)) {
    SetStatus(status, Failure(error));
    return std::nullopt;
  }
  if (!query.next()) {
    SetStatus(status, StoreStatus::Ok());
    return std::nullopt;
  }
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
  o.singleMode = query.value(11).toString() == QLatin1String("Single");
  o.loopsSet = query.value(12).toInt();
  o.startedUtc = dialect_.TimeFromValue(query.value(13));
  run.closing.endedUtc = dialect_.TimeFromValue(query.value(14));
  run.closing.verdict = RunVerdictFromText(query.value(15).toString()).value_or(RunVerdict::Incomplete);
  query.finish();

  const std::vector<TextColumn> settingTexts = StepSettingTextColumns();
  const std::vector<TextColumn> measuredTexts = MeasuredTextColumns();
  QStringList columns{QStringLiteral("r.record_no"), QStringLiteral("r.loop")};
  for (const TextColumn& t : measuredTexts) columns << QStringLiteral("r.") + QLatin1String(t.column);
  for (const TextColumn& t : settingTexts) columns << QStringLiteral("s.") + QLatin1String(t.column);
  QSqlQuery rows(Db());
  rows.setForwardOnly(true);
  rows.prepare(QStringLiteral("SELECT %1 FROM run_row r JOIN step_setting s ON s.id = r.step_setting_id "
                              "WHERE r.run_id = ? ORDER BY r.record_no")
                   .arg(columns.join(QStringLiteral(", "))));
  rows.addBindValue(runId);
  if (!Exec(rows, &error)) {
    SetStatus(status, Failure(error));
    return std::nullopt;
  }
  while (rows.next()) {
    RunRow row;
    row.recordNo = rows.value(0).toInt();
    row.cells[kResultLoop] = GridLoopText(rows.value(1));
    int at = 2;
    for (const TextColumn& t : measuredTexts)
      row.cells[static_cast<std::size_t>(t.gridColumn)] = rows.value(at++).toString();
    for (const TextColumn& t : settingTexts)
      row.cells[static_cast<std::size_t>(t.gridColumn)] = rows.value(at++).toString();
    run.rows.push_back(std::move(row));
  }
  SetStatus(status, StoreStatus::Ok());
  return run;
}

VerdictCounts SqliteResultStore::CountVerdicts(const QDateTime& fromUtc, const QDateTime& toUtc,
                                               const QString& hostName, StoreStatus* status) {
  QSqlQuery query(Db());
  QString sql = QStringLiteral("SELECT r.verdict, count(*) FROM run r WHERE r.ended_utc >= ? AND r.ended_utc < ?");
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
      case RunVerdict::Incomplete:
        continue;
    }
    counts.tested += count;
  }
  SetStatus(status, StoreStatus::Ok());
  return counts;
}

std::vector<MeasuredPoint> SqliteResultStore::MeasuredValues(const QByteArray& procedureSha256Hex, int step,
                                                             const QDateTime& fromUtc, const QDateTime& toUtc,
                                                             StoreStatus* status) {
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

}  // namespace qvt
