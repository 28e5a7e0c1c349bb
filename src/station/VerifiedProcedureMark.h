#pragma once
// Which procedure file this program last loaded and read back into the
// instrument on the open connection, so that a scan of the same product
// need not load it again. Conservative by design: it holds only for the
// same file bytes (SHA-256) and the same instrument serial, and anything
// that may have changed the instrument forgets it: a write that is no
// run's own command (the terminal, Common Utility, another load), the line
// closing or lost, a new connection. Pure.

#include <QByteArray>
#include <QString>

namespace qvt {

class VerifiedProcedureMark {
 public:
  void Verified(const QByteArray& fileSha256Hex, const QString& instrumentSerial);
  void Forget() { fileSha256Hex_.clear(); }
  // A write on the line; `duringRun`: one of a run's own commands.
  void Written(bool duringRun) {
    if (!duringRun) Forget();
  }
  bool Holds(const QByteArray& fileSha256Hex, const QString& instrumentSerial) const;

 private:
  QByteArray fileSha256Hex_;
  QString instrumentSerial_;
};

}  // namespace qvt
