/*
 * Turns a store address into checked connection settings or a reason to refuse it, and picks which
 * address counts. ChooseStoreUrl settles the text, ChooseStores splits it into the station's file
 * and a server, and ParseStoreUrl gives a StoreUrl that starts as Invalid and changes kind only
 * once the address is accepted. Display and StoreUrlRefusal work from that kind, so a caller must
 * look at it before using the other fields.
 */
#include "store/StoreUrl.h"

#include "store/StoreMessages.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

namespace qvt {

namespace {

// The libpq options a store address may carry; anything else (a password
// above all) is refused rather than passed on unseen.
const char* const kPassedOptions[] = {"sslmode", "sslrootcert", "sslcert", "sslkey", "connect_timeout",
                                      "application_name"};
const char* const kSslModes[] = {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};

// libpq's conninfo quoting; ';' would split Qt's option list.
bool QuotedOption(const QString& key, const QString& value, QString* out) {
  if (value.contains(u';')) return false;
  QString escaped = value;
  // Backslashes are doubled first; the other way round, the backslash put before a quote would
  // itself be doubled. A value a'b becomes a\'b and then stands between single quotes.
  escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
  *out = key + QStringLiteral("='") + escaped + u'\'';
  return true;
}

// Sets the kind only at the very end, so each early return leaves the address Invalid with a
// problem text, even though host, port or user may already be filled in.
void ParsePostgreSql(const QString& text, StoreUrl* url) {
  const QUrl parsed(text, QUrl::StrictMode);
  const QString shown = QUrl(text).toString(QUrl::RemovePassword | QUrl::RemoveQuery);
  if (!parsed.isValid()) {
    url->problem = storetext::kBadUrl.arg(shown);
    return;
  }
  const QUrlQuery query(parsed);
  if (!parsed.password().isEmpty() || query.hasQueryItem(QStringLiteral("password"))) {
    url->problem = storetext::kPasswordInUrl.arg(shown);
    return;
  }
  url->host = parsed.host();
  url->port = parsed.port(5432);
  url->user = parsed.userName();
  url->database = parsed.path().mid(1);
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
    bool passed = false;
    for (const char* option : kPassedOptions) passed = passed || key == QLatin1String(option);
    QString quoted;
    if (!passed || !QuotedOption(key, value, &quoted)) {
      url->problem = storetext::kUnknownUrlOption.arg(shown, key);
      return;
    }
    if (key == QLatin1String("sslmode")) {
      bool known = false;
      for (const char* mode : kSslModes) known = known || value == QLatin1String(mode);
      if (!known) {
        url->problem = storetext::kUnknownUrlOption.arg(shown, key + u'=' + value);
        return;
      }
      url->sslMode = value;
      continue;
    }
    url->connectOptions << quoted;
  }
  // Sent even when the address names no mode, so the default prefer is explicit too. It needs no
  // quoting because only the listed modes get this far, and a repeated sslmode leaves the last one
  // standing.
  url->connectOptions.prepend(QStringLiteral("sslmode=") + url->sslMode);
  url->kind = StoreUrl::Kind::PostgreSql;
}

}  // namespace

QString StoreUrl::Display() const {
  switch (kind) {
    case Kind::Sqlite:
      return QDir::toNativeSeparators(path);
    case Kind::PostgreSql:
      // Port 5432 is left out, while 5433 shows as :5433. All four parts go into one arg call, so
      // a %1 inside a user name is not taken for a placeholder.
      return QStringLiteral("postgresql://%1%2%3/%4")
          .arg(user.isEmpty() ? QString() : user + u'@', host,
               port == 5432 ? QString() : u':' + QString::number(port), database);
    case Kind::Invalid:
      break;
  }
  return QUrl(text).toString(QUrl::RemovePassword);
}

StoreUrl ParseStoreUrl(const QString& text) {
  StoreUrl url;
  url.text = text;
  const QString trimmed = text.trimmed();
  static const QString sqlite = QStringLiteral("sqlite:");
  if (trimmed.startsWith(sqlite, Qt::CaseInsensitive)) {
    QString path = trimmed.mid(sqlite.size());
    // "sqlite:///abs/file" and "sqlite://C:/file" name a path as well.
    if (path.startsWith(QLatin1String("//"))) path = path.mid(2);
    // Nothing after the prefix leaves the kind Invalid with no problem text, and StoreUrlRefusal
    // then falls back to its general message.
    if (path.isEmpty()) return url;
    url.kind = StoreUrl::Kind::Sqlite;
    // A relative path is resolved against the process's current directory at this moment, so a
    // later change of directory does not move the store.
    url.path = QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath();
    return url;
  }
  if (trimmed.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
      trimmed.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
    ParsePostgreSql(trimmed, &url);
  return url;
}

QString StoreUrlRefusal(const StoreUrl& url, bool serverDriverAvailable) {
  switch (url.kind) {
    case StoreUrl::Kind::Sqlite:
      return QString();
    case StoreUrl::Kind::PostgreSql:
      return serverDriverAvailable ? QString() : storetext::kServerWithoutDriver.arg(url.Display(), storetext::kNoPsqlDriver);
    case StoreUrl::Kind::Invalid:
      break;
  }
  return url.problem.isEmpty() ? storetext::kBadUrl.arg(url.Display()) : url.problem;
}

QString DefaultStoreUrl(const QString& resultFolder) {
  return QStringLiteral("sqlite:") + QDir(resultFolder).filePath(kStoreFileName);
}

QString ChooseStoreUrl(const QStringList& arguments, const QString& environmentValue,
                       const QString& resultFolder, const QString& settingValue) {
  const QString withValue = kStoreOption + u'=';
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    // The first match wins. A --store in last place has no value and is passed over, which lets
    // the environment have its turn.
    if (arguments[i] == kStoreOption && i + 1 < arguments.size()) return arguments[i + 1];
    if (arguments[i].startsWith(withValue)) return arguments[i].mid(withValue.size());
  }
  if (!environmentValue.trimmed().isEmpty()) return environmentValue.trimmed();
  if (!settingValue.trimmed().isEmpty()) return settingValue.trimmed();
  return DefaultStoreUrl(resultFolder);
}

StoreChoice ChooseStores(const QString& chosenUrl, const QString& resultFolder) {
  if (ParseStoreUrl(chosenUrl).kind == StoreUrl::Kind::Sqlite) return {chosenUrl, {}};
  // A server (or an address that is none, which then warns where it is
  // used) keeps the station's own file as the first stop.
  return {DefaultStoreUrl(resultFolder), chosenUrl};
}

}  // namespace qvt
