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
  // Only a run whose certificate will be written is kept: a station without
  // reports holds no copy of a run of a million rows.
  open_ = report_.Settings().enabled;
  if (open_) run_.opening = opening;
}

void AutoReportJournal::RowFinished(const RunRow& row) {
  if (next_) next_->RowFinished(row);
  if (!open_) return;
  // A stop during a hold gives the held row again, now with STOP; the held
  // row is always the last one.
  if (!run_.rows.empty() && run_.rows.back().recordNo == row.recordNo)
    run_.rows.back() = row;
  else
    run_.rows.push_back(row);
}

void AutoReportJournal::RunEnded(const RunClosing& closing) {
  if (next_) next_->RunEnded(closing);
  if (!open_) return;
  open_ = false;
  run_.closing = closing;
  // The store has the run by now (it heard first), so the certificate can
  // give its number.
  run_.id = runNumber_ ? runNumber_() : 0;
  const ReportStatus status = report_.ReportEndedRun(run_, &lastPath_);
  run_.rows.clear();
  if (!onFailure_) return;
  if (!status.ok)
    onFailure_(status.message);
  else if (!status.warning.isEmpty())
    onFailure_(status.warning);
}

}  // namespace qvt
