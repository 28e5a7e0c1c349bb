#pragma once
// Walking a station's audit chain again: each entry must match its own hash,
// hold the hash of the entry before it and take the next place. The first
// entry that does not is named with what is wrong with it.

#include "store/AuditEntry.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace qvt {

enum class ChainFault { None, Changed, Removed, Inserted };

struct ChainCheck {
  ChainFault fault = ChainFault::None;
  QString station;
  qint64 seq = 0;      // the entry where the chain breaks
  qsizetype index = -1;  // its position among the entries walked
  QString message;     // names the station and the entry
  qint64 entries = 0;  // walked
};

// `entries` as AuditEntries gives them: by station, then place.
ChainCheck VerifyAuditChain(const std::vector<AuditEntry>& entries);

// A station's own file against the server's copy, for each of `stations`
// (both lists as AuditEntries gives them): each entry the server holds
// must be the file's entry in that place, and the file must reach as far
// as the server (entries the server has not taken yet are no fault).
// Removed: the file ends before the server's copy; Changed: an entry
// differs from the server's.
ChainCheck CompareWithServerCopy(const std::vector<AuditEntry>& local, const std::vector<AuditEntry>& server,
                                 const QStringList& stations);

}  // namespace qvt
