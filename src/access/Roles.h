#pragma once
// Who may do what at a station with named users. The four roles build on one
// another (an engineer may do all an operator may, and so on); the station
// policy may change which roles a guarded action needs.

#include <QString>

#include <optional>
#include <vector>

namespace qvt {

enum class Role { Operator, Engineer, Quality, Administrator };

// The words of the policy file and the command line: "operator",
// "engineer", "quality", "admin".
QString RoleWord(Role role);
std::optional<Role> RoleFromWord(const QString& word);
std::vector<Role> AllRoles();

enum class GuardedAction {
  Connect,
  LoadReleased,    // load a released, unchanged procedure
  Run,
  Stop,
  History,
  Statistics,
  Design,          // new, edit, open, add steps, change loops and mode
  SaveProcedure,
  LoadUnreleased,  // load what the grid holds, released or not
  Release,
  CommonUtility,   // the instrument's utility settings, the station settings
  Withdraw,
  ResetCounters,
  ReadAudit,
  ManageUsers,
  StationPolicy,
};

// The word of an action in the policy file's "right.WORD" keys.
QString ActionWord(GuardedAction action);
std::optional<GuardedAction> ActionFromWord(const QString& word);
std::vector<GuardedAction> AllActions();

// The lowest role that may do `action` when the policy says nothing of it.
Role DefaultLowestRole(GuardedAction action);

}  // namespace qvt
