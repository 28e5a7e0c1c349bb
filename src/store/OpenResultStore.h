#pragma once
// The one place that turns a store URL into a store.

#include "store/ResultStore.h"
#include "store/SessionPasswords.h"

#include <QStringList>

#include <memory>

namespace qvt {

// StoreUrlRefusal for this build: the one rule the window and qvt-run check
// a chosen store by, before the port is opened.
QString StoreRefusal(const QString& url);

// Null, with `status` saying why, when the store cannot be used now. A
// server that asks for a password the password file does not hold gets it
// from `prompt` (once per session: it is kept in memory only).
std::unique_ptr<ResultStore> OpenResultStore(const QString& url, StoreStatus* status,
                                             const PasswordPrompt& prompt = {});

// As OpenResultStore, for commands that only read: a store file that does
// not exist is refused, never created empty.
std::unique_ptr<ResultStore> OpenExistingResultStore(const QString& url, StoreStatus* status);

// The station's own file, as the recorder writes it; with `queueForServer`
// every write is also marked for the forwarder.
// `messageSinks`: the keys of the sinks each ended run leaves a mark for.
std::unique_ptr<ResultStore> OpenLocalStore(const QString& url, bool queueForServer, StoreStatus* status,
                                            const QStringList& messageSinks = {});

}  // namespace qvt
