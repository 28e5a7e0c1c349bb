/*
 * Loads runs by id from the store and writes them out as CSV, JSON or a fixed-width result file.
 * WriteRuns() does the formatting on an open device; ExportRuns() wraps it in a QSaveFile, and
 * ExportResultFilePerRun() calls that once per id. CSV and JSON go out run by run, whereas the
 * rows of a result file are gathered in a table and written after the last run. The first failure
 * ends the export and is returned as the outcome.
 */
#include "history/RunExport.h"

#include "history/HistoryMessages.h"
#include "history/RunCsv.h"
#include "history/RunJson.h"
#include "history/RunResultTable.h"
#include "run/ResultFile.h"
#include "run/ResultFileName.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace qvt {

namespace {

ExportOutcome Failed(const QString& path, const QString& reason) {
  return {false, historytext::kExportFailed + QDir::toNativeSeparators(path) + u'\n' + reason};
}

// A short write counts as a failure, and so does the -1 that QIODevice returns on an error.
bool Write(QIODevice& device, const QByteArray& bytes) { return device.write(bytes) == bytes.size(); }

}  // namespace

// The device must be set and open for writing. After a failure, bytes already written stay on it;
// discarding them is left to the caller, as ExportRuns() does.
ExportOutcome WriteRuns(ResultStore& store, const std::vector<qint64>& runIds, ExportFormat format,
                        const ExportStream& stream, const ResultFileContext& context) {
  QIODevice& out = *stream.device;
  auto writeFailed = [&] { return Failed(stream.shownName, out.errorString()); };

  ResultTable table;  // only for the result file
  bool firstRun = true;
  const QByteArray mark = stream.byteOrderMark ? QByteArrayLiteral("\xEF\xBB\xBF") : QByteArray();
  if (format == ExportFormat::Csv && !Write(out, mark + RunCsvHeaderLine())) return writeFailed();
  if (format == ExportFormat::Json && !Write(out, "[\n")) return writeFailed();
  for (const qint64 id : runIds) {
    StoreStatus status;
    const std::optional<StoredRun> run = store.LoadRun(id, &status);
    // A good status without a run means the id was not found, which gets its own message;
    // otherwise the store's message is passed on.
    if (!status.ok || !run)
      return Failed(stream.shownName, status.ok ? historytext::kRunNotFound.arg(id) : status.message);
    bool written = true;
    switch (format) {
      case ExportFormat::Csv:
        written = Write(out, RunCsvLines(*run));
        break;
      case ExportFormat::Json: {
        QByteArray object = QJsonDocument(RunJsonObject(*run)).toJson(QJsonDocument::Indented);
        // Indented toJson() output ends in a line break. Without the cut, the comma would land on
        // a line of its own.
        object.chop(1);  // its own line end: the separator follows
        written = Write(out, (firstRun ? QByteArray() : QByteArrayLiteral(",\n")) + object);
        break;
      }
      case ExportFormat::ResultFile:
        AppendRunRows(table, run->rows);
        break;
    }
    if (!written) return writeFailed();
    firstRun = false;
  }
  // The last object has no line end yet, so it is added before the bracket. With no runs the
  // output is "[" and "]" on two lines, still a valid empty array.
  if (format == ExportFormat::Json && !Write(out, firstRun ? "]\n" : "\n]\n")) return writeFailed();
  if (format == ExportFormat::ResultFile) {
    const ResultFileHeader header{context.writtenAt, stream.resultFilePath, context.versionText, context.exeDateText};
    if (!StreamResultFile(out, table, header)) return writeFailed();
  }
  return {};
}

ExportOutcome ExportRuns(ResultStore& store, const std::vector<qint64>& runIds, ExportFormat format,
                         const QString& path, const ResultFileContext& context) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return Failed(path, file.errorString());
  // The byte order mark tells a spreadsheet opened by double click that the
  // file is UTF-8, not the system's code page.
  const ExportOutcome written = WriteRuns(store, runIds, format, {&file, path, true, path}, context);
  if (!written.ok) {
    file.cancelWriting();
    return written;
  }
  // Only commit() puts the new file in place of the old one, and it can still fail after every
  // write succeeded.
  if (!file.commit()) return Failed(path, file.errorString());
  return {};
}

std::vector<qint64> FilteredRunIds(ResultStore& store, RunFilter filter, StoreStatus* status) {
  constexpr int kPage = 500;
  // The caller's sort order is overridden; the paging below relies on the same order for each
  // query.
  filter.sortBy = RunSortKey::Started;
  filter.ascending = true;
  std::vector<qint64> ids;
  for (int offset = 0;; offset += kPage) {
    const std::vector<RunSummary> page = store.FindRuns(filter, offset, kPage, status);
    if (!status->ok) return {};
    for (const RunSummary& run : page) ids.push_back(run.id);
    // A short page is the last: 1200 matches come as 500, 500 and 200. Exactly 500 matches take a
    // second, empty page to finish.
    if (int(page.size()) < kPage) return ids;
  }
}

ExportOutcome ExportResultFilePerRun(ResultStore& store, const std::vector<qint64>& runIds, const QString& folder,
                                     const ResultFileContext& context, QStringList* written) {
  if (!QDir().mkpath(folder)) return Failed(folder, historytext::kFolderNotMade);
  for (const qint64 id : runIds) {
    const QString path = QDir(folder).filePath(PerRunResultFileName(id));
    const ExportOutcome outcome = ExportRuns(store, {id}, ExportFormat::ResultFile, path, context);
    // Files finished before the failure stay in the folder.
    if (!outcome.ok) return outcome;
    if (written) written->append(path);
  }
  return {};
}

QString PerRunResultFileName(qint64 runId) {
  return FinalResultPath(QStringLiteral("Run_%1").arg(runId));
}

QString ExportPath(const QString& chosen, ExportFormat format) {
  if (chosen.isEmpty()) return chosen;
  auto withSuffix = [&](const QString& suffix) {
    // The comparison ignores case, so "runs.CSV" is kept, while "runs.v2" becomes "runs.v2.csv".
    return QFileInfo(chosen).suffix().compare(suffix, Qt::CaseInsensitive) == 0
               ? chosen
               : chosen + u'.' + suffix;
  };
  switch (format) {
    case ExportFormat::Csv:
      return withSuffix(QStringLiteral("csv"));
    case ExportFormat::Json:
      return withSuffix(QStringLiteral("json"));
    case ExportFormat::ResultFile:
      break;
  }
  return FinalResultPath(chosen);
}

}  // namespace qvt
