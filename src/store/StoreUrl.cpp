#include "store/StoreUrl.h"

#include <QDir>
#include <QFileInfo>

namespace qvt {

StoreUrl ParseStoreUrl(const QString& text) {
  StoreUrl url;
  url.text = text;
  const QString trimmed = text.trimmed();
  static const QString sqlite = QStringLiteral("sqlite:");
  if (trimmed.startsWith(sqlite, Qt::CaseInsensitive)) {
    QString path = trimmed.mid(sqlite.size());
    // "sqlite:///abs/file" and "sqlite://C:/file" name a path as well.
    if (path.startsWith(QLatin1String("//"))) path = path.mid(2);
    if (path.isEmpty()) return url;
    url.kind = StoreUrl::Kind::Sqlite;
    url.path = QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath();
    return url;
  }
  if (trimmed.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
      trimmed.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
    url.kind = StoreUrl::Kind::PostgreSql;
  return url;
}

QString DefaultStoreUrl(const QString& resultFolder) {
  return QStringLiteral("sqlite:") + QDir(resultFolder).filePath(kStoreFileName);
}

QString ChooseStoreUrl(const QStringList& arguments, const QString& environmentValue,
                       const QString& resultFolder) {
  const QString withValue = kStoreOption + u'=';
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == kStoreOption && i + 1 < arguments.size()) return arguments[i + 1];
    if (arguments[i].startsWith(withValue)) return arguments[i].mid(withValue.size());
  }
  if (!environmentValue.trimmed().isEmpty()) return environmentValue.trimmed();
  return DefaultStoreUrl(resultFolder);
}

}  // namespace qvt
