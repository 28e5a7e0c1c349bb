#include "cli/RunOutputs.h"

namespace qvt::cli {

QString UnavailableOutputs(const CliOptions& options) {
  if (!options.storeUrl.isEmpty())
    return QStringLiteral("--store: this build of qvt-run has no result store");
  if (!options.reportDir.isEmpty())
    return QStringLiteral("--report: this build of qvt-run cannot write test reports");
  return QString();
}

}  // namespace qvt::cli
