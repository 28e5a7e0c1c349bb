#pragma once
// Writes the chosen runs of the store to one file, loading one run at a time
// so an export of many runs never holds them all. The file is replaced only
// when complete (QSaveFile); on failure the old file stays and the message
// names the file and the reason.

#include "store/ResultStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <vector>

namespace qvt {

enum class ExportFormat { Csv, Json, ResultFile };

// What the fixed-width result file's information lines need.
struct ResultFileContext {
  QDateTime writtenAt;     // local time of writing
  QByteArray versionText;  // "Version:1.250612"
  QString exeDateText;     // installed program's date, or empty
};

struct ExportOutcome {
  bool ok = true;
  QString message;  // for the operator when !ok
};

// Runs in the order given. The result file holds their rows one after the
// other, numbered as the grid numbers them, as a "Sequence" grid would have
// been saved.
ExportOutcome ExportRuns(ResultStore& store, const std::vector<qint64>& runIds, ExportFormat format,
                         const QString& path, const ResultFileContext& context);

// The same bytes written to an open device as they are made (standard
// output, a pipe): what the file would hold, without the CSV's byte order
// mark unless asked for (it is for a spreadsheet opened by double click).
// `shownName` names the destination in a message.
struct ExportStream {
  QIODevice* device = nullptr;
  QString shownName;
  bool byteOrderMark = false;
  QString resultFilePath;  // the path the result file's header names
};
ExportOutcome WriteRuns(ResultStore& store, const std::vector<qint64>& runIds, ExportFormat format,
                        const ExportStream& stream, const ResultFileContext& context);

// The ids of every run that `filter` lets through, oldest first, as the
// History exports them; read a page at a time.
std::vector<qint64> FilteredRunIds(ResultStore& store, RunFilter filter, StoreStatus* status);

// "Export Result File" of several runs: one result file per run in `folder`
// (made if missing), named by the run number ("Run_17_TestMeasResult.txt"),
// each as a "Single" grid of that run would have been saved. Stops at the
// first file that cannot be written; `written` lists those that were.
ExportOutcome ExportResultFilePerRun(ResultStore& store, const std::vector<qint64>& runIds, const QString& folder,
                                     const ResultFileContext& context, QStringList* written = nullptr);
QString PerRunResultFileName(qint64 runId);

// The path written for the one chosen in the save dialog: the format's
// extension is added when missing; result files follow Save's naming rule.
QString ExportPath(const QString& chosen, ExportFormat format);

}  // namespace qvt
