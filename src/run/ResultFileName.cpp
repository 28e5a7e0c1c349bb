#include "run/ResultFileName.h"

namespace qvt {

namespace {
const QString kMark = QStringLiteral("TestMeasResult");
const QString kExtension = QStringLiteral(".txt");
}  // namespace

QString FinalResultPath(const QString& chosen) {
  // Only a lower-case ".txt" counts: "run1.TXT" gets the suffix after it.
  if (chosen.endsWith(kExtension, Qt::CaseSensitive)) {
    const QString stem = chosen.chopped(kExtension.size());
    return stem.endsWith(kMark, Qt::CaseSensitive) ? chosen : stem + kResultFileSuffix;
  }
  return chosen.endsWith(kMark, Qt::CaseSensitive) ? chosen : chosen + kResultFileSuffix;
}

}  // namespace qvt
