/*
 * Reads, checks, changes and writes the station policy: settings, role rights, products and users.
 * ParsePolicy goes through the text line by line and hands each value to SetPolicyValue or
 * SetUserField, which check it before storing it and answer with an error text, empty on success.
 * PolicyText writes the same form back, so a key added to the reading side needs its line on the
 * writing side. The policy object itself answers who may do what and who a user id or badge
 * belongs to.
 */
#include "access/StationPolicy.h"

#include "store/StoreUrl.h"

#include <QDir>

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace qvt {

namespace {

const QString kUsersKey = QStringLiteral("users");
const QString kIdleKey = QStringLiteral("idle_minutes");
const QString kCalibrationKey = QStringLiteral("calibration_block");
const QString kStoreKey = QStringLiteral("store");
const QString kRightPrefix = QStringLiteral("right.");
const QString kProductKey = QStringLiteral("product");
const QString kLabelSplitKey = QStringLiteral("label_split");
const QString kStartAfterSerialKey = QStringLiteral("start_after_serial");
const QString kMaxAttemptsKey = QStringLiteral("max_attempts");
constexpr int kMostAttemptsLimit = 1000;

std::optional<bool> SwitchValue(const QString& value) {
  const QString v = value.toLower();
  if (v == u"on" || v == u"yes" || v == u"true" || v == u"1") return true;
  if (v == u"off" || v == u"no" || v == u"false" || v == u"0") return false;
  return std::nullopt;
}

QString SwitchText(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

// An empty set gives an empty text, which SetPolicyValue reads back as a right that no role has.
QString RolesText(const std::set<Role>& roles) {
  QStringList words;
  for (Role role : roles) words << RoleWord(role);
  return words.join(QStringLiteral(", "));
}

const QString kControlCharacterError = QStringLiteral("a value holds no control characters (line breaks, tabs, NUL)");

// An empty result is success.
QString SetUserField(StationUser& user, const QString& key, const QString& value) {
  // PolicyText writes one value per line: a line break inside a value would come back as a line of
  // its own.
  if (HoldsControlCharacter(value)) return kControlCharacterError;
  if (key == u"name") {
    if (value.isEmpty()) return QStringLiteral("a user needs a name");
    user.name = value;
  } else if (key == u"role") {
    const auto role = RoleFromWord(value);
    if (!role) return QStringLiteral("unknown role \"%1\" (operator, engineer, quality, admin)").arg(value);
    user.role = *role;
  } else if (key == u"pin") {
    // Taken as it stands; ParsePolicy refuses a user whose pin is still empty at the end.
    user.pinHash = value;
  } else if (key == u"badge") {
    // An empty badge is allowed and means the user has none. Otherwise it follows the rule for
    // ids, since log-in takes either.
    if (!value.isEmpty() && !IsValidUserId(value)) return QStringLiteral("a badge id holds letters, digits and . _ - only");
    user.badge = value;
  } else if (key == u"enabled") {
    const auto on = SwitchValue(value);
    if (!on) return QStringLiteral("\"enabled\" is yes or no");
    user.enabled = *on;
  } else {
    return QStringLiteral("unknown user field \"%1\"").arg(key);
  }
  return {};
}

}  // namespace

bool HoldsControlCharacter(const QString& value) {
  return std::any_of(value.begin(), value.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool SameStore(const QString& a, const QString& b) {
  const StoreUrl first = ParseStoreUrl(a);
  const StoreUrl second = ParseStoreUrl(b);
  if (first.kind != second.kind) return false;
  switch (first.kind) {
    case StoreUrl::Kind::Sqlite:
      return QDir::cleanPath(first.path) == QDir::cleanPath(second.path);
    case StoreUrl::Kind::PostgreSql:
      return first.Display() == second.Display();
    case StoreUrl::Kind::Invalid:
      break;
  }
  // Reached only when neither address can be parsed; the plain texts decide then.
  return a.trimmed() == b.trimmed();
}

// A store named by the policy wins over `chosen`. The command line may repeat it in another
// spelling, but naming a different one sets `conflict`, and the caller has to look at that:
// `choice` holds the policy's store either way.
StationStoreChoice StationStoreUnderPolicy(const QString& policyStore, const QString& commandLine,
                                           const QString& chosen) {
  const QString named = policyStore.trimmed();
  // Without a store in the policy the command line is not looked at here; `chosen` is taken as it
  // is.
  if (named.isEmpty()) return {chosen, {}};
  StationStoreChoice choice{named, {}};
  if (!commandLine.trimmed().isEmpty() && !SameStore(commandLine, named))
    choice.conflict = QStringLiteral("--store: this station's policy keeps every run and audit entry in %1; "
                                     "no other store can be named")
                          .arg(named);
  return choice;
}

// The id goes along because two users may have the same name: UserIdentityClash compares badges
// and ids only.
QString RecordedOperatorName(const StationUser& user) {
  return QStringLiteral("%1 (%2)").arg(user.name, user.id);
}

bool IsValidUserId(const QString& id) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._-]{1,64}$"));
  return pattern.match(id).hasMatch();
}

// Switched on with nobody who could log in, the station stays locked rather
// than open, so disabling the last user never opens it.
bool StationPolicy::LockOn() const { return usersOn; }

// A right set in the policy replaces the default ladder and does not build on it. "right.release =
// engineer" shuts out quality and admin as well, while without that line engineer and every role
// above it may release. The comparison as numbers relies on the order of the Role enum, lowest
// first.
bool StationPolicy::MayDo(Role role, GuardedAction action) const {
  if (const auto it = rights.constFind(action); it != rights.constEnd()) return it->count(role) > 0;
  return static_cast<int>(role) >= static_cast<int>(DefaultLowestRole(action));
}

// Finds disabled users too, unlike FindByBadge, so the caller must check `enabled` where it
// matters. The pointer leads into `users` and may dangle once a user is added or removed.
const StationUser* StationPolicy::FindUser(const QString& id) const {
  for (const StationUser& user : users)
    if (user.id == id) return &user;
  return nullptr;
}

StationUser* StationPolicy::FindUser(const QString& id) {
  for (StationUser& user : users)
    if (user.id == id) return &user;
  return nullptr;
}

bool StationPolicy::HasEnabledUser() const {
  return std::any_of(users.begin(), users.end(), [](const StationUser& user) { return user.enabled; });
}

const StationUser* StationPolicy::FindByBadge(const QString& badge) const {
  // Users without a badge hold an empty one, so an empty scan would otherwise find the first
  // enabled user of that kind.
  if (badge.isEmpty()) return nullptr;
  for (const StationUser& user : users)
    if (user.enabled && user.badge == badge) return &user;
  return nullptr;
}

// Checks one user against all others in both directions, his badge against their ids and theirs
// against his. Disabled users count as well, so enabling one later cannot bring up a clash.
QString UserIdentityClash(const StationPolicy& policy, const StationUser& user) {
  for (const StationUser& other : policy.users) {
    // Skipped by id, so a changed copy of a user can be checked against a policy that still holds
    // the old one.
    if (other.id == user.id) continue;
    if (!user.badge.isEmpty() && user.badge == other.badge)
      return QStringLiteral("users \"%1\" and \"%2\" have the same badge").arg(user.id, other.id);
    // Log-in takes an id before a badge: one of the two could never log in
    // by it, or would log in as the other.
    if (!user.badge.isEmpty() && user.badge == other.id)
      return QStringLiteral("the badge of user \"%1\" is the id of user \"%2\"").arg(user.id, other.id);
    if (!other.badge.isEmpty() && other.badge == user.id)
      return QStringLiteral("the badge of user \"%1\" is the id of user \"%2\"").arg(other.id, user.id);
  }
  return {};
}

// Each branch checks the value in full before it stores anything, so on an error the policy is as
// it was. The product key is not known here: it may come several times, and ParsePolicy adds those
// entries itself.
QString SetPolicyValue(StationPolicy& policy, const QString& key, const QString& value) {
  if (HoldsControlCharacter(value)) return kControlCharacterError;
  if (key == kUsersKey || key == kCalibrationKey || key == kStartAfterSerialKey) {
    const auto on = SwitchValue(value);
    if (!on) return QStringLiteral("\"%1\" is on or off").arg(key);
    (key == kUsersKey ? policy.usersOn : key == kCalibrationKey ? policy.calibrationBlock : policy.startAfterSerialScan) = *on;
    return {};
  }
  if (key == kLabelSplitKey) {
    // Parsed only as a check; the policy keeps the text, and ScanToTestFlow parses it again.
    if (!ParseLabelSplit(value))
      return QStringLiteral("\"%1\" is PN, a separator and SN (such as PN/SN or SN;PN), or empty").arg(key);
    policy.labelSplit = value;
    return {};
  }
  if (key == kMaxAttemptsKey) {
    bool ok = false;
    const int most = value.toInt(&ok);
    // An empty value fails toInt and is refused: no limit has to be written as 0.
    if (!ok || most < 0 || most > kMostAttemptsLimit)
      return QStringLiteral("\"%1\" is a number from 1 to %2, or 0 for no limit").arg(key).arg(kMostAttemptsLimit);
    policy.maxAttempts = most;
    return {};
  }
  if (key == kIdleKey) {
    bool ok = false;
    const int minutes = value.toInt(&ok);
    if (!ok || minutes < 0 || minutes > kMaxIdleMinutes)
      return QStringLiteral("\"%1\" is a number of minutes from 0 to %2").arg(key).arg(kMaxIdleMinutes);
    policy.idleMinutes = minutes;
    return {};
  }
  if (key == kStoreKey) {
    // Empty is accepted and clears the store, which leaves the choice to StationStoreUnderPolicy's
    // caller.
    if (!value.isEmpty() && ParseStoreUrl(value).kind == StoreUrl::Kind::Invalid)
      return QStringLiteral("\"%1\" is not a store address").arg(value);
    policy.storeUrl = value;
    return {};
  }
  if (key.startsWith(kRightPrefix)) {
    const auto action = ActionFromWord(key.mid(kRightPrefix.size()));
    if (!action) return QStringLiteral("unknown action \"%1\"").arg(key.mid(kRightPrefix.size()));
    // A right nothing would check is refused rather than trusted: a test
    // at high voltage is never refused its stop, and a save goes with the
    // edit the design right allows.
    if (*action == GuardedAction::Stop)
      return QStringLiteral("\"%1\" cannot be set: anybody at the station may always stop a test").arg(key);
    if (*action == GuardedAction::SaveProcedure)
      return QStringLiteral("\"%1\" cannot be set: whoever may edit a procedure may save it (set right.design)")
          .arg(key);
    // Removing the entry brings back the default ladder in MayDo; an empty value would instead
    // store an empty set and bar every role.
    if (value.compare(u"default", Qt::CaseInsensitive) == 0) {
      policy.rights.remove(*action);
      return {};
    }
    std::set<Role> roles;
    for (const QString& word : value.split(u',', Qt::SkipEmptyParts)) {
      const auto role = RoleFromWord(word.trimmed());
      if (!role) return QStringLiteral("unknown role \"%1\" (operator, engineer, quality, admin)").arg(word.trimmed());
      roles.insert(*role);
    }
    // Nobody may change the users or the policy any more: refused, so the
    // station cannot be shut out of its own administration.
    if ((*action == GuardedAction::ManageUsers || *action == GuardedAction::StationPolicy) &&
        roles.count(Role::Administrator) == 0)
      return QStringLiteral("\"%1\" must keep admin").arg(key);
    policy.rights.insert(*action, roles);
    return {};
  }
  return QStringLiteral("unknown key \"%1\"").arg(key);
}

// The settings without the users, in the form ParsePolicy reads.
QStringList PolicySettingLines(const StationPolicy& policy) {
  QStringList lines{
      kUsersKey + QStringLiteral(" = ") + SwitchText(policy.usersOn),
      kIdleKey + QStringLiteral(" = ") + QString::number(policy.idleMinutes),
      kCalibrationKey + QStringLiteral(" = ") + SwitchText(policy.calibrationBlock),
  };
  if (!policy.storeUrl.isEmpty()) lines << kStoreKey + QStringLiteral(" = ") + policy.storeUrl;
  // Only rights that were set are written, so the others go on following DefaultLowestRole.
  for (auto it = policy.rights.constBegin(); it != policy.rights.constEnd(); ++it)
    lines << kRightPrefix + ActionWord(it.key()) + QStringLiteral(" = ") + RolesText(it.value());
  // Only what is set up: a station without products keeps its file as it was.
  if (!policy.labelSplit.isEmpty()) lines << kLabelSplitKey + QStringLiteral(" = ") + policy.labelSplit;
  if (policy.startAfterSerialScan) lines << kStartAfterSerialKey + QStringLiteral(" = on");
  if (policy.maxAttempts > 0) lines << kMaxAttemptsKey + QStringLiteral(" = ") + QString::number(policy.maxAttempts);
  // Written in table order, which has to be kept: the first matching pattern wins.
  for (const ProductEntry& product : policy.products)
    lines << kProductKey + QStringLiteral(" = ") + ProductValueText(product);
  return lines;
}

QString PolicyText(const StationPolicy& policy) {
  QStringList lines{QStringLiteral("# QVT-4000 station policy. Written by \"qvt-run station\"; see the README.")};
  // Settings come before the users because a [user ID] section runs to the next one or to the end;
  // a setting after it would be read as a user field.
  lines << PolicySettingLines(policy);
  for (const StationUser& user : policy.users) {
    lines << QString() << QStringLiteral("[user %1]").arg(user.id)
          << QStringLiteral("name = ") + user.name
          << QStringLiteral("role = ") + RoleWord(user.role)
          << QStringLiteral("pin = ") + user.pinHash;
    if (!user.badge.isEmpty()) lines << QStringLiteral("badge = ") + user.badge;
    lines << QStringLiteral("enabled = ") + (user.enabled ? QStringLiteral("yes") : QStringLiteral("no"));
  }
  return lines.join(u'\n') + u'\n';
}

// Stops at the first error and gives its line, counted from 1. The policy is built in a local and
// moved into the result at the very end, so a failed parse hands over nothing half read.
PolicyParse ParsePolicy(const QString& text) {
  PolicyParse out;
  StationPolicy policy;
  // Null while the station's settings are read; from the first section on it is the user whose
  // fields follow, and it never goes back to null.
  StationUser* user = nullptr;
  // Keys set in the current section: a second line of one would win unseen.
  QSet<QString> seen;
  const QStringList lines = text.split(u'\n');
  for (int i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    auto fail = [&](const QString& error) {
      out.line = i + 1;
      out.error = error;
      return out;
    };
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[')) {
      if (!line.endsWith(u']') || !line.startsWith(QStringLiteral("[user ")))
        return fail(QStringLiteral("a section is \"[user ID]\""));
      // Takes off "[user " (6 characters) and the closing bracket: "[user e1]" has 9, so 2 are
      // left from place 6, "e1".
      const QString id = line.mid(6, line.size() - 7).trimmed();
      if (!IsValidUserId(id)) return fail(QStringLiteral("a user id holds letters, digits and . _ - only"));
      if (policy.FindUser(id)) return fail(QStringLiteral("user \"%1\" is listed twice").arg(id));
      // A section without a role line gives an operator, the lowest role.
      policy.users.push_back(StationUser{id, {}, Role::Operator, {}, {}, true});
      // Taken anew after each push_back, which may move the users and leave the old pointer
      // dangling.
      user = &policy.users.back();
      // Every user has a name, a role and a pin, so the check for repeated keys starts afresh.
      seen.clear();
      continue;
    }
    // Cut at the first equals sign, so a value may hold more of them. At 0 the key would be empty,
    // which is refused too.
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0) return fail(QStringLiteral("a line is \"key = value\""));
    const QString key = line.left(eq).trimmed();
    const QString value = line.mid(eq + 1).trimmed();
    // A station has a line per product: the one key that may come again.
    if (!user && key == kProductKey) {
      QString error;
      const std::optional<ProductEntry> product = ParseProductValue(value, &error);
      if (!product) return fail(error);
      policy.products.push_back(*product);
      continue;
    }
    if (seen.contains(key)) return fail(QStringLiteral("\"%1\" is set twice").arg(key));
    seen.insert(key);
    const QString error = user ? SetUserField(*user, key, value) : SetPolicyValue(policy, key, value);
    if (!error.isEmpty()) return fail(error);
  }
  for (const StationUser& u : policy.users) {
    if (u.name.isEmpty() || u.pinHash.isEmpty()) {
      out.line = 0;
      out.error = QStringLiteral("user \"%1\" needs a name and a pin").arg(u.id);
      return out;
    }
  }
  // Done after the loop because a badge may clash with a user listed further down.
  for (const StationUser& u : policy.users)
    if (const QString clash = UserIdentityClash(policy, u); !clash.isEmpty()) {
      out.error = clash;
      return out;
    }
  out.policy = std::move(policy);
  return out;
}

}  // namespace qvt
