#include "station/ProcedureFingerprint.h"

#include "designer/ProcedureFile.h"

#include <QCryptographicHash>

namespace qvt {

ProcedureInfo FingerprintProcedure(const StepTable& table) {
  ProcedureInfo info;
  // The file's own writer gives the lines; the header line (column names)
  // and the markers around the steps are not part of the procedure.
  const QByteArray file = FormatProcedureFile(table, {});
  const qsizetype start = file.indexOf(kProcedureStartMarker);
  if (start >= 0) {
    const qsizetype headerEnd = file.indexOf("\r\n", file.indexOf("\r\n", start) + 2);
    const qsizetype end = file.indexOf(kProcedureEndMarker, headerEnd);
    if (headerEnd >= 0 && end > headerEnd) info.stepLines = file.mid(headerEnd + 2, end - headerEnd - 2);
  }
  info.sha256Hex = QCryptographicHash::hash(info.stepLines, QCryptographicHash::Sha256).toHex();
  return info;
}

}  // namespace qvt
