#include "access/ProcedureRelease.h"

#include "access/AuditEvents.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace qvt {

QByteArray Sha256Hex(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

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

std::optional<ProcedureRelease> ReleaseInForce(const std::vector<AuditEntry>& entries,
                                               const QByteArray& fileSha256) {
  std::vector<const AuditEntry*> ofFile;
  for (const AuditEntry& entry : entries)
    if (entry.object.toLatin1() == fileSha256 &&
        (entry.event == audit::kProcedureReleased || entry.event == audit::kReleaseWithdrawn))
      ofFile.push_back(&entry);
  // Several stations' chains meet in a shared store: their time orders them.
  std::stable_sort(ofFile.begin(), ofFile.end(),
                   [](const AuditEntry* a, const AuditEntry* b) { return a->utc < b->utc; });
  std::optional<ProcedureRelease> inForce;
  for (const AuditEntry* entry : ofFile) {
    if (entry->event == audit::kReleaseWithdrawn)
      inForce.reset();
    else if (auto release = ReleaseFromEntry(*entry))
      inForce = release;
  }
  return inForce;
}

QString ReleasedLoadRefusal(const std::optional<ProcedureRelease>& release, const LoadCandidate& candidate) {
  if (candidate.fileSha256.isEmpty())
    return QStringLiteral("Only a released procedure may be loaded. Open a released procedure file.");
  if (!release)
    return QStringLiteral("This procedure file is not released (or its release was withdrawn, or the file "
                          "was changed since). Ask an engineer to release it.");
  if (candidate.stepsSha256 != release->stepsSha256)
    return QStringLiteral("The steps differ from the released procedure \"%1\" %2. Open the released file again.")
        .arg(release->name, release->versionText);
  if (candidate.loops != release->loops || candidate.singleMode != release->singleMode)
    return QStringLiteral("The released procedure \"%1\" %2 runs %3 loops in %4 mode.")
        .arg(release->name, release->versionText)
        .arg(release->loops)
        .arg(release->singleMode ? QStringLiteral("Single") : QStringLiteral("Sequence"));
  return {};
}

}  // namespace qvt
