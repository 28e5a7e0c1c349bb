#pragma once
// Walking a station's audit chain again: each entry must match its own hash,
// hold the hash of the entry before it and take the next place. The first
// entry that does not is named with what is wrong with it.

#include "store/AuditEntry.h"

#include <QString>

#include <vector>

namespace qvt {

enum class ChainFault { None, Changed, Removed, Inserted };

struct ChainCheck {
  ChainFault fault = ChainFault::None;
  QString station;
  qint64 seq = 0;      // the entry where the chain breaks
  QString message;     // names the station and the entry
  qint64 entries = 0;  // walked
};

// `entries` as AuditEntries gives them: by station, then place.
ChainCheck VerifyAuditChain(const std::vector<AuditEntry>& entries);

}  // namespace qvt
