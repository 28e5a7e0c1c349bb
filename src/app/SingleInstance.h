#pragma once
// One running copy per user: a lock decides which process runs (an flock on
// a file on POSIX, which the system drops when the process ends however it
// ends; the session's named mutex on Windows), and the running copy
// listens on a private local socket so a second start can ask it to come to
// the front. Where both live: InstancePlace.

#include "app/InstancePlace.h"

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QTimer>

namespace qvt {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // key names the lock and the socket; the user identity is added to it.
  explicit SingleInstance(const QString& key, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process is the running copy (and now listens). False when
  // another copy holds the lock; it has then been asked to come forward.
  // Also true, with a note on stderr, when no private place could be made:
  // the program then runs unguarded rather than not at all.
  bool Acquire();

 signals:
  void ActivationRequested();

 private:
  bool TakeLock();
  void AskRunningCopyToComeForward();
  void KeepPlaceFresh();

  InstancePlace place_;
  int lockFd_ = -1;        // POSIX
  void* mutex_ = nullptr;  // Windows HANDLE
  QLocalServer server_;
  QTimer freshness_;
};

}  // namespace qvt
