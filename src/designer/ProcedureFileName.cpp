/*
 * Works on the path as plain text and does not look at the disk.
 */
#include "designer/ProcedureFileName.h"

namespace qvt {

namespace {

const QString kMark = QStringLiteral("ProDes");
const QString kTxt = QStringLiteral(".txt");

}  // namespace

QString ApplyProcedureNamingRule(const QString& path) {
  if (path.endsWith(kTxt)) {
    if (HasProcedureFileName(path)) return path;
    return path.chopped(kTxt.size()) + kProcedureFileSuffix;
  }
  if (path.endsWith(kMark)) return path + kTxt;
  return path + kProcedureFileSuffix;
}

bool HasProcedureFileName(const QString& path) {
  constexpr qsizetype kExtension = 4;
  if (path.size() < kMark.size() + kExtension) return false;
  // "a_ProDes.txt" has 12 characters, so the compared part starts at 12 - 4 - 6 = 2, just after
  // "a_".
  return path.mid(path.size() - kExtension - kMark.size(), kMark.size()) == kMark;
}

}  // namespace qvt
