#pragma once
// Released procedures. An engineer releases a saved procedure file: its
// SHA-256, the SHA-256 of its step lines (what the instrument is sent), the
// loop count and Single or Sequence, a name, a version text, who, when and
// why. The release and its withdrawal are entries of the audit trail, so
// the trail is the one record of them. While an operator is logged in only
// a released procedure, unchanged since its release, may be loaded.

#include "store/AuditEntry.h"
#include "access/AuditTrail.h"
#include "run/RunRecord.h"
#include "store/SqlResultStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace qvt {

struct ProcedureRelease {
  QByteArray fileSha256;   // hex
  QByteArray stepsSha256;  // hex, of FormatStepLines
  QString name;
  QString versionText;
  int loops = 1;
  bool singleMode = false;
  QString releasedBy;      // user id
  QDateTime releasedUtc;
  QString reason;
};

QByteArray Sha256Hex(const QByteArray& bytes);

// The audit entry's new value: compact JSON with the fields that are not
// columns of the entry already.
QString ReleaseValueText(const ProcedureRelease& release);
// Nullopt unless `entry` is a release with a readable value.
std::optional<ProcedureRelease> ReleaseFromEntry(const AuditEntry& entry);

// What the audit trail says of a file's release at one station. A release
// counts only from that station's own chain, and only where the chain up to
// and including every entry about the file verifies: a row put into the
// store by hand (another station's, or one that breaks this chain) releases
// nothing.
struct ReleaseLookup {
  std::optional<ProcedureRelease> release;  // in force: the latest release no later withdrawal follows
  QString trailFault;    // non-empty: the chain does not verify before an entry about the file (where, why)
  QString otherStation;  // non-empty: a station that released the file where this one did not
};

// `entries` as AuditEntries gives them (by station, then place): the whole
// chain of `station`, and of any other station with entries about the file.
ReleaseLookup ReleaseInForce(const std::vector<AuditEntry>& entries, const QString& station,
                             const QByteArray& fileSha256);
// The same, read from the store; `status` says whether it could be read.
ReleaseLookup LookUpRelease(SqlResultStore& store, const QString& station, const QByteArray& fileSha256,
                            StoreStatus* status);

// What an operator asks to load: the file the grid came from, as it is on
// disk now, and what the grid and the run settings hold.
struct LoadCandidate {
  QByteArray fileSha256;   // empty: the grid came from no saved file
  QByteArray stepsSha256;  // of the grid's step lines
  int loops = 1;
  bool singleMode = false;
};

// Empty when the operator may load it; else the reason, for the operator.
QString ReleasedLoadRefusal(const ReleaseLookup& lookup, const LoadCandidate& candidate);

// The rules of a release and of its withdrawal, for qvt-run's procedure
// commands and the window alike. Empty when it may be made; else why not.
QString NewReleaseRefusal(const ReleaseLookup& lookup);
QString WithdrawalRefusal(const ReleaseLookup& lookup);
// The audit entries that are the release and the withdrawal.
StoreStatus RecordRelease(AuditTrail& trail, const ProcedureRelease& release);
StoreStatus RecordWithdrawal(AuditTrail& trail, const QString& userId, const ProcedureRelease& inForce,
                             const QString& reason);
// "\"HiPot\" B, 3 loops, Single, released by e1 at 2026-...Z (ECN-12)".
QString ReleaseSummary(const ProcedureRelease& release);

// The release a run goes on record under: who released it and when, when
// the release in force is exactly what runs (file, steps, loops and mode);
// else empty. The window and qvt-run both take it from here.
ReleaseInfo ReleaseOfRun(const std::optional<ProcedureRelease>& release, const LoadCandidate& running);

}  // namespace qvt
