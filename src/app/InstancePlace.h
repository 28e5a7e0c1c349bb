#pragma once
// Where one user's running copy is found. The names come from the real user
// identity (the uid; on Windows the log-on session) and a fixed folder only
// that user can enter, never from the environment a copy was started with
// (USER, XDG_RUNTIME_DIR, TMPDIR, HOME): every start of the same user must
// find the running copy.

#include <QString>

namespace qvt {

struct InstancePlace {
  QString lockPath;    // POSIX: the lock file in the private folder
  QString serverName;  // the local socket: a full path on POSIX, a pipe name on Windows
  QString mutexName;   // Windows: the session's named mutex
  QString problem;     // set when no trustworthy place could be prepared
};

// POSIX: prepares "/tmp/<key>-<uid>" (mode 0700, owned by the user, not a
// link); when another user holds that name, a folder of the same kind in the
// user's home directory from the password database.
InstancePlace PrepareInstancePlace(const QString& key);

}  // namespace qvt
