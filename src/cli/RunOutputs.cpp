#include "cli/RunOutputs.h"

#include "store/StoreRecorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include "store/StoreUrl.h"

namespace qvt::cli {

RunOutputs::RunOutputs(const CliOptions& options, Dialogs& dialogs)
    : options_(options), dialogs_(dialogs) {}

RunOutputs::~RunOutputs() = default;

QString RunOutputs::Prepare() {
  if (!options_.reportDir.isEmpty()) {
    // The folder must be usable before the instrument is touched.
    if (!QDir().mkpath(options_.reportDir) || !QFileInfo(options_.reportDir).isWritable())
      return QStringLiteral("--report: the folder '%1' cannot be written").arg(options_.reportDir);
    AutoReportSettings settings;
    settings.enabled = true;
    settings.reportsFolder = QFileInfo(options_.reportDir).absoluteFilePath();
    settings.report.programVersion = QCoreApplication::applicationVersion();
    report_ = std::make_unique<AutoReport>(settings);
  }
  const QString storeProblem = PrepareStore();
  if (!storeProblem.isEmpty()) return storeProblem;
  if (report_)
    reportJournal_ = std::make_unique<AutoReportJournal>(
        *report_, recorder_.get(),
        [this](const QString& message) { dialogs_.ShowWarning(message, QStringLiteral("Warning")); },
        [this] { return recorder_ ? static_cast<StoreRecorder*>(recorder_.get())->CurrentRunStoreId() : 0; });
  return QString();
}

QString RunOutputs::PrepareStore() {
  if (options_.storeUrl.isEmpty()) return QString();
  if (ParseStoreUrl(options_.storeUrl).kind == StoreUrl::Kind::Invalid)
    return QStringLiteral("--store: '%1' is no store URL (sqlite:PATH or postgresql://...)")
        .arg(options_.storeUrl);
  auto recorder = std::make_unique<StoreRecorder>(options_.storeUrl, dialogs_, QStringLiteral("Warning"));
  if (!recorder->Store()) return QStringLiteral("--store: %1 cannot be used").arg(options_.storeUrl);
  recorder_ = std::move(recorder);
  return QString();
}

RunJournal* RunOutputs::Journal() {
  if (reportJournal_) return reportJournal_.get();
  return recorder_.get();
}

QString RunOutputs::ReportPath() const {
  return reportJournal_ ? reportJournal_->LastReportPath() : QString();
}

std::size_t RunOutputs::Unwritten() const {
  return recorder_ ? static_cast<StoreRecorder*>(recorder_.get())->PendingCount() : 0;
}

}  // namespace qvt::cli
