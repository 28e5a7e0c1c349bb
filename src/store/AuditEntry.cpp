/*
 * Turns an audit entry into one unambiguous run of bytes and hashes it, so the hash covers each
 * field but entryHash itself, the previous entry's hash included.
 */
#include "store/AuditEntry.h"

#include <QCryptographicHash>

namespace qvt {

namespace {
// The length counts bytes, so a colon or line break inside a value cannot pass for a field's end:
// "ab" becomes "2:ab" and a line break.
void AppendField(QByteArray& out, const QByteArray& bytes) {
  out += QByteArray::number(bytes.size());
  out += ':';
  out += bytes;
  out += '\n';
}
}  // namespace

QByteArray CanonicalAuditForm(const AuditEntry& entry) {
  QByteArray out;
  AppendField(out, QByteArray::number(entry.seq));
  AppendField(out, QByteArray::number(entry.utc.toMSecsSinceEpoch()));
  for (const QString* field : {&entry.station, &entry.userId, &entry.event, &entry.object,
                               &entry.oldValue, &entry.newValue, &entry.reason})
    AppendField(out, field->toUtf8());
  AppendField(out, entry.previousHash);
  return out;
}

QByteArray AuditEntryHash(const AuditEntry& entry) {
  return QCryptographicHash::hash(CanonicalAuditForm(entry), QCryptographicHash::Sha256).toHex();
}

}  // namespace qvt
