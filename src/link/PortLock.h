#pragma once
// One program per instrument: before a port is opened, the device's lock is
// taken, and it is held until the port is closed. The window and qvt-run take
// the same lock, so a script cannot start a test on the instrument the
// operator is driving, nor two scripts on one port. A program that dies
// leaves no lock that blocks the next start.

#include <QLockFile>
#include <QString>

#include <memory>

namespace qvt {

class PortLock {
 public:
  PortLock();
  ~PortLock();
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

  // Takes the lock of `deviceName` (links resolved, so two names of one
  // device share one lock), giving up a lock held for another device. False
  // when another process holds it; BusyText() then says who.
  bool Acquire(const QString& deviceName);
  void Release();
  bool Held() const { return lock_ != nullptr; }
  QString BusyText() const { return busyText_; }

  // Where the lock of a device lives (for tests and messages).
  static QString LockPathFor(const QString& deviceName);

 private:
  std::unique_ptr<QLockFile> lock_;
  QString heldPath_;
  QString busyText_;
};

}  // namespace qvt
