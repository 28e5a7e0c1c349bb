#include "access/AuditChain.h"

namespace qvt {

ChainCheck VerifyAuditChain(const std::vector<AuditEntry>& entries) {
  ChainCheck check;
  QString station;
  qint64 expectedSeq = 1;
  QByteArray previousHash;
  bool first = true;
  for (const AuditEntry& entry : entries) {
    if (first || entry.station != station) {
      station = entry.station;
      expectedSeq = 1;
      previousHash.clear();
      first = false;
    }
    ++check.entries;
    auto broken = [&](ChainFault fault, const QString& what) {
      check.fault = fault;
      check.station = entry.station;
      check.seq = entry.seq;
      check.message = QStringLiteral("station %1, entry %2 (%3, %4): %5")
                          .arg(entry.station)
                          .arg(entry.seq)
                          .arg(entry.utc.toUTC().toString(Qt::ISODateWithMs), entry.event, what);
      return check;
    };
    if (AuditEntryHash(entry) != entry.entryHash)
      return broken(ChainFault::Changed, QStringLiteral("changed after it was written"));
    if (entry.seq > expectedSeq)
      return broken(ChainFault::Removed,
                    expectedSeq + 1 == entry.seq
                        ? QStringLiteral("entry %1 before it was removed").arg(expectedSeq)
                        : QStringLiteral("entries %1 to %2 before it were removed").arg(expectedSeq).arg(entry.seq - 1));
    if (entry.seq < expectedSeq)
      return broken(ChainFault::Inserted, QStringLiteral("put in out of order"));
    if (entry.previousHash != previousHash)
      return broken(ChainFault::Inserted,
                    QStringLiteral("does not follow the entry before it (one was put in or removed)"));
    previousHash = entry.entryHash;
    ++expectedSeq;
  }
  return check;
}

}  // namespace qvt
