/*
 * Finds the first entry at which an audit trail stops being consistent, and returns at once with
 * its place and a message. VerifyAuditChain needs nothing but the entries: it recomputes each hash
 * and carries the expected number and previous hash along. CompareWithServerCopy sets the entries
 * against a second copy, which also shows an end cut off, where no gap is left for a walk to see.
 */
#include "access/AuditChain.h"

#include <QHash>

namespace qvt {

ChainCheck VerifyAuditChain(const std::vector<AuditEntry>& entries) {
  ChainCheck check;
  QString station;
  qint64 expectedSeq = 1;
  QByteArray previousHash;
  bool first = true;
  for (qsizetype index = 0; index < qsizetype(entries.size()); ++index) {
    const AuditEntry& entry = entries[std::size_t(index)];
    // Numbers and hashes start afresh with each station, so a station's entries must lie together:
    // in the order A1, B1, A2 the last would be reported as a gap, since 1 is expected there
    // again.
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
      check.index = index;
      check.message = QStringLiteral("station %1, entry %2 (%3, %4): %5")
                          .arg(entry.station)
                          .arg(entry.seq)
                          .arg(entry.utc.toUTC().toString(Qt::ISODateWithMs), entry.event, what);
      return check;
    };
    // The entry's own hash comes first, so that the number and previous hash tested below are
    // known to be the ones it was hashed with.
    if (AuditEntryHash(entry) != entry.entryHash)
      return broken(ChainFault::Changed, QStringLiteral("changed after it was written"));
    // With 3 expected, an entry numbered 4 reports entry 3 as removed, and one numbered 6 reports
    // entries 3 to 5. A number met twice falls below the expected one and counts as put in.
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

ChainCheck CompareWithServerCopy(const std::vector<AuditEntry>& local, const std::vector<AuditEntry>& server,
                                 const QStringList& stations) {
  ChainCheck check;
  // Holds pointers into `local`, found by station and number.
  QHash<QString, QHash<qint64, const AuditEntry*>> here;
  for (const AuditEntry& entry : local) here[entry.station].insert(entry.seq, &entry);
  for (qsizetype index = 0; index < qsizetype(server.size()); ++index) {
    const AuditEntry& copy = server[std::size_t(index)];
    if (!stations.contains(copy.station)) continue;
    ++check.entries;
    const AuditEntry* own = here.value(copy.station).value(copy.seq, nullptr);
    // Only the stored hashes are compared. Whether a hash fits the fields of its entry is for
    // VerifyAuditChain to tell.
    if (own && own->entryHash == copy.entryHash) continue;
    check.fault = own ? ChainFault::Changed : ChainFault::Removed;
    check.station = copy.station;
    check.seq = copy.seq;
    check.index = index;
    check.message = QStringLiteral("station %1, entry %2 (%3, %4): %5")
                        .arg(copy.station)
                        .arg(copy.seq)
                        .arg(copy.utc.toUTC().toString(Qt::ISODateWithMs), copy.event,
                             own ? QStringLiteral("differs from the server's copy")
                                 : QStringLiteral("on the server but no longer in this store"));
    return check;
  }
  return check;
}

}  // namespace qvt
