#include "recording/DataFolders.h"

#include <QDir>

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
  for (const QString& folder : {folders.root, folders.procedures, folders.results}) {
    if (!QDir(folder).exists()) QDir().mkpath(folder);
  }
}

}  // namespace qvt
