#pragma once
// Where the result store is: a URL "sqlite:PATH" (an embedded file) or
// "postgresql://..." (a shared server). The command line ("--store URL")
// wins over the environment (QVT_STORE), which wins over the file
// "qvt-results.sqlite" in the result folder.

#include <QString>
#include <QStringList>

namespace qvt {

inline const QString kStoreFileName = QStringLiteral("qvt-results.sqlite");
inline const QString kStoreOption = QStringLiteral("--store");
inline const char kStoreEnvironment[] = "QVT_STORE";

struct StoreUrl {
  enum class Kind { Invalid, Sqlite, PostgreSql };
  Kind kind = Kind::Invalid;
  QString text;  // as given
  QString path;  // Sqlite: the file, absolute
};

StoreUrl ParseStoreUrl(const QString& text);

// The URL of the default store in `resultFolder`.
QString DefaultStoreUrl(const QString& resultFolder);

// The chosen URL: "--store URL" or "--store=URL" among `arguments` (the
// program's own, without its name or with it), else `environmentValue`
// when not empty, else the default.
QString ChooseStoreUrl(const QStringList& arguments, const QString& environmentValue,
                       const QString& resultFolder);

}  // namespace qvt
