#include "store/SqliteResultStore.h"

#include "store/StoreMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPair>
#include <QSqlQuery>

#include <atomic>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// The store holds operators' names: a folder made for it is the user's
// alone (0700), and so is a new store file (0600; SQLite gives its journal
// files the same mode).
bool MakePrivateFolder(const QString& folder) {
  if (QFileInfo::exists(folder)) return true;
  if (!QDir().mkpath(folder)) return false;
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return true;
}

void CreatePrivateFile(const QString& path) {
#ifdef Q_OS_UNIX
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
#else
  Q_UNUSED(path);
#endif
}

bool FileIdentity(const QString& path, quint64* device, quint64* inode) {
#ifdef Q_OS_UNIX
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return false;
  *device = static_cast<quint64>(info.st_dev);
  *inode = static_cast<quint64>(info.st_ino);
  return true;
#else
  // Windows does not let an open store be deleted or replaced.
  *device = 0;
  *inode = 0;
  return QFileInfo::exists(path);
#endif
}

const QByteArray kSqliteHeader("SQLite format 3\0", 16);

// The first bytes of the store file as they are now. On POSIX systems a
// process that closes any descriptor of a file gives up every lock it holds
// on that file, the locks of its SQLite connections included: another
// program would then take this process's connections for gone, checkpoint
// and remove the write-ahead log under them. So the file is read through
// one descriptor per file, opened once and kept for the life of the process.
QByteArray HeadOfFile(const QString& path, quint64 device, quint64 inode, qsizetype size) {
#ifdef Q_OS_UNIX
  static QMutex mutex;
  static QHash<QPair<quint64, quint64>, int> descriptors;
  QMutexLocker lock(&mutex);
  int& fd = descriptors[qMakePair(device, inode)];
  if (fd <= 0) {
    fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      fd = 0;
      return {};
    }
  }
  QByteArray head(size, Qt::Uninitialized);
  const ssize_t got = ::pread(fd, head.data(), static_cast<size_t>(size), 0);
  head.resize(got > 0 ? got : 0);
  return head;
#else
  Q_UNUSED(device);
  Q_UNUSED(inode);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(size);
#endif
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
    : SqlResultStore(SqlBackEnd::Sqlite, path, std::move(connectionName), schemaVersion), path_(std::move(path)) {}

SqliteResultStore::~SqliteResultStore() = default;

std::unique_ptr<SqliteResultStore> SqliteResultStore::Open(const QString& path, StoreStatus* status,
                                                           int schemaVersion) {
  StoreStatus ignored;
  StoreStatus& out = status ? *status : ignored;
  const QString absolute = QFileInfo(path).absoluteFilePath();
  if (!MakePrivateFolder(QFileInfo(absolute).absolutePath())) {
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
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), store->ConnectionName());
  db.setDatabaseName(absolute);
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
  CreatePrivateFile(absolute);
  if (!db.open()) {
    out = FailedWithError(absolute, db.lastError());
    return nullptr;
  }
  FileIdentity(absolute, &store->device_, &store->inode_);
  // Nothing is written before the version says the store is ours to write.
  const SchemaOutcome inspected = InspectStoreSchema(db, store->Dialect());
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
  const SchemaOutcome migrated = MigrateStore(db, store->Dialect(), schemaVersion);
  if (migrated.check != SchemaCheck::UpToDate) {
    out = schemaFailure(migrated);
    return nullptr;
  }
  store->PrepareRowStatements();
  store->FindSerialIndex();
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

StoreStatus SqliteResultStore::CheckInPlace() {
  quint64 device = 0;
  quint64 inode = 0;
  if (!FileIdentity(path_, &device, &inode) || device != device_ || inode != inode_)
    return FailedWith(path_, StoreFault::Replaced, storetext::kReplaced);
  // An empty file is what a new store starts as; anything else must be a
  // database still.
  const QByteArray head = HeadOfFile(path_, device, inode, kSqliteHeader.size());
  if (!head.isEmpty() && head != kSqliteHeader)
    return FailedWith(path_, StoreFault::Corrupt, storetext::kCorrupt.arg(storetext::kOverwritten));
  return StoreStatus::Ok();
}

StoreStatus SqliteResultStore::Failure(const QSqlError& error) const { return FailedWithError(path_, error); }

}  // namespace qvt
