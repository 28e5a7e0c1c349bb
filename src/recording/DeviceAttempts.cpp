/*
 * Counts a device's runs by gathering run uids from the station's own store and then, when a
 * server is set, from the shared one into a single set. The own store is fetched anew through the
 * callback on each count, while an opened server store is kept for later counts until a read fails
 * or SetServer is called. A server failure leaves the own store's count as the result and starts a
 * pause before the next try.
 */
#include "recording/DeviceAttempts.h"

#include "store/OpenResultStore.h"
#include "store/StoreUrl.h"

#include <QSet>

namespace qvt {

namespace {

constexpr int kServerRetryMs = 15000;

}  // namespace

DeviceAttempts::DeviceAttempts(std::function<ResultStore*()> local) : local_(std::move(local)), retryServer_(0) {}

void DeviceAttempts::SetServer(const QString& serverUrl) {
  serverUrl_ = serverUrl;
  server_.reset();
  // An expired timer lets the next count try the new address at once, even if a pause for the old
  // one was still running.
  retryServer_.setRemainingTime(0);
}

DeviceAttempts::~DeviceAttempts() = default;

int DeviceAttempts::RunsSoFar(const QString& partNumber, const QString& dutSerial, StoreStatus* given) {
  StoreStatus ignored;
  StoreStatus* status = given ? given : &ignored;
  const QString serial = dutSerial.trimmed();
  const QString part = partNumber.trimmed();
  QSet<QString> runs;
  ResultStore* local = local_ ? local_() : nullptr;
  if (!local) {
    *status = StoreStatus::Failed(StoreFault::CannotOpen,
                                  QStringLiteral("The result store cannot be used: the attempts of DUT %1 cannot be "
                                                 "counted.")
                                      .arg(serial));
    return 0;
  }
  for (const QString& uid : local->AttemptRunUids(part, serial, status)) runs.insert(uid);
  // When the own store's read fails, its status is kept and the server is not asked.
  if (!status->ok || serverUrl_.isEmpty()) return int(runs.size());

  auto serverFailed = [&](const StoreStatus& why) {
    server_.reset();
    serverFault_ = QStringLiteral("The result server %1 cannot be read: the attempts of DUT %2 at the other "
                                  "stations cannot be counted (%3).")
                       .arg(ParseStoreUrl(serverUrl_).Display(), serial, why.message.section(u'\n', 0, 0));
    retryServer_.setRemainingTime(kServerRetryMs);
    *status = StoreStatus::Failed(why.fault, serverFault_);
  };
  // With a failure at 0 s, a count at 10 s repeats the stored fault without connecting; one at 15
  // s tries again.
  if (!server_ && !retryServer_.hasExpired()) {
    *status = StoreStatus::Failed(StoreFault::Unreachable, serverFault_);
    return int(runs.size());
  }
  if (!server_) {
    StoreStatus opened;
    // A password only the session knows is used; the forwarder asks for one.
    server_ = OpenResultStore(serverUrl_, &opened);
    if (!server_) {
      serverFailed(opened);
      return int(runs.size());
    }
  }
  StoreStatus read;
  const QStringList everywhere = server_->AttemptRunUids(part, serial, &read);
  if (!read.ok) {
    serverFailed(read);
    return int(runs.size());
  }
  // Own uids {a, b} and server uids {b, c} give 3, since the set keeps b once.
  for (const QString& uid : everywhere) runs.insert(uid);
  *status = StoreStatus::Ok();
  return int(runs.size());
}

}  // namespace qvt
