#pragma once
// The one place that turns a store URL into a store.

#include "store/ResultStore.h"

#include <memory>

namespace qvt {

// Null, with `status` saying why, when the store cannot be used now.
std::unique_ptr<ResultStore> OpenResultStore(const QString& url, StoreStatus* status);

}  // namespace qvt
