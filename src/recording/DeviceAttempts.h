#pragma once
// The attempts a device has had, over every station that keeps its results
// in the same store. The station's own file holds its runs the server may
// not have yet; the server holds every station's, this one's among them once
// they are forwarded: each run is counted once, by its uid. Asked on the
// thread that made it.

#include "store/ResultStore.h"

#include <QDeadlineTimer>
#include <QString>

#include <functional>
#include <memory>

namespace qvt {

class DeviceAttempts final {
 public:
  // `local`: the station's own store as the recorder holds it (null when it
  // cannot be used).
  explicit DeviceAttempts(std::function<ResultStore*()> local);
  ~DeviceAttempts();
  DeviceAttempts(const DeviceAttempts&) = delete;
  DeviceAttempts& operator=(const DeviceAttempts&) = delete;

  // The shared server the station forwards to; empty: none.
  void SetServer(const QString& serverUrl);

  // The runs of `dutSerial` (of `partNumber`, when known) that gave a
  // verdict on it so far, engineers' runs left out. When a store cannot be
  // read, `status` says so and the count is of what could be read.
  int RunsSoFar(const QString& partNumber, const QString& dutSerial, StoreStatus* status);

 private:
  std::function<ResultStore*()> local_;
  QString serverUrl_;
  std::unique_ptr<ResultStore> server_;
  // A server that could not be reached is not asked again before this, so a
  // Start never waits on its timeout twice in a row.
  QDeadlineTimer retryServer_;
  QString serverFault_;
};

}  // namespace qvt
