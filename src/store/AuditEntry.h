#pragma once
// One entry of the audit trail: who changed what, when, from what to what
// and why. Entries are only ever appended. Each holds the SHA-256 of the
// previous entry of its station (a chain per station, numbered from 1), so
// an entry changed, removed or put in between shows when the chain is
// walked again.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace qvt {

struct AuditEntry {
  qint64 seq = 0;          // place in the station's chain, from 1
  QDateTime utc;           // to the millisecond
  QString station;
  QString userId;          // empty: nobody logged in (the lock is off, or a failed log-in)
  QString event;
  QString object;
  QString oldValue;
  QString newValue;
  QString reason;
  QByteArray previousHash;  // hex; empty for the first entry
  QByteArray entryHash;     // hex SHA-256 of CanonicalAuditForm
};

// Every field in a fixed order, each as its length and its UTF-8 bytes, so
// no two different entries share a form.
QByteArray CanonicalAuditForm(const AuditEntry& entry);
QByteArray AuditEntryHash(const AuditEntry& entry);

struct AuditQuery {
  QDateTime sinceUtc;  // invalid: from the first
  QString station;     // empty: every station
  QString object;      // empty: every object
  qint64 fromSeq = 0;  // from this place in the chain on (0: from the first)
  int limit = 0;       // at most this many (0: all)
};

}  // namespace qvt
