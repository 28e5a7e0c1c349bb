/*
 * Fills an audit entry from the caller's values, adds station and UTC time, and hands it to the
 * store, whose status goes back unchanged. The store is held by reference and must outlive the
 * trail.
 */
#include "access/AuditTrail.h"

#include "access/AuditEvents.h"

namespace qvt {

AuditTrail::AuditTrail(SqlResultStore& store, QString station, std::function<QDateTime()> clock)
    : store_(store), station_(std::move(station)), clock_(std::move(clock)) {}

StoreStatus AuditTrail::Record(const QString& userId, const QString& event, const QString& object,
                               const QString& oldValue, const QString& newValue,
                               const QString& reason) {
  AuditEntry entry;
  entry.utc = clock_().toUTC();
  entry.station = station_;
  entry.userId = userId;
  entry.event = event;
  entry.object = object;
  entry.oldValue = oldValue;
  entry.newValue = newValue;
  entry.reason = reason;
  return store_.AppendAuditEntry(&entry);
}

StoreStatus RecordStoreRenamed(SqlResultStore& fresh, const QString& station, const QString& userId,
                               const QString& from, const QString& to, std::function<QDateTime()> clock) {
  // A trail made for this one entry: the file's old name goes in as the old value, its new name as
  // the new one.
  return AuditTrail(fresh, station, std::move(clock))
      .Record(userId, audit::kStoreRenamed, QString::fromLatin1(kResultStoreObject), from, to);
}

}  // namespace qvt
