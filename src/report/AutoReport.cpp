#include "report/AutoReport.h"

#include "report/RunReport.h"

#include <QDir>
#include <QFileInfo>

namespace qvt {

QString ReportsFolderBeside(const QString& resultFolder) {
  QString folder = QDir::cleanPath(resultFolder);
  while (folder.endsWith(u'/') && folder.size() > 1) folder.chop(1);
  return QDir::cleanPath(QFileInfo(folder).absolutePath() + QStringLiteral("/reports"));
}

ReportStatus AutoReport::ReportEndedRun(const StoredRun& run, QString* writtenPath) const {
  if (writtenPath) writtenPath->clear();
  if (!settings_.enabled) return ReportStatus::Ok();
  QStringList written;
  const ReportStatus status = WriteRunReportPerRun(settings_.reportsFolder, {run}, settings_.report, &written);
  if (writtenPath && !written.isEmpty()) *writtenPath = written.front();
  return status;
}

void AutoReportJournal::RunStarted(const RunOpening& opening) {
  if (next_) next_->RunStarted(opening);
  run_ = StoredRun{};
  run_.opening = opening;
  open_ = true;
}

void AutoReportJournal::RowFinished(const RunRow& row) {
  if (next_) next_->RowFinished(row);
  if (!open_) return;
  // A stop during a hold gives the held row again, now with STOP.
  for (RunRow& kept : run_.rows) {
    if (kept.recordNo == row.recordNo) {
      kept = row;
      return;
    }
  }
  run_.rows.push_back(row);
}

void AutoReportJournal::RunEnded(const RunClosing& closing) {
  if (next_) next_->RunEnded(closing);
  if (!open_) return;
  open_ = false;
  run_.closing = closing;
  const ReportStatus status = report_.ReportEndedRun(run_, &lastPath_);
  run_.rows.clear();
  if (!status.ok && onFailure_) onFailure_(status.message);
}

}  // namespace qvt
