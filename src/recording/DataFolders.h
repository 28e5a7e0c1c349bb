#pragma once
// Where procedure and result files live.

#include <QString>

namespace qvt {

struct DataFolders {
  QString root;
  QString procedures;  // ProcDir
  QString results;     // ResultDir
};

// C:\QVT-4000\... on Windows, ~/QVT-4000/... elsewhere.
DataFolders StandardDataFolders();

// Creates each missing folder (the result folder for its user only); a
// failure is not reported here (the file dialogs and writers report their
// own errors later).
void CreateDataFolders(const DataFolders& folders);

}  // namespace qvt
