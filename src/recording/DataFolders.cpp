#include "recording/DataFolders.h"

#include <QDir>
#include <QFile>

namespace qvt {

DataFolders StandardDataFolders() {
#ifdef Q_OS_WIN
  const QString root = QStringLiteral("C:\\QVT-4000");
  return {root, root + QStringLiteral("\\ProcedureDesigner"), root + QStringLiteral("\\TestMeasureResult")};
#else
  const QString root = QDir::home().filePath(QStringLiteral("QVT-4000"));
  return {root, root + QStringLiteral("/ProcedureDesigner"), root + QStringLiteral("/TestMeasureResult")};
#endif
}

void CreateDataFolders(const DataFolders& folders) {
  for (const QString& folder : {folders.root, folders.procedures}) {
    if (!QDir(folder).exists()) QDir().mkpath(folder);
  }
  // The result store in it holds operators' names: a result folder made
  // here is the user's alone.
  if (!QDir(folders.results).exists() && QDir().mkpath(folders.results))
    QFile::setPermissions(folders.results, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace qvt
