#pragma once
// Where the result store is: a URL "sqlite:PATH" (an embedded file) or
// "postgresql://USER@HOST:PORT/DATABASE?sslmode=..." (a shared server, in
// libpq's URL form). The command line ("--store URL") wins over the
// environment (QVT_STORE), which wins over the station setting, which wins
// over the file "qvt-results.sqlite" in the result folder.

#include <QString>
#include <QStringList>

namespace qvt {

inline const QString kStoreFileName = QStringLiteral("qvt-results.sqlite");
inline const QString kStoreOption = QStringLiteral("--store");
inline const char kStoreEnvironment[] = "QVT_STORE";
// The station setting (QSettings key) that names a shared server.
inline const QString kStoreSettingKey = QStringLiteral("store/url");

struct StoreUrl {
  enum class Kind { Invalid, Sqlite, PostgreSql };
  Kind kind = Kind::Invalid;
  QString text;     // as given
  QString problem;  // Invalid: what is wrong, for the operator (empty: not an address)
  QString path;     // Sqlite: the file, absolute
  // PostgreSql: libpq's defaults stand for what is left empty.
  QString host;
  int port = 5432;
  QString user;
  QString database;
  QString sslMode = QStringLiteral("prefer");
  QStringList connectOptions;  // key=value, for QSqlDatabase::setConnectOptions

  // The address as messages and the history show it; never a password.
  QString Display() const;
};

StoreUrl ParseStoreUrl(const QString& text);

// Why a store cannot be chosen at all, told before anything is started: an
// address that is none, or a server when this build has no driver for one
// (`serverDriverAvailable`). Empty when it may be used. A server that merely
// cannot be reached now is no refusal: the rows wait for it.
QString StoreUrlRefusal(const StoreUrl& url, bool serverDriverAvailable);

// The URL of the default store in `resultFolder`.
QString DefaultStoreUrl(const QString& resultFolder);

// The chosen URL: "--store URL" or "--store=URL" among `arguments` (the
// program's own, without its name or with it), else `environmentValue`
// when not empty, else `settingValue` when not empty, else the default.
QString ChooseStoreUrl(const QStringList& arguments, const QString& environmentValue,
                       const QString& resultFolder, const QString& settingValue = {});

// Every row is written to the station's own file first; a chosen server
// gets them from there.
struct StoreChoice {
  QString localUrl;   // always sqlite:
  QString serverUrl;  // postgresql://..., or empty
  bool HasServer() const { return !serverUrl.isEmpty(); }
  // Where the history reads: the server when there is one.
  const QString& HistoryUrl() const { return HasServer() ? serverUrl : localUrl; }
};

StoreChoice ChooseStores(const QString& chosenUrl, const QString& resultFolder);

}  // namespace qvt
