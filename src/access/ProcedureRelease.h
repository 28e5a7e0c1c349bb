#pragma once
// Released procedures. An engineer releases a saved procedure file: its
// SHA-256, the SHA-256 of its step lines (what the instrument is sent), the
// loop count and Single or Sequence, a name, a version text, who, when and
// why. The release and its withdrawal are entries of the audit trail, so
// the trail is the one record of them. While an operator is logged in only
// a released procedure, unchanged since its release, may be loaded.

#include "store/AuditEntry.h"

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

// The release in force for the file with `fileSha256`: the latest release
// entry that no later withdrawal entry of the same file follows.
std::optional<ProcedureRelease> ReleaseInForce(const std::vector<AuditEntry>& entries,
                                               const QByteArray& fileSha256);

// What an operator asks to load: the file the grid came from, as it is on
// disk now, and what the grid and the run settings hold.
struct LoadCandidate {
  QByteArray fileSha256;   // empty: the grid came from no saved file
  QByteArray stepsSha256;  // of the grid's step lines
  int loops = 1;
  bool singleMode = false;
};

// Empty when the operator may load it; else the reason, for the operator.
QString ReleasedLoadRefusal(const std::optional<ProcedureRelease>& release, const LoadCandidate& candidate);

}  // namespace qvt
