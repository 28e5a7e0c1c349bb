#pragma once
// The station policy: whether named users are on, the idle time after which
// the window asks for a log-in again, the calibration block, which roles may
// do what, and the users. Kept as a text file an administrator may read and,
// with care, edit by hand:
//
//   # comment
//   users = on
//   idle_minutes = 15
//   calibration_block = off
//   store = sqlite:/var/lib/qvt-4000/qvt-results.sqlite
//   right.design = engineer, quality, admin
//
//   [user 1042]
//   name = Ann Smith
//   role = operator
//   pin = pbkdf2-sha256$200000$...$...
//   badge = 004711
//   enabled = yes
//
// Pure: text in, a policy or the first fault (with its line) out.

#include "access/ProductTable.h"
#include "access/Roles.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <vector>

namespace qvt {

inline constexpr int kDefaultIdleMinutes = 15;
inline constexpr int kMaxIdleMinutes = 24 * 60;

struct StationUser {
  QString id;
  QString name;
  Role role = Role::Operator;
  QString pinHash;  // PasswordHash form; never the PIN itself
  QString badge;    // empty: none
  bool enabled = true;
};

struct StationPolicy {
  bool usersOn = false;
  int idleMinutes = kDefaultIdleMinutes;  // 0: never asks again
  bool calibrationBlock = false;
  // The store the station's audit trail goes to (a store URL); empty: the
  // window's default store, or the command's --store.
  QString storeUrl;
  // Actions whose roles the policy names; the others keep the built-in rule.
  QMap<GuardedAction, std::set<Role>> rights;
  std::vector<StationUser> users;
  // The line's products (ProductTable.h), in table order; empty: no scan
  // to test, the DUT entry takes a serial as always.
  std::vector<ProductEntry> products;
  QString labelSplit;               // "PN/SN"; empty: a label is one field
  bool startAfterSerialScan = false;  // the serial scan starts the test
  int maxAttempts = 0;              // per DUT serial; 0: unlimited

  // Named users are in force: every guarded action needs a logged-in user.
  bool LockOn() const;
  bool MayDo(Role role, GuardedAction action) const;

  const StationUser* FindUser(const QString& id) const;
  StationUser* FindUser(const QString& id);
  // Only an enabled user's badge counts.
  const StationUser* FindByBadge(const QString& badge) const;
  // Whether anybody at all can log in.
  bool HasEnabledUser() const;
};

// Why `user`'s id or badge would name another user of `policy` too (the
// same badge, or a badge that is another's id, disabled users included, as
// a disabled user may be enabled again); empty when neither does. The one
// rule for a file read and a user added or changed. Users of the same id
// as `user` are not "another".
QString UserIdentityClash(const StationPolicy& policy, const StationUser& user);

struct PolicyParse {
  std::optional<StationPolicy> policy;
  int line = 0;       // of the fault, from 1
  QString error;      // empty when policy is set
};

PolicyParse ParsePolicy(const QString& text);
QString PolicyText(const StationPolicy& policy);

// The keys `station policy set` accepts ("users", "idle_minutes",
// "calibration_block", "store", "right.ACTION", "label_split",
// "start_after_serial", "max_attempts"); an empty result is success. The
// products are changed by `station product`, not here.
QString SetPolicyValue(StationPolicy& policy, const QString& key, const QString& value);
// "key = value" lines of everything but the users, for `policy show`.
QStringList PolicySettingLines(const StationPolicy& policy);

// Said where named users are on but nobody can log in: who can mend it, how.
inline const QString kNoUserSetUp = QStringLiteral(
    "This station has named users on, but no user is set up who can log in. An administrator adds one: "
    "sudo qvt-run station user add ID --name NAME --role ROLE (Windows: from an administrator's prompt).");

// The operator as a run records it at a station with named users: the
// name and, in brackets, the id ("Ann Smith (1042)").
QString RecordedOperatorName(const StationUser& user);

// A user id or badge may hold letters, digits and . _ - only (it becomes a
// section header of the file and a word of the audit trail).
bool IsValidUserId(const QString& id);
// A line break in a value would start a line of its own in the policy file,
// one that could set another key; no control character has a place in it.
bool HoldsControlCharacter(const QString& value);

// Where the policy names a store, it is the station's one store: runs,
// audit entries and log-ins all go there, over the environment and the
// user's settings (`chosen`), so a certificate's run is where `verify` and
// the trail look. A command line naming another store is refused
// (`conflict` says why). Without one: `chosen`.
struct StationStoreChoice {
  QString url;
  QString conflict;
};
// Whether two store addresses name the same store (one file however its
// path is spelt, one server database).
bool SameStore(const QString& a, const QString& b);
StationStoreChoice StationStoreUnderPolicy(const QString& policyStore, const QString& commandLine,
                                           const QString& chosen);

}  // namespace qvt
