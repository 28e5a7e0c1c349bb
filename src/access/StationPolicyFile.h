#pragma once
// Where the station policy lives and how it is read and written. The
// installed program reads it from the system's place only (Linux:
// /etc/qvt-4000/station.policy, a root-owned file; Windows:
// %ProgramData%\QVT-4000\station.policy, which only administrators may
// write); an operator's account can read it but not change it, and deleting
// the user's own settings changes nothing of it. Tests hand a path of their
// own to the functions below; nothing takes one from the environment.

#include "access/StationPolicy.h"

#include <QString>

namespace qvt {

QString SystemPolicyPath();

enum class PolicyFileState {
  Missing,    // no file: no named users, the program as always
  Read,
  // Cannot be read, or cannot be trusted (Linux: the file or its folder not
  // root's, writable by group or others, or the file a symbolic link): the
  // station is locked either way.
  Unreadable,
  Malformed,
};

struct PolicyFileRead {
  PolicyFileState state = PolicyFileState::Missing;
  StationPolicy policy;  // the default one unless Read
  QString message;       // for Unreadable and Malformed: the file, the line, the reason
};

PolicyFileRead ReadPolicyFile(const QString& path);

// Why this account cannot use the store the policy names (a SQLite file or
// its folder it may not read, or write when `write`), with what an
// administrator must do; empty when it can, or for a server.
QString PolicyStoreAccessProblem(const QString& storeUrl, bool write);

// Whether this account may write `path` (or create it and its folder).
bool PolicyFileWritable(const QString& path);

// Writes the whole file through a safe save; the folder is made when
// missing. On Windows the file's ACL lets only administrators and the
// system change it. False with `errorText` naming the file and reason.
bool WritePolicyFile(const QString& path, const StationPolicy& policy, QString* errorText);

}  // namespace qvt
