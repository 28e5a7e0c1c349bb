/*
 * Keeps procedure releases as entries of the audit trail and decides from them what may be loaded.
 * RecordRelease and RecordWithdrawal write entries whose object is the file's hash. LookUpRelease
 * fetches the chains concerned, and ReleaseInForce verifies and replays them to find the release
 * that holds now. ReleasedLoadRefusal then sets that release against what is to be loaded; here,
 * as in the other refusals, an empty text means go ahead.
 */
#include "access/ProcedureRelease.h"

#include "access/AuditChain.h"
#include "access/AuditEvents.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <iterator>

namespace qvt {

QByteArray Sha256Hex(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The file hash, user, time and reason are left out, since the entry has fields of its own for
// them. ReleaseFromEntry reads the same keys back, so the two must change together.
QString ReleaseValueText(const ProcedureRelease& release) {
  const QJsonObject value{
      {QStringLiteral("name"), release.name},
      {QStringLiteral("version"), release.versionText},
      {QStringLiteral("loops"), release.loops},
      {QStringLiteral("mode"), release.singleMode ? QStringLiteral("Single") : QStringLiteral("Sequence")},
      {QStringLiteral("steps_sha256"), QString::fromLatin1(release.stepsSha256)},
  };
  return QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact));
}

// Missing or mistyped values come out as empty texts or 0 and are caught by the one test at the
// end: both hashes need 64 characters, loops at least 1, and the mode one of two words. Without
// the test on the mode, any other word would pass as Sequence.
std::optional<ProcedureRelease> ReleaseFromEntry(const AuditEntry& entry) {
  if (entry.event != audit::kProcedureReleased) return std::nullopt;
  const QJsonDocument document = QJsonDocument::fromJson(entry.newValue.toUtf8());
  if (!document.isObject()) return std::nullopt;
  const QJsonObject value = document.object();
  const QString mode = value.value(QStringLiteral("mode")).toString();
  ProcedureRelease release;
  release.fileSha256 = entry.object.toLatin1();
  release.stepsSha256 = value.value(QStringLiteral("steps_sha256")).toString().toLatin1();
  release.name = value.value(QStringLiteral("name")).toString();
  release.versionText = value.value(QStringLiteral("version")).toString();
  release.loops = value.value(QStringLiteral("loops")).toInt(0);
  release.singleMode = mode == u"Single";
  release.releasedBy = entry.userId;
  release.releasedUtc = entry.utc;
  release.reason = entry.reason;
  if (release.fileSha256.size() != 64 || release.stepsSha256.size() != 64 || release.loops < 1 ||
      (mode != u"Single" && mode != u"Sequence"))
    return std::nullopt;
  return release;
}

namespace {

bool IsAboutRelease(const AuditEntry& entry, const QByteArray& fileSha256) {
  return entry.object.toLatin1() == fileSha256 &&
         (entry.event == audit::kProcedureReleased || entry.event == audit::kReleaseWithdrawn);
}

// Keeps the order of the entries. Positions in the result count within this one station, which is
// what VerifiedLength returns and its callers compare with.
std::vector<AuditEntry> ChainOf(const std::vector<AuditEntry>& entries, const QString& station) {
  std::vector<AuditEntry> chain;
  std::copy_if(entries.begin(), entries.end(), std::back_inserter(chain),
               [&station](const AuditEntry& entry) { return entry.station == station; });
  return chain;
}

// How far the chain verifies: the entries before this position.
qsizetype VerifiedLength(const std::vector<AuditEntry>& chain, QString* fault) {
  const ChainCheck check = VerifyAuditChain(chain);
  if (check.fault == ChainFault::None) return qsizetype(chain.size());
  *fault = check.message;
  // The index of the broken entry is also the number of good ones before it: a break at index 3
  // leaves entries 0 to 2.
  return check.index;
}

}  // namespace

// Replays the station's entries from oldest to newest, so the last one about the file decides:
// release, withdrawal, release leaves the second release in force.
ReleaseLookup ReleaseInForce(const std::vector<AuditEntry>& entries, const QString& station,
                             const QByteArray& fileSha256) {
  ReleaseLookup lookup;
  const std::vector<AuditEntry> own = ChainOf(entries, station);
  QString fault;
  const qsizetype verified = VerifiedLength(own, &fault);
  for (qsizetype i = 0; i < qsizetype(own.size()); ++i) {
    const AuditEntry& entry = own[std::size_t(i)];
    if (!IsAboutRelease(entry, fileSha256)) continue;
    // A break matters only if an entry about this file lies at or after it. With 3 verified
    // entries, a release at index 1 stands as long as nothing about the file follows from index 3
    // on.
    if (i >= verified) {
      // Past the break nothing about the file is taken, a withdrawal as
      // little as a release: the load is refused until the trail is looked at.
      lookup.release.reset();
      lookup.trailFault = fault;
      return lookup;
    }
    if (entry.event == audit::kReleaseWithdrawn)
      lookup.release.reset();
    else if (auto release = ReleaseFromEntry(entry))
      lookup.release = release;
  }
  // From here on the file has no release at this station, and the rest only looks for a better
  // explanation.
  if (lookup.release) return lookup;
  // Said only to make the refusal clear: another station's release never counts here.
  QStringList others;
  for (const AuditEntry& entry : entries)
    if (entry.station != station && entry.event == audit::kProcedureReleased && IsAboutRelease(entry, fileSha256) &&
        !others.contains(entry.station))
      others << entry.station;
  for (const QString& other : others) {
    const std::vector<AuditEntry> chain = ChainOf(entries, other);
    QString otherFault;
    const qsizetype otherVerified = VerifiedLength(chain, &otherFault);
    // Another station is named only if its entries about this file all lie before any break in its
    // chain; otherwise the fault is reported instead.
    for (qsizetype i = 0; i < qsizetype(chain.size()); ++i)
      if (IsAboutRelease(chain[std::size_t(i)], fileSha256) && i >= otherVerified) {
        lookup.trailFault = otherFault;
        return lookup;
      }
    lookup.otherStation = other;
  }
  return lookup;
}

