#pragma once
// Writes the station's audit entries into its store, stamped with the
// station and the time.

#include "store/SqlResultStore.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace qvt {

class AuditTrail {
 public:
  AuditTrail(SqlResultStore& store, QString station, std::function<QDateTime()> clock);

  StoreStatus Record(const QString& userId, const QString& event, const QString& object,
                     const QString& oldValue = {}, const QString& newValue = {},
                     const QString& reason = {});

  SqlResultStore& Store() { return store_; }

 private:
  SqlResultStore& store_;
  QString station_;
  std::function<QDateTime()> clock_;
};

// The entry of a damaged store file moved aside, written into the store made
// anew in its place (the damaged one cannot take it): the old name, the new.
inline constexpr const char* kResultStoreObject = "result store";
StoreStatus RecordStoreRenamed(SqlResultStore& fresh, const QString& station, const QString& userId,
                               const QString& from, const QString& to, std::function<QDateTime()> clock);

}  // namespace qvt
