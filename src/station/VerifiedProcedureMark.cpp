#include "station/VerifiedProcedureMark.h"

namespace qvt {

void VerifiedProcedureMark::Verified(const QByteArray& fileSha256Hex, const QString& instrumentSerial) {
  // A procedure without its file, or an instrument without a serial, is
  // nothing a later scan could be sure of.
  if (fileSha256Hex.isEmpty() || instrumentSerial.trimmed().isEmpty()) {
    Forget();
    return;
  }
  fileSha256Hex_ = fileSha256Hex;
  instrumentSerial_ = instrumentSerial.trimmed();
}

bool VerifiedProcedureMark::Holds(const QByteArray& fileSha256Hex, const QString& instrumentSerial) const {
  return !fileSha256Hex_.isEmpty() && fileSha256Hex_ == fileSha256Hex && instrumentSerial_ == instrumentSerial.trimmed();
}

}  // namespace qvt
