/*
 * Two constant tables tie roles and guarded actions to their words, and each action to the lowest
 * role that may do it by default. The lookups walk these tables in both directions, so a word is
 * spelled in one place only. An enum value without a row has no word and is missing from AllRoles
 * or AllActions.
 */
#include "access/Roles.h"

#include <array>

namespace qvt {

namespace {

struct RoleName {
  Role role;
  const char* word;
};
// Stored policy files hold these words: changing one makes the files that use it unreadable.
constexpr std::array kRoles{
    RoleName{Role::Operator, "operator"},
    RoleName{Role::Engineer, "engineer"},
    RoleName{Role::Quality, "quality"},
    RoleName{Role::Administrator, "admin"},
};

struct ActionRule {
  GuardedAction action;
  const char* word;
  Role lowest;
};
// SetPolicyValue refuses to set a right for Stop or SaveProcedure, so for these two the role given
// here is final.
constexpr std::array kActions{
    ActionRule{GuardedAction::Connect, "connect", Role::Operator},
    ActionRule{GuardedAction::LoadReleased, "load_released", Role::Operator},
    ActionRule{GuardedAction::Run, "run", Role::Operator},
    ActionRule{GuardedAction::Stop, "stop", Role::Operator},
    ActionRule{GuardedAction::History, "history", Role::Operator},
    ActionRule{GuardedAction::Statistics, "statistics", Role::Operator},
    ActionRule{GuardedAction::Design, "design", Role::Engineer},
    ActionRule{GuardedAction::SaveProcedure, "save", Role::Engineer},
    ActionRule{GuardedAction::LoadUnreleased, "load_unreleased", Role::Engineer},
    ActionRule{GuardedAction::Release, "release", Role::Engineer},
    ActionRule{GuardedAction::CommonUtility, "common_utility", Role::Engineer},
    ActionRule{GuardedAction::Withdraw, "withdraw", Role::Quality},
    ActionRule{GuardedAction::ResetCounters, "reset_counters", Role::Quality},
    ActionRule{GuardedAction::ReadAudit, "audit", Role::Quality},
    ActionRule{GuardedAction::ManageUsers, "users", Role::Administrator},
    ActionRule{GuardedAction::StationPolicy, "policy", Role::Administrator},
};

}  // namespace

QString RoleWord(Role role) {
  for (const RoleName& r : kRoles)
    if (r.role == role) return QString::fromLatin1(r.word);
  return {};
}

// Case does not matter on reading, so "Admin" is taken too; RoleWord gives the table's spelling
// back.
std::optional<Role> RoleFromWord(const QString& word) {
  for (const RoleName& r : kRoles)
    if (word.compare(QLatin1String(r.word), Qt::CaseInsensitive) == 0) return r.role;
  return std::nullopt;
}

std::vector<Role> AllRoles() {
  std::vector<Role> roles;
  for (const RoleName& r : kRoles) roles.push_back(r.role);
  return roles;
}

// Empty for an action without a row; PolicySettingLines would then write a bare "right." key that
// ActionFromWord cannot read back.
QString ActionWord(GuardedAction action) {
  for (const ActionRule& a : kActions)
    if (a.action == action) return QString::fromLatin1(a.word);
  return {};
}

std::optional<GuardedAction> ActionFromWord(const QString& word) {
  for (const ActionRule& a : kActions)
    if (word.compare(QLatin1String(a.word), Qt::CaseInsensitive) == 0) return a.action;
  return std::nullopt;
}

std::vector<GuardedAction> AllActions() {
  std::vector<GuardedAction> actions;
  for (const ActionRule& a : kActions) actions.push_back(a.action);
  return actions;
}

Role DefaultLowestRole(GuardedAction action) {
  for (const ActionRule& a : kActions)
    if (a.action == action) return a.lowest;
  // An action without a row falls to the strictest role, so a forgotten row locks it rather than
  // opens it.
  return Role::Administrator;
}

}  // namespace qvt