// Reads twice. The entries about the file only tell which stations matter; then each station's
// whole chain is fetched, because a list filtered by file has gaps in its numbers that
// VerifyAuditChain would take for removed entries.
ReleaseLookup LookUpRelease(SqlResultStore& store, const QString& station, const QByteArray& fileSha256,
                            StoreStatus* status) {
  AuditQuery query;
  query.object = QString::fromLatin1(fileSha256);
  const std::vector<AuditEntry> about = store.AuditEntries(query, status);
  // The empty lookup returned on a failed read looks the same as a file without a release, so the
  // caller has to test `status` first.
  if (!status->ok) return {};
  QStringList stations{station};
  for (const AuditEntry& entry : about)
    if (!stations.contains(entry.station)) stations << entry.station;
  std::vector<AuditEntry> chains;
  for (const QString& name : stations) {
    if (name.isEmpty()) continue;  // an empty name would ask for every station
    AuditQuery chainQuery;
    chainQuery.station = name;
    const std::vector<AuditEntry> chain = store.AuditEntries(chainQuery, status);
    if (!status->ok) return {};
    // Appended one station after another, each chain in the order the store gave it.
    chains.insert(chains.end(), chain.begin(), chain.end());
  }
  return ReleaseInForce(chains, station, fileSha256);
}

// The first reason that applies is given. A trail fault goes before the missing release, since a
// lookup with a fault has no release and would otherwise read as plainly not released. The file
// hash is not compared here, so `lookup` must have been made with the candidate's own hash.
QString ReleasedLoadRefusal(const ReleaseLookup& lookup, const LoadCandidate& candidate) {
  if (candidate.fileSha256.isEmpty())
    return QStringLiteral("Only a released procedure may be loaded. Open a released procedure file.");
  if (!lookup.trailFault.isEmpty())
    return QStringLiteral("The audit trail does not verify (%1), so the release of this procedure cannot be "
                          "trusted. Ask quality to check the audit trail (qvt-run audit --verify).")
        .arg(lookup.trailFault);
  if (!lookup.release && !lookup.otherStation.isEmpty())
    return QStringLiteral("This procedure file is released at station %1, not at this station. Ask an engineer "
                          "to release it here.")
        .arg(lookup.otherStation);
  const std::optional<ProcedureRelease>& release = lookup.release;
  if (!release)
    return QStringLiteral("This procedure file is not released (or its release was withdrawn, or the file "
                          "was changed since). Ask an engineer to release it.");
  if (candidate.stepsSha256 != release->stepsSha256)
    return QStringLiteral("The steps differ from the released procedure \"%1\" %2. Open the released file again.")
        .arg(release->name, release->versionText);
  // Loops and mode are part of what was released: a procedure released with 3 loops is refused
  // with 5, even if the steps are the same.
  if (candidate.loops != release->loops || candidate.singleMode != release->singleMode)
    return QStringLiteral("The released procedure \"%1\" %2 runs %3 loops in %4 mode.")
        .arg(release->name, release->versionText)
        .arg(release->loops)
        .arg(release->singleMode ? QStringLiteral("Single") : QStringLiteral("Sequence"));
  return {};
}

QString NewReleaseRefusal(const ReleaseLookup& lookup) {
  if (lookup.release)
    return QStringLiteral("already released: %1; withdraw it first").arg(ReleaseSummary(*lookup.release));
  return {};
}

QString WithdrawalRefusal(const ReleaseLookup& lookup) {
  return lookup.release ? QString() : QStringLiteral("not released");
}

// The release time is not passed on: the trail stamps the entry by its own clock, and
// ReleaseFromEntry takes that time as releasedUtc.
StoreStatus RecordRelease(AuditTrail& trail, const ProcedureRelease& release) {
  return trail.Record(release.releasedBy, audit::kProcedureReleased, QString::fromLatin1(release.fileSha256), {},
                      ReleaseValueText(release), release.reason);
}

// The mirror image of RecordRelease: the release in force goes in as the old value and the new
// value stays empty.
StoreStatus RecordWithdrawal(AuditTrail& trail, const QString& userId, const ProcedureRelease& inForce,
                             const QString& reason) {
  return trail.Record(userId, audit::kReleaseWithdrawn, QString::fromLatin1(inForce.fileSha256),
                      ReleaseValueText(inForce), {}, reason);
}

QString ReleaseSummary(const ProcedureRelease& release) {
  return QStringLiteral("\"%1\" %2, %3 loops, %4, released by %5 at %6 (%7)")
      .arg(release.name, release.versionText)
      .arg(release.loops)
      .arg(release.singleMode ? QStringLiteral("Single") : QStringLiteral("Sequence"), release.releasedBy,
           release.releasedUtc.toUTC().toString(Qt::ISODateWithMs), release.reason);
}

// Names who released a run only if file, steps, loops and mode all match the release. One
// difference, or a run without a file hash, gives an empty ReleaseInfo.
ReleaseInfo ReleaseOfRun(const std::optional<ProcedureRelease>& release, const LoadCandidate& running) {
  if (!release || running.fileSha256.isEmpty() || running.fileSha256 != release->fileSha256 ||
      running.stepsSha256 != release->stepsSha256 || running.loops != release->loops ||
      running.singleMode != release->singleMode)
    return {};
  return {release->releasedBy, release->releasedUtc};
}

}  // namespace qvt
