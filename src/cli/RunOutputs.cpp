#include "cli/RunOutputs.h"

#include "store/StoreRecorder.h"
#include "store/StoreUrl.h"

namespace qvt::cli {

RunOutputs::RunOutputs(const CliOptions& options, Dialogs& dialogs)
    : options_(options), dialogs_(dialogs) {}

RunOutputs::~RunOutputs() = default;

QString RunOutputs::Prepare() {
  if (!options_.reportDir.isEmpty())
    // The certificate is drawn with QtGui, which qvt-run does not link.
    return QStringLiteral("--report: this build of qvt-run cannot write test reports");
  if (options_.storeUrl.isEmpty()) return QString();
  if (ParseStoreUrl(options_.storeUrl).kind == StoreUrl::Kind::Invalid)
    return QStringLiteral("--store: '%1' is no store URL (sqlite:PATH or postgresql://...)")
        .arg(options_.storeUrl);
  auto recorder = std::make_unique<StoreRecorder>(options_.storeUrl, dialogs_, QStringLiteral("Warning"));
  if (!recorder->Store()) return QStringLiteral("--store: %1 cannot be used").arg(options_.storeUrl);
  recorder_ = std::move(recorder);
  return QString();
}

RunJournal* RunOutputs::Journal() { return recorder_.get(); }

std::size_t RunOutputs::Unwritten() const {
  return recorder_ ? static_cast<StoreRecorder*>(recorder_.get())->PendingCount() : 0;
}

}  // namespace qvt::cli
