#pragma once
// One program per instrument: before a port is opened, the device's lock is
// taken, and it is held until the port is closed. The window and qvt-run take
// the same lock, so a script cannot start a test on the instrument the
// operator is driving, nor two scripts on one port. A program that dies
// leaves no lock that blocks the next start.
//
// Beside the lock lives the port's mark "the output may be on": written by
// the holder before a test is started, removed when the instrument confirmed
// its end. Unlike the lock it outlives the process that wrote it, so the next
// holder of the port finds a test that a dead program left running. Only the
// holder writes, reads or removes a port's mark; other ports' marks are
// never touched.

#include <QLockFile>
#include <QString>
#include <QStringList>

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

  // The held port's mark, synced to disk; false when not held or not written.
  bool WriteOutputMark();
  void RemoveOutputMark();
  bool OutputMarkFound() const;

  // Where the lock of a device lives (for tests and messages).
  static QString LockPathFor(const QString& deviceName);
  // Where the output marks of a device live, beside its lock: one under the
  // name as given and one under the device it reaches. The name as given
  // finds a mark when the same port comes back as another device (an adapter
  // plugged in again, a terminal made anew); the device finds it under
  // another name of the same port.
  static QStringList OutputMarkPathsFor(const QString& deviceName);

 private:
  std::unique_ptr<QLockFile> lock_;
  QString heldPath_;
  QStringList markPaths_;
  QString busyText_;
};

}  // namespace qvt
