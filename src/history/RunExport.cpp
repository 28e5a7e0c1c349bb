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

bool Write(QSaveFile& file, const QByteArray& bytes) {
  return file.write(bytes) == bytes.size();
}

}  // namespace

ExportOutcome ExportRuns(ResultStore& store, const std::vector<qint64>& runIds, ExportFormat format,
                         const QString& path, const ResultFileContext& context) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return Failed(path, file.errorString());
  auto writeFailed = [&] {
    const QString reason = file.errorString();
    file.cancelWriting();
    return Failed(path, reason);
  };

  ResultTable table;  // only for the result file
  bool firstRun = true;
  // The byte order mark tells a spreadsheet opened by double click that the
  // file is UTF-8, not the system's code page.
  if (format == ExportFormat::Csv && !Write(file, QByteArrayLiteral("\xEF\xBB\xBF") + RunCsvHeaderLine()))
    return writeFailed();
  if (format == ExportFormat::Json && !Write(file, "[\n")) return writeFailed();
  for (const qint64 id : runIds) {
    StoreStatus status;
    const std::optional<StoredRun> run = store.LoadRun(id, &status);
    if (!status.ok || !run) {
      file.cancelWriting();
      return Failed(path, status.ok ? historytext::kRunNotFound.arg(id) : status.message);
    }
    bool written = true;
    switch (format) {
      case ExportFormat::Csv:
        written = Write(file, RunCsvLines(*run));
        break;
      case ExportFormat::Json: {
        QByteArray object = QJsonDocument(RunJsonObject(*run)).toJson(QJsonDocument::Indented);
        object.chop(1);  // its own line end: the separator follows
        written = Write(file, (firstRun ? QByteArray() : QByteArrayLiteral(",\n")) + object);
        break;
      }
      case ExportFormat::ResultFile:
        AppendRunRows(table, run->rows);
        break;
    }
    if (!written) return writeFailed();
    firstRun = false;
  }
  if (format == ExportFormat::Json && !Write(file, firstRun ? "]\n" : "\n]\n")) return writeFailed();
  if (format == ExportFormat::ResultFile) {
    const ResultFileHeader header{context.writtenAt, path, context.versionText, context.exeDateText};
    if (!StreamResultFile(file, table, header)) return writeFailed();
  }
  if (!file.commit()) return Failed(path, file.errorString());
  return {};
}

ExportOutcome ExportResultFilePerRun(ResultStore& store, const std::vector<qint64>& runIds, const QString& folder,
                                     const ResultFileContext& context, QStringList* written) {
  if (!QDir().mkpath(folder)) return Failed(folder, historytext::kFolderNotMade);
  for (const qint64 id : runIds) {
    const QString path = QDir(folder).filePath(PerRunResultFileName(id));
    const ExportOutcome outcome = ExportRuns(store, {id}, ExportFormat::ResultFile, path, context);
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
