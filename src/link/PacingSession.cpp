/*
 * Chooses the channel's pacing around a connection and remembers serial numbers that missed a
 * reply deadline. BeforeConnecting clears the previous connection's state, AfterConnecting applies
 * the request unless the serial is remembered, and FallBack, called by the channel, records the
 * serial. Notice explains the outcome from the flags these leave.
 */
#include "link/PacingSession.h"

#include <QSettings>

namespace qvt {

namespace {
const QString kDescribedOnlyKey = QStringLiteral("pacing/describedOnlySerials");
}  // namespace

QStringList DescribedPacingOnlySerials(QSettings& settings) {
  return settings.value(kDescribedOnlyKey).toStringList();
}

void SetDescribedPacingOnlySerials(QSettings& settings, const QStringList& serials) {
  if (serials.isEmpty()) settings.remove(kDescribedOnlyKey);
  else settings.setValue(kDescribedOnlyKey, serials);
  settings.sync();
}

PacingSession::PacingSession(CommandChannel& channel, QSettings* memory)
    : channel_(channel), memory_(memory) {
  // The handler holds this object's address, so the object must stay in place for as long as the
  // channel may report a missing reply.
  channel_.SetOnReplyMissing([this] { FallBack(); });
}

void PacingSession::BeforeConnecting() {
  channel_.SetPacing(Pacing::Described);
  requested_ = Pacing::Described;
  // Until AfterConnecting sets a new serial, a fallback stores nothing, so it cannot be blamed on
  // the previous instrument.
  serialNo_.clear();
  fellBack_ = false;
  keptBefore_ = false;
}

void PacingSession::AfterConnecting(Pacing requested, const QByteArray& serialNo) {
  requested_ = requested;
  serialNo_ = serialNo;
  const QString serial = QString::fromLatin1(serialNo);
  keptBefore_ = requested == Pacing::Reply && memory_ && !serial.isEmpty() &&
                DescribedPacingOnlySerials(*memory_).contains(serial);
  channel_.SetPacing(keptBefore_ ? Pacing::Described : requested);
}

void PacingSession::FallBack() {
  fellBack_ = true;
  const QString serial = QString::fromLatin1(serialNo_);
  if (memory_ && !serial.isEmpty()) {
    QStringList kept = DescribedPacingOnlySerials(*memory_);
    // A serial already in the list is not added twice, and the settings are then left unwritten.
    if (!kept.contains(serial)) {
      kept << serial;
      SetDescribedPacingOnlySerials(*memory_, kept);
    }
  }
  if (onFellBack_) onFellBack_();
}

QString PacingSession::Notice() const {
  if (requested_ != Pacing::Reply) return QString();
  const QString serial = QString::fromLatin1(serialNo_);
  // Tested before the pacing in use: after a fallback that is no longer Reply either, and the last
  // case would name the wrong reason.
  if (fellBack_) {
    return serial.isEmpty()
               ? QStringLiteral("Described pacing from here on: a reply missed its deadline")
               : QStringLiteral("Described pacing from here on: a reply missed its deadline (serial %1 kept to it)")
                     .arg(serial);
  }
  if (keptBefore_)
    return QStringLiteral("Described pacing: serial %1 is kept to it (Station Settings can clear it)").arg(serial);
  if (channel_.PacingInUse() != Pacing::Reply)
    return QStringLiteral("Described pacing: this line cannot wait for replies");
  return QString();
}

}  // namespace qvt
