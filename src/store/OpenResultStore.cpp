#include "store/OpenResultStore.h"

#include "store/SqliteResultStore.h"
#include "store/StoreMessages.h"
#include "store/StoreUrl.h"

#include <QUrl>

namespace qvt {

std::unique_ptr<ResultStore> OpenResultStore(const QString& url, StoreStatus* status) {
  const StoreUrl parsed = ParseStoreUrl(url);
  StoreStatus ignored;
  StoreStatus& out = status ? *status : ignored;
  switch (parsed.kind) {
    case StoreUrl::Kind::Sqlite:
      return SqliteResultStore::Open(parsed.path, &out);
    case StoreUrl::Kind::PostgreSql:
      out = StoreStatus::Failed(StoreFault::Unsupported,
                                storetext::kStoreFault.arg(
                                    // A password in the address is never shown.
                                    QUrl(url).toString(QUrl::RemovePassword),
                                    storetext::kPostgreSqlNotYet));
      return nullptr;
    case StoreUrl::Kind::Invalid:
      break;
  }
  out = StoreStatus::Failed(StoreFault::CannotOpen, storetext::kBadUrl.arg(url));
  return nullptr;
}

}  // namespace qvt
