/*
 * Chooses the back end for a store URL and opens it: a SQLite file directly, a PostgreSQL server
 * with a remembered password or one asked for. The openers return null when they fail and leave
 * the reason in the status. OpenExistingResultStore first checks that a SQLite file is there and
 * then goes through OpenResultStore. OpenLocalStore opens a SQLite file itself, to set up its
 * queues, and hands other URLs to OpenResultStore.
 */
#include "store/OpenResultStore.h"

#include "store/PostgreSqlResultStore.h"
#include "store/SqliteResultStore.h"
#include "store/StoreMessages.h"
#include "store/StoreUrl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>

#ifndef Q_OS_WIN
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#endif

namespace qvt {

namespace {

// Tries at most twice: first with what is remembered for this server, then with the answer to one
// prompt. `status` must not be null, since the fault of the first try decides whether there is a
// second.
std::unique_ptr<ResultStore> OpenServer(const StoreUrl& url, StoreStatus* status, const PasswordPrompt& prompt) {
  const QString server = url.Display();
  auto store = PostgreSqlResultStore::Open(url, sessionpasswords::Recall(server), status);
  if (store) return store;
  if (status->fault == StoreFault::Authentication) sessionpasswords::Forget(server);
  // Only a password can mend these two faults; a server that cannot be reached, for one, must not
  // raise a question.
  if (!prompt || (status->fault != StoreFault::NeedsPassword && status->fault != StoreFault::Authentication))
    return nullptr;
  const std::optional<QString> password = prompt(server);
  // A cancelled or empty answer leaves the status of the first try for the caller.
  if (!password || password->isEmpty()) return nullptr;
  store = PostgreSqlResultStore::Open(url, *password, status);
  // Remembered only once it has opened the store, so a mistyped password is not tried again by the
  // next call.
  if (store) sessionpasswords::Remember(server, *password);
  return store;
}

// A Windows package has no driver and no package to add one from: a server
// chosen there would never get a row. Elsewhere a missing driver is a fault
// of the installation, told as the server's fault (with the package that
// brings it), and the rows wait in the station's file until it is mended.
bool ServerDriverAvailable() {
#ifdef Q_OS_WIN
  return QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"));
#else
  return true;
#endif
}

}  // namespace

QString StoreRefusal(const QString& url) { return StoreUrlRefusal(ParseStoreUrl(url), ServerDriverAvailable()); }

std::unique_ptr<ResultStore> OpenResultStore(const QString& url, StoreStatus* status, const PasswordPrompt& prompt) {
  const StoreUrl parsed = ParseStoreUrl(url);
  StoreStatus ignored;
  StoreStatus& out = status ? *status : ignored;
  switch (parsed.kind) {
    case StoreUrl::Kind::Sqlite:
      return SqliteResultStore::Open(parsed.path, &out);
    case StoreUrl::Kind::PostgreSql:
      return OpenServer(parsed, &out, prompt);
    case StoreUrl::Kind::Invalid:
      break;
  }
  // The parser's own explanation goes first; the general text serves when it gave none.
  out = StoreStatus::Failed(StoreFault::CannotOpen,
                            parsed.problem.isEmpty() ? storetext::kBadUrl.arg(parsed.Display()) : parsed.problem);
  return nullptr;
}

std::unique_ptr<ResultStore> OpenExistingResultStore(const QString& url, StoreStatus* status) {
  const StoreUrl parsed = ParseStoreUrl(url);
  if (parsed.kind == StoreUrl::Kind::Sqlite && !QFileInfo(parsed.path).isFile()) {
    const QString file = QFileInfo(parsed.path).absoluteFilePath();
    QString reason = QStringLiteral("there is no store file %1").arg(QDir::toNativeSeparators(file));
#ifndef Q_OS_WIN
    // A folder this account may not enter hides a file that is there.
    struct stat st;
    // errno is read at once, before another call can change it. ENOENT and ENOTDIR mean that the
    // path leads to no file, so the plain reason stands, as it does when stat succeeds on a
    // folder. Another error, such as EACCES, means that the lookup itself failed.
    const int failed = ::stat(QFile::encodeName(file).constData(), &st) == 0 ? 0 : errno;
    if (failed != 0 && failed != ENOENT && failed != ENOTDIR)
      reason = QStringLiteral("the store file %1 cannot be reached by this account: %2 (its folder %3 or one above "
                              "it cannot be entered)")
                   .arg(QDir::toNativeSeparators(file), QString::fromLocal8Bit(std::strerror(failed)),
                        QDir::toNativeSeparators(QFileInfo(file).absolutePath()));
#endif
    const StoreStatus missing = StoreStatus::Failed(StoreFault::CannotOpen, reason);
    if (status) *status = missing;
    return nullptr;
  }
  return OpenResultStore(url, status);
}

std::unique_ptr<ResultStore> OpenLocalStore(const QString& url, bool queueForServer, StoreStatus* status,
                                            const QStringList& messageSinks) {
  const StoreUrl parsed = ParseStoreUrl(url);
  // The two queue settings apply to a SQLite file only; for other URLs they are not used.
  if (parsed.kind != StoreUrl::Kind::Sqlite) return OpenResultStore(url, status);
  auto store = SqliteResultStore::Open(parsed.path, status);
  // Set before the store is handed out, so no write by the caller can come before its marks are
  // switched on.
  if (store) {
    store->SetForwardQueue(queueForServer);
    store->SetMessageSinks(messageSinks);
  }
  return store;
}

}  // namespace qvt
