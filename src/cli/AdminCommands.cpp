/*
 * Carries out the administration commands: changes to the station policy, the server's roles, and
 * listing or verifying the audit trail. RunAdminCommand parses the words and hands them to one
 * function per command, whose result is the exit code. A policy command reads the policy into a
 * StationCommand, edits that copy in memory and ends in Commit, which writes the file and then the
 * audit entries; a return before Commit leaves the file as it was. When the store is a PostgreSQL
 * server and the default is a SQLite file, entries go into the file first and are forwarded from
 * there.
 */
#include "cli/AdminCommands.h"

#include "access/AuditChain.h"
#include "access/AuditEvents.h"
#include "access/AuditTrail.h"
#include "access/StationPolicyFile.h"
#include "cli/ExitCodes.h"
#include "cli/SecretInput.h"
#include "cli/StderrDialogs.h"
#include "designer/ProcedureFile.h"
#include "designer/ProcedureFileName.h"
#include "platform/ProcessAccount.h"
#include "recording/RecordingChain.h"
#include "station/PasswordHash.h"
#include "store/OpenResultStore.h"
#include "store/ServerRoles.h"
#include "store/StoreUrl.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace qvt::cli {

namespace {

// Every account can read the PIN hashes: a short PIN falls to a search of
// all of them.
constexpr int kMinPinLength = 6;

// Gives the old and new values of the audit entries about users. The badge shows only as set or
// none and the PIN not at all, so neither gets into the trail; a command that changes one of them
// has to add words of its own, as UserSet does.
QString UserSummary(const StationUser& user) {
  return QStringLiteral("name=%1; role=%2; badge=%3; enabled=%4")
      .arg(user.name, RoleWord(user.role), user.badge.isEmpty() ? QStringLiteral("none") : QStringLiteral("set"),
           user.enabled ? QStringLiteral("yes") : QStringLiteral("no"));
}

// Holds one policy between reading and writing. Read must have succeeded before Commit is called,
// because Commit writes whatever policy_ holds over the file, and that starts out as a default
// policy. The context is kept by reference and must outlive this object.
class StationCommand {
 public:
  StationCommand(const AdminContext& context, QString storeOption)
      : context_(context), storeOption_(std::move(storeOption)) {}

  // Reads the policy; false (with the message printed) when it cannot be.
  bool Read() {
    const PolicyFileRead read = ReadPolicyFile(context_.policyPath);
    // Stopping on these two states keeps a later Commit from replacing a file whose content was
    // never understood. Any other state goes on with the policy that the read returned.
    if (read.state == PolicyFileState::Unreadable || read.state == PolicyFileState::Malformed) {
      context_.printError(read.message);
      return false;
    }
    policy_ = read.policy;
    return true;
  }
  StationPolicy& Policy() { return policy_; }

  struct Change {
    // The old value stays empty for something added and the new value for something removed.
    // Actor, station and time are not part of a change; Commit takes them from the context.
    QString event, object, oldValue, newValue, reason;
  };

  // Writes the policy and the audit entries of `changes`. The store is
  // opened and the file's rights checked before anything is written.
  int Commit(const std::vector<Change>& changes) {
    const QString shown = QDir::toNativeSeparators(context_.policyPath);
    if (!PolicyFileWritable(context_.policyPath)) {
      context_.printError(
          QStringLiteral("the station policy %1 cannot be written by this account; run the command with the "
                         "rights to write it (Linux: sudo qvt-run station ...; Windows: an administrator's prompt)")
              .arg(shown));
      return kExitRefused;
    }
    // policy_ already holds the change at this point, so after "policy set store URL" it is the
    // new URL, not the previous one, that decides where the entry goes.
    const StationStoreChoice station = StationStoreUrl(storeOption_, policy_, context_);
    if (!station.conflict.isEmpty()) {
      context_.printError(station.conflict);
      return kExitUsage;
    }
    if (!PolicyStoreUsable(policy_, /*write=*/true, context_)) return kExitRefused;
    // Without an open store the change is given up here, since the policy would otherwise change
    // with no place to record it.
    AuditStore store = OpenStationAuditStore(station.url, context_);
    if (!store.sql) {
      context_.printError(QStringLiteral("nothing was changed: the change could not be written to the audit trail"));
      return kExitRefused;
    }
    QString error;
    if (!WritePolicyFile(context_.policyPath, policy_, &error)) {
      context_.printError(error);
      return kExitRefused;
    }
    AuditTrail trail(*store.sql, context_.station, context_.clock);
    // The file is already written, so a failure here leaves the new policy in force together with
    // the entries recorded before it. The exit code is that of a refusal, and only the message
    // tells that the change was made.
    for (const Change& change : changes) {
      const StoreStatus status =
          trail.Record(context_.actor, change.event, change.object, change.oldValue, change.newValue, change.reason);
      if (!status.ok) {
        context_.printError(QStringLiteral("the change was made, but its audit entry could not be written: %1")
                                .arg(status.message.section(u'\n', 0, 0)));
        return kExitRefused;
      }
    }
    // The change stands; the code says its entries are not on the server.
    return store.SendToServer(kAuditSendMs, context_.printError) ? kExitPass : kExitInstrument;
  }

 private:
  const AdminContext& context_;
  QString storeOption_;
  StationPolicy policy_;
};

// Wrong or lacking words end here with the usage code. A well-formed request that the policy as it
// stands does not allow, such as adding a user who exists already, returns kExitRefused instead.
int Usage(const AdminContext& context, const QString& text) {
  context.printError(text);
  context.printError(QStringLiteral("Try 'qvt-run --help'."));
  return kExitUsage;
}

// A new PIN from standard input, never from the command line.
std::optional<QString> ReadNewPin(const QString& id, const AdminContext& context) {
  const std::optional<QString> pin = context.readPin(0, QStringLiteral("PIN for %1: ").arg(id));
  // The size counts UTF-16 units: 12345 is refused and 123456 taken. No input at all and too short
  // a PIN give the same message, and both callers then stop before the policy is touched.
  if (!pin || pin->size() < kMinPinLength) {
    context.printError(QStringLiteral("a PIN of at least %1 characters is read from standard input").arg(kMinPinLength));
    return std::nullopt;
  }
  return pin;
}

// The words are checked before the policy is read, and the policy before the PIN is asked for, so
// a wrong role or a taken id ends the command without a prompt. The user joins the list only once
// the PIN hash is filled in.
int UserAdd(StationCommand& command, const QCommandLineParser& parser, const QString& id,
            const AdminContext& context) {
  if (!IsValidUserId(id)) return Usage(context, QStringLiteral("a user id holds letters, digits and . _ - only"));
  const QString name = parser.value(QStringLiteral("name")).trimmed();
  if (name.isEmpty()) return Usage(context, QStringLiteral("user add needs --name NAME"));
  // UserList prints one line per user with tabs between the columns; a tab or a line break in a
  // name would shift the columns or look like another user.
  if (HoldsControlCharacter(name))
    return Usage(context, QStringLiteral("--name holds no control characters (line breaks, tabs, NUL)"));
  const auto role = RoleFromWord(parser.value(QStringLiteral("role")));
  if (!role) return Usage(context, QStringLiteral("user add needs --role operator|engineer|quality|admin"));
  const QString badge = parser.value(QStringLiteral("badge"));
  if (!badge.isEmpty() && !IsValidUserId(badge))
    return Usage(context, QStringLiteral("a badge id holds letters, digits and . _ - only"));
  if (!command.Read()) return kExitRefused;
  StationPolicy& policy = command.Policy();
  if (policy.FindUser(id)) {
    context.printError(QStringLiteral("user %1 exists already").arg(id));
    return kExitRefused;
  }
  // Built without a PIN hash, so that the clash check can run before anybody has to type a PIN.
  StationUser user{id, name, *role, {}, badge, true};
  if (const QString clash = UserIdentityClash(policy, user); !clash.isEmpty()) {
    context.printError(clash);
    return kExitRefused;
  }
  const std::optional<QString> pin = ReadNewPin(id, context);
  if (!pin) return kExitRefused;
  user.pinHash = HashPassword(*pin);
  policy.users.push_back(user);
  return command.Commit({{audit::kUserAdded, id, {}, UserSummary(user), {}}});
}

// FindUser points into the policy that the command holds, so setting the flag changes what Commit
// writes. The old summary has to be taken first, or both would read enabled=yes. A user who is
// enabled already is refused, which keeps an entry with equal old and new values out of the trail.
int UserEnable(StationCommand& command, const QString& id, const QString& reason, const AdminContext& context) {
  if (!command.Read()) return kExitRefused;
  StationUser* user = command.Policy().FindUser(id);
  if (!user) {
    context.printError(QStringLiteral("no user %1").arg(id));
    return kExitRefused;
  }
  if (user->enabled) {
    context.printError(QStringLiteral("user %1 is enabled already").arg(id));
    return kExitRefused;
  }
  const QString before = UserSummary(*user);
  user->enabled = true;
  return command.Commit({{audit::kUserChanged, id, before, UserSummary(*user), reason}});
}

// Name, role, badge and PIN of a user, each only when asked for; the trail
// says the PIN was changed, never what to.
int UserSet(StationCommand& command, const QCommandLineParser& parser, const QString& id, const QString& reason,
            const AdminContext& context) {
  // What counts is whether an option was given, not whether it has a value: --badge "" is a
  // request with an empty value, while leaving --badge out keeps the badge.
  const bool name = parser.isSet(QStringLiteral("name"));
  const bool role = parser.isSet(QStringLiteral("role"));
  const bool badge = parser.isSet(QStringLiteral("badge"));
  const bool pin = parser.isSet(QStringLiteral("pin"));
  if (!name && !role && !badge && !pin)
    return Usage(context, QStringLiteral("user set needs --name NAME, --role ROLE, --badge BADGE or --pin"));
  if (!command.Read()) return kExitRefused;
  StationPolicy& policy = command.Policy();
  StationUser* user = policy.FindUser(id);
  if (!user) {
    context.printError(QStringLiteral("no user %1").arg(id));
    return kExitRefused;
  }
  // The changes go into a copy, because a later check can still refuse the command. The policy's
  // own user keeps the old values for the comparisons below and is overwritten only just before
  // Commit.
  StationUser changed = *user;
  if (name) {
    changed.name = parser.value(QStringLiteral("name")).trimmed();
    if (changed.name.isEmpty()) return Usage(context, QStringLiteral("--name needs a name"));
    if (HoldsControlCharacter(changed.name))
      return Usage(context, QStringLiteral("--name holds no control characters (line breaks, tabs, NUL)"));
  }
  if (role) {
    const auto word = RoleFromWord(parser.value(QStringLiteral("role")));
    if (!word) return Usage(context, QStringLiteral("--role is operator, engineer, quality or admin"));
    changed.role = *word;
  }
  if (badge) {
    // An empty badge takes the user's badge away.
    changed.badge = parser.value(QStringLiteral("badge"));
    if (!changed.badge.isEmpty() && !IsValidUserId(changed.badge))
      return Usage(context, QStringLiteral("a badge id holds letters, digits and . _ - only"));
  }
  if (const QString clash = UserIdentityClash(policy, changed); !clash.isEmpty()) {
    context.printError(clash);
    return kExitRefused;
  }
  if (pin) {
    const std::optional<QString> read = ReadNewPin(id, context);
    if (!read) return kExitRefused;
    changed.pinHash = HashPassword(*read);
  }
  // The summary shows a badge only as set, so going from badge A1 to B2 would leave the text as it
  // was; the added words make that visible in the trail and to the comparison below. Going from no
  // badge to B2 needs none, since none becomes set.
  QString after = UserSummary(changed);
  if (changed.badge != user->badge && !changed.badge.isEmpty() && !user->badge.isEmpty())
    after += QStringLiteral("; badge changed");
  if (pin) after += QStringLiteral("; PIN changed");
  // Giving a user the role he has already ends here. A new PIN always gets past, even when the
  // same one was typed, because its added words make the two texts differ.
  if (after == UserSummary(*user)) {
    context.printError(QStringLiteral("user %1 has those values already; nothing was changed").arg(id));
    return kExitRefused;
  }
  const QString before = UserSummary(*user);
  *user = changed;
  return command.Commit({{audit::kUserChanged, id, before, after, reason}});
}

// The user stays in the policy with name, badge and PIN hash. UserEnable can therefore bring him
// back as he was, and UserAdd goes on refusing the id as taken.
int UserDisable(StationCommand& command, const QString& id, const QString& reason, const AdminContext& context) {
  if (!command.Read()) return kExitRefused;
  StationUser* user = command.Policy().FindUser(id);
  if (!user) {
    context.printError(QStringLiteral("no user %1").arg(id));
    return kExitRefused;
  }
  const QString before = UserSummary(*user);
  user->enabled = false;
  return command.Commit({{audit::kUserDisabled, id, before, UserSummary(*user), reason}});
}

// Disabled users are listed too, and a badge is shown only as present, never by its id. As nothing
// is committed, reading the policy file is enough for this command.
int UserList(StationCommand& command, const AdminContext& context) {
  if (!command.Read()) return kExitRefused;
  for (const StationUser& user : command.Policy().users)
    context.print(QStringLiteral("%1\t%2\t%3\t%4\t%5")
                      .arg(user.id, user.name, RoleWord(user.role),
                           user.badge.isEmpty() ? QStringLiteral("-") : QStringLiteral("badge"),
                           user.enabled ? QStringLiteral("enabled") : QStringLiteral("disabled")));
  return kExitPass;
}

int PolicySet(StationCommand& command, const QString& key, const QString& value, const QString& reason,
              const AdminContext& context) {
  if (!command.Read()) return kExitRefused;
  StationPolicy& policy = command.Policy();
  // Kept as text lines because the settings are of different types; the same rendering after the
  // change gives the old and new values of the entry in one notation.
  const QStringList before = PolicySettingLines(policy);
  // This changes the policy in memory only. The refusals below can come after it because the file
  // stays as it was until Commit.
  if (const QString error = SetPolicyValue(policy, key, value); !error.isEmpty()) return Usage(context, error);
  // A server this build cannot reach is not set: every start would be refused.
  if (key == u"store" && !value.isEmpty())
    if (const QString refusal = StoreRefusal(value); !refusal.isEmpty()) return Usage(context, refusal);
  // Asked after the value is set, since LockOn has to answer for the policy as it would be
  // written.
  if (key == u"users" && policy.LockOn() && !policy.HasEnabledUser()) {
    // It would lock the station for everyone.
    context.printError(QStringLiteral("users on: no user is set up who could log in; add one first "
                                      "(qvt-run station user add ID --name NAME --role admin)"));
    return kExitRefused;
  }
  // Returns what follows "KEY = " in the line of the key. For users, which has 5 characters, and
  // the line "users = on", mid(8) gives "on". The " = " in the comparison keeps a key from
  // matching a longer one that begins with it. A key without a line gives an empty text.
  auto valueOf = [&key](const QStringList& lines) {
    for (const QString& line : lines)
      if (line.startsWith(key + QStringLiteral(" = "))) return line.mid(key.size() + 3);
    return QString();
  };
  return command.Commit({{audit::kPolicyChanged, key, valueOf(before), valueOf(PolicySettingLines(policy)), reason}});
}

// The file must be a procedure the station could load, as it is now; its
// release is checked at each scan, where it counts.
int ProductAdd(StationCommand& command, const QString& pattern, const QString& file, const QString& reason,
               const AdminContext& context) {
  // The policy has to hold a path that does not depend on where the command was run:
  // ../a_ProDes.txt given in /srv/jobs is stored as /srv/a_ProDes.txt.
  const QString absolute = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
  if (const QString fault = ProductPatternFault(pattern); !fault.isEmpty()) return Usage(context, fault);
  if (const QString fault = ProductFileFault(absolute); !fault.isEmpty()) return Usage(context, fault);
  const ProcedureReadResult read = ReadProcedureFile(absolute);
  // A file that was read but with steps left out is refused like one that was not read at all,
  // since the product would otherwise be tied to an incomplete procedure.
  if (read.status != ProcedureReadResult::Status::Read || read.stepsLeftOut) {
    context.printError(QStringLiteral("%1: not a procedure file that could be loaded").arg(QDir::toNativeSeparators(absolute)));
    return kExitRefused;
  }
  // The station opens only files named so; one it would refuse at the scan
  // is refused here, where the administrator can still see why.
  if (!HasProcedureFileName(absolute)) {
    context.printError(QStringLiteral("%1: a product's procedure file is named NAME_ProDes.txt, as the station "
                                      "opens only those").arg(QDir::toNativeSeparators(absolute)));
    return kExitRefused;
  }
  if (!command.Read()) return kExitRefused;
  std::vector<ProductEntry>& products = command.Policy().products;
  // Only the same text counts as a duplicate. PN-* and PN-1? can both be in the table although
  // both match PN-12; their order then decides.
  for (const ProductEntry& product : products)
    if (product.pattern == pattern) {
      context.printError(QStringLiteral("product %1 is in the table already; remove it first").arg(pattern));
      return kExitRefused;
    }
  const ProductEntry entry{pattern, absolute};
  // New products go to the end, and the first match wins. PN-12 added after PN-* is therefore not
  // reached until PN-* has been removed and added again behind it.
  products.push_back(entry);
  return command.Commit({{audit::kPolicyChanged, QStringLiteral("product ") + pattern, {}, ProductValueText(entry), reason}});
}

int ProductRemove(StationCommand& command, const QString& pattern, const QString& reason,
                  const AdminContext& context) {
  if (!command.Read()) return kExitRefused;
  std::vector<ProductEntry>& products = command.Policy().products;
  // The pattern is compared as text and its wildcards mean nothing here: removing * takes out the
  // entry whose pattern is *, not the whole table.
  const auto it = std::find_if(products.begin(), products.end(),
                               [&pattern](const ProductEntry& product) { return product.pattern == pattern; });
  if (it == products.end()) {
    context.printError(QStringLiteral("no product %1").arg(pattern));
    return kExitRefused;
  }
  // Must be taken before the erase, after which the iterator no longer leads to this product.
  const QString before = ProductValueText(*it);
  products.erase(it);
  return command.Commit({{audit::kPolicyChanged, QStringLiteral("product ") + pattern, before, {}, reason}});
}

// Prints the products in the order in which they are matched, so the list also shows which of two
// overlapping patterns wins.
int ProductList(StationCommand& command, const AdminContext& context) {
  if (!command.Read()) return kExitRefused;
  for (const ProductEntry& product : command.Policy().products)
    context.print(QStringLiteral("%1\t%2").arg(product.pattern, QDir::toNativeSeparators(product.procedureFile)));
  return kExitPass;
}

// The lines are those from which PolicySet takes its old and new values, so what is shown here can
// be compared with the audit entries directly.
int PolicyShow(StationCommand& command, const AdminContext& context) {
  if (!command.Read()) return kExitRefused;
  context.print(QStringLiteral("# %1").arg(QDir::toNativeSeparators(context.policyPath)));
  for (const QString& line : PolicySettingLines(command.Policy())) context.print(line);
  return kExitPass;
}

// The server's roles: run by its administrator, connected as the owner of
// the store's tables, after the schema is brought up to date by opening it.
int ServerRoles(const QStringList& words, const QCommandLineParser& parser, const AdminContext& context) {
  // The server comes from the option alone and not from the policy, because the policy's store is
  // the one the station uses, while this command has to log in as the owner.
  const QString url = parser.value(QStringLiteral("store"));
  if (ParseStoreUrl(url).kind != StoreUrl::Kind::PostgreSql)
    return Usage(context, QStringLiteral("%1 needs --store postgresql://OWNER@HOST:PORT/DATABASE").arg(words[1]));
  AuditStore store = OpenAuditStore(url, context);
  if (!store.sql) return kExitRefused;
  // The third and fourth word exist only for server-map, where RunAdminCommand has checked the
  // count. For server-roles they must not be touched, so each use below depends on this flag.
  const bool mapping = words[1] == u"server-map";
  // The server's notices ("role exists, skipping") are no news to the administrator.
  const QStringList roles = QStringList{QStringLiteral("SET client_min_messages = warning")} + ServerRoleStatements();
  // Role and host are handed over apart from the statement's text, so nothing is quoted or pasted
  // into SQL here.
  const StoreStatus status = mapping ? store.sql->Administer({StationRoleMappingStatement()}, {words[2], words[3]})
                                     : store.sql->Administer(roles);
  if (!status.ok) {
    context.printError(status.message.section(u'\n', 0, 0));
    return kExitRefused;
  }
  // The entry goes into a chain of its own instead of this machine's, since the change belongs to
  // the server whichever computer the command was run on.
  AuditTrail trail(*store.sql, kServerAdministrationChain, context.clock);
  trail.Record(context.actor, audit::kPolicyChanged, mapping ? QStringLiteral("server role ") + words[2] : QStringLiteral("server roles"),
               {}, mapping ? words[3] : kStationGroupRole);
  context.print(mapping ? QStringLiteral("%1 writes as station %2").arg(words[2], words[3])
                        : QStringLiteral("server roles set up; stations log in as members of %1").arg(kStationGroupRole));
  return kExitPass;
}

std::optional<QDateTime> ParseSince(const QString& text) {
  const QDate date = QDate::fromString(text, Qt::ISODate);
  // A date stands for its first moment in UTC, not in local time: 2026-03-31 becomes
  // 2026-03-31T00:00:00Z, so the whole of that UTC day is listed.
  if (date.isValid()) return QDateTime(date, QTime(0, 0), QTimeZone::utc());
  QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!time.isValid()) return std::nullopt;
  // A time without a zone is taken as UTC, like every time of the trail.
  if (time.timeSpec() == Qt::LocalTime) time.setTimeZone(QTimeZone::utc());
  return time.toUTC();
}

// Carries the two hashes, which the tab-separated listing leaves out. The time is brought to UTC
// first, whatever zone the entry was read with.
QJsonObject EntryJson(const AuditEntry& entry) {
  return QJsonObject{
      {QStringLiteral("station"), entry.station},
      {QStringLiteral("seq"), entry.seq},
      {QStringLiteral("utc"), entry.utc.toUTC().toString(Qt::ISODateWithMs)},
      {QStringLiteral("user"), entry.userId},
      {QStringLiteral("event"), entry.event},
      {QStringLiteral("object"), entry.object},
      {QStringLiteral("old"), entry.oldValue},
      {QStringLiteral("new"), entry.newValue},
      {QStringLiteral("reason"), entry.reason},
      {QStringLiteral("previous_hash"), QString::fromLatin1(entry.previousHash)},
      {QStringLiteral("hash"), QString::fromLatin1(entry.entryHash)},
  };
}

// One store's trail walked, with what its rows cannot show: the
// append-only triggers, and on SQLite entries taken off its end. The
// entries are kept for the comparison with the server's copy.
struct WalkedTrail {
  // While this is false the other fields prove nothing: an empty fault list then means that
  // nothing was checked, not that nothing was found.
  bool opened = false;
  std::vector<AuditEntry> entries;
  QStringList faults;
  qint64 walked = 0;
  // The store's own account of the highest number per station, kept apart from the entries it
  // still holds. VerifyTrail needs it to tell an entry taken out of the server from one not sent
  // yet.
  QHash<QString, qint64> highestTaken;
};

WalkedTrail WalkTrail(const QString& url, const AdminContext& context) {
  WalkedTrail walked;
  AuditStore store = OpenAuditStore(url, context, /*readOnly=*/true);
  if (!store.sql) return walked;
  StoreStatus status;
  walked.entries = store.sql->AuditEntries({}, &status);
  // Skipped when the entries could not be read. Both calls report into the same status, so the one
  // test below covers them both.
  const SqlResultStore::AuditIntegrity integrity =
      status.ok ? store.sql->CheckAuditIntegrity(&status) : SqlResultStore::AuditIntegrity{};
  if (!status.ok) {
    context.printError(status.message.section(u'\n', 0, 0));
    return walked;
  }
  walked.opened = true;
  walked.highestTaken = integrity.highestTaken;
  // Faults are collected and the walk goes on, so that one run names a broken link, a lost end and
  // a missing guard together.
  const ChainCheck check = VerifyAuditChain(walked.entries);
  walked.walked = check.entries;
  if (check.fault != ChainFault::None)
    walked.faults << QStringLiteral("the audit trail of %1 is broken at %2").arg(url, check.message);
  // A trail cut at its end still links up from its first entry to its last, so the chain check
  // alone would pass it. If 10 entries were written and the last one held is number 8, this
  // comparison finds the loss.
  if (integrity.highestWritten > integrity.highestHeld)
    walked.faults << QStringLiteral("the audit trail of %1 lost entries at its end: the store wrote %2 entries, "
                                    "the last it holds is number %3")
                         .arg(url)
                         .arg(integrity.highestWritten)
                         .arg(integrity.highestHeld);
  for (const QString& cut : integrity.cutChains)
    walked.faults << QStringLiteral("the audit trail of %1 lost entries at its end: %2").arg(url, cut);
  for (const QString& fault : integrity.guardFaults)
    walked.faults << QStringLiteral("the audit trail of %1 can be rewritten: %2").arg(url, fault);
  return walked;
}

// With a server, the station's own file (which feeds it) is walked too and
// compared with the server's copy: a file rewritten by its owner, chain and
// all, still differs from what the server took.
int VerifyTrail(const QString& url, const AdminContext& context) {
  const bool server = ParseStoreUrl(url).kind == StoreUrl::Kind::PostgreSql;
  const StoreUrl own = ParseStoreUrl(context.defaultStoreUrl);
  // Where the default is no SQLite file or the file does not exist, as on an auditor's computer,
  // the server's trail is checked by itself and the comparison is left out without a fault.
  const bool withFile = server && own.kind == StoreUrl::Kind::Sqlite && QFileInfo::exists(own.path);
  const WalkedTrail walked = WalkTrail(url, context);
  // A trail that could not be read gives kExitRefused and one that was read and found wrong gives
  // kExitFail, so a script can tell the two apart.
  if (!walked.opened) return kExitRefused;
  QStringList faults = walked.faults;
  QString compared;
  QString waitingNote;
  if (withFile) {
    const WalkedTrail file = WalkTrail(context.defaultStoreUrl, context);
    if (!file.opened) return kExitRefused;
    faults << file.faults;
    // The server may hold other stations' trails, so the comparison is limited to those found in
    // the file. This station is always among them: an emptied file must still be held against what
    // the server has of it.
    QStringList stations{context.station};
    for (const AuditEntry& entry : file.entries)
      if (!stations.contains(entry.station)) stations << entry.station;
    const ChainCheck check = CompareWithServerCopy(file.entries, walked.entries, stations);
    if (check.fault != ChainFault::None)
      faults << QStringLiteral("the station's file %1 does not hold the server's copy at %2")
                    .arg(context.defaultStoreUrl, check.message);
    // And the other way: an entry of the file the server once held (at or
    // below its highest) but lacks now was taken out there. Those above
    // still wait for the forwarder.
    QHash<QString, qint64> serverHighest = walked.highestTaken;
    // Keyed by station and number together, because entries of different stations can have the
    // same number.
    QSet<QPair<QString, qint64>> onServer;
    for (const AuditEntry& entry : walked.entries) {
      onServer.insert({entry.station, entry.seq});
      serverHighest[entry.station] = std::max(serverHighest.value(entry.station), entry.seq);
    }
    qint64 waiting = 0;
    for (const AuditEntry& entry : file.entries) {
      if (!stations.contains(entry.station) || onServer.contains({entry.station, entry.seq})) continue;
      // Suppose the server's highest is 40, it lacks 17, and the file holds 1 to 43. Entry 17 is a
      // fault, while 41 to 43 only wait. A station unknown to the server has the value 0 here, so
      // its entries from 1 upwards all wait.
      if (entry.seq > serverHighest.value(entry.station)) {
        ++waiting;
        continue;
      }
      faults << QStringLiteral("the server lacks entry %1 of station %2 (%3, %4) that the station's file %5 holds")
                    .arg(entry.seq)
                    .arg(entry.station, entry.utc.toUTC().toString(Qt::ISODateWithMs), entry.event,
                         context.defaultStoreUrl);
    }
    if (waiting > 0) waitingNote = QStringLiteral("%1 entries of the station's file still wait to be sent").arg(waiting);
    compared = QStringLiteral("the station's file %1 holds the server's %2 entries of %3")
                   .arg(context.defaultStoreUrl)
                   .arg(check.entries)
                   .arg(stations.join(QStringLiteral(", ")));
  }
  // The lines that report success appear only when there is no fault at all. Waiting entries are
  // mentioned but do not change the exit code.
  for (const QString& fault : faults) context.printError(fault);
  if (!faults.isEmpty()) return kExitFail;
  context.print(QStringLiteral("audit trail verified: %1 entries").arg(walked.walked));
  if (!compared.isEmpty()) context.print(compared);
  if (!waitingNote.isEmpty()) context.print(waitingNote);
  return kExitPass;
}

int Audit(const QCommandLineParser& parser, const AdminContext& context) {
  // Reading writes nothing: an auditor may walk any store (a copy, another
  // station's), while every write stays tied to the station's one store.
  const StationPolicy policy = ReadPolicyFile(context.policyPath).policy;
  const QString named = parser.value(QStringLiteral("store")).trimmed();
  const QString url = named.isEmpty() ? StationStoreUrl({}, policy, context).url : named;
  // Only the store found through the policy is checked for access beforehand; for one named on the
  // command line, opening it shows whether it can be read.
  if (named.isEmpty() && !PolicyStoreUsable(policy, /*write=*/false, context)) return kExitRefused;
  AuditQuery query;
  const bool verify = parser.isSet(QStringLiteral("verify"));
  if (parser.isSet(QStringLiteral("since"))) {
    if (verify) return Usage(context, QStringLiteral("--verify walks the whole trail; it takes no --since"));
    const auto since = ParseSince(parser.value(QStringLiteral("since")));
    if (!since) return Usage(context, QStringLiteral("--since takes a date (2026-03-31) or a UTC time (2026-03-31T08:00:00Z)"));
    query.sinceUtc = *since;
  }
  query.station = parser.value(QStringLiteral("station"));
  // Only the URL is passed on: --station narrows the listing below, not the walk, since the chain
  // has to be followed as a whole.
  if (verify) return VerifyTrail(url, context);
  AuditStore store = OpenAuditStore(url, context, /*readOnly=*/true);
  if (!store.sql) return kExitRefused;
  StoreStatus status;
  const std::vector<AuditEntry> entries = store.sql->AuditEntries(query, &status);
  if (!status.ok) {
    context.printError(status.message.section(u'\n', 0, 0));
    return kExitRefused;
  }
  // The output is one JSON array, an empty one when nothing matches, so a program can parse it in
  // either case. It is trimmed because print adds the line break itself.
  if (parser.isSet(QStringLiteral("json"))) {
    QJsonArray array;
    for (const AuditEntry& entry : entries) array.append(EntryJson(entry));
    context.print(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).trimmed());
    return kExitPass;
  }
  // The nine values go into a single arg call. With chained calls a %2 inside a recorded name or
  // reason would be taken for a placeholder and filled with the next value.
  for (const AuditEntry& entry : entries)
    context.print(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9")
                      .arg(entry.utc.toUTC().toString(Qt::ISODateWithMs), entry.station, entry.userId, entry.event,
                           entry.object, entry.oldValue, entry.newValue, entry.reason, QString::number(entry.seq)));
  return kExitPass;
}

}  // namespace

AuditStore::~AuditStore() = default;

// True does not promise that the entries have arrived. With 3 waiting and none held when the time
// is up, the problems are printed and the result is still true, because the next forwarding takes
// them. A single held entry gives false, since it stays behind until somebody settles the
// conflict. Without a forwarder there is nothing to send.
bool AuditStore::SendToServer(int ms, const std::function<void(const QString&)>& printError) {
  if (!forwarder) return true;
  QStringList problems;
  // Connected before Start, so that a problem of the first attempt is not missed. The texts are
  // collected and printed only if something is left over; trouble overcome within the wait stays
  // unmentioned.
  QObject::connect(forwarder.get(), &StoreForwarder::problem, forwarder.get(),
                   [&problems](const QString& text) { problems << text.section(u'\n', 0, 0); });
  forwarder->Start();
  const int rows = forwarder->WaitUntilSent(ms);
  const int held = forwarder->HeldAuditEntries();
  if (rows == 0 && forwarder->WaitingAuditEntries() == 0 && held == 0) return true;
  for (const QString& problem : problems) printError(problem);
  if (held > 0) {
    printError(QStringLiteral("%1 audit entries cannot be sent to %2: the station's trail does not go on as the "
                              "server's copy of it; they are kept in %3 until an administrator settles the conflict")
                   .arg(held)
                   .arg(forwarder->Server(), sql ? sql->Location() : QString()));
    return false;
  }
  printError(QStringLiteral("the audit entries are kept in %1 and go to %2 with the station's next forwarding")
                 .arg(sql ? sql->Location() : QString(), forwarder->Server()));
  return true;
}

// Chooses between writing to the given store directly and writing to the local file with a
// forwarder to the server. The second way needs both a PostgreSQL URL and a SQLite default. The
// forwarder is only created here; nothing is sent until SendToServer is called, which must come
// after the entries are recorded.
AuditStore OpenStationAuditStore(const QString& url, const AdminContext& context) {
  if (ParseStoreUrl(url).kind != StoreUrl::Kind::PostgreSql ||
      ParseStoreUrl(context.defaultStoreUrl).kind != StoreUrl::Kind::Sqlite)
    return OpenAuditStore(url, context);
  AuditStore store = OpenAuditStore(context.defaultStoreUrl, context);
  if (store.sql) store.forwarder = std::make_unique<StoreForwarder>(context.defaultStoreUrl, url);
  return store;
}

// The owner keeps the store alive, and sql is a plain pointer to the same object, valid only as
// long as the owner is. Callers test sql alone: the cast gives null both when opening failed and
// when the store is no SQL store. In the second case the status may hold no message, so the text
// supplies one. Reading goes through OpenExistingResultStore.
AuditStore OpenAuditStore(const QString& url, const AdminContext& context, bool readOnly) {
  AuditStore opened;
  StoreStatus status;
  opened.owner = readOnly ? OpenExistingResultStore(url, &status) : OpenResultStore(url, &status);
  opened.sql = dynamic_cast<SqlResultStore*>(opened.owner.get());
  if (!opened.sql) {
    context.printError(QStringLiteral("the store %1 cannot be used: %2")
                           .arg(url, status.message.isEmpty() ? QStringLiteral("not a SQL store")
                                                              : status.message.section(u'\n', 0, 0)));
    opened.owner.reset();
  }
  return opened;
}

// The option is passed on beside the fallback, so that a store asked for can be told from the
// account's default. An option of blanks alone counts as not given, and the default takes its
// place.
StationStoreChoice StationStoreUrl(const QString& storeOption, const StationPolicy& policy,
                                   const AdminContext& context) {
  // The policy's own store wins over the account's default: a command run
  // with another account's rights still writes where the window does.
  return StationStoreUnderPolicy(policy.storeUrl, storeOption,
                                 storeOption.trimmed().isEmpty() ? context.defaultStoreUrl : storeOption.trimmed());
}

// Prints the problem itself, so a caller only has to return. The write flag lets a command that
// only reads ask for less than Commit does. A policy without a store passes, and opening the
// chosen store then decides.
bool PolicyStoreUsable(const StationPolicy& policy, bool write, const AdminContext& context) {
  if (policy.storeUrl.isEmpty()) return true;
  const QString problem = PolicyStoreAccessProblem(policy.storeUrl, write);
  if (!problem.isEmpty()) context.printError(problem);
  return problem.isEmpty();
}

// Looks at the first word only, so an option placed before "station" or "audit" keeps the command
// from being recognised. The procedure commands of the usage text are not accepted here.
bool IsAdminCommand(const QStringList& arguments) {
  return !arguments.isEmpty() && (arguments.front() == u"station" || arguments.front() == u"audit");
}

// Nothing in this text comes from the parser: a word, option or policy key added to the commands
// has to be written in here by hand.
QString AdminUsageText() {
  return QStringLiteral(
      "Administration (the station policy needs the rights to write it: sudo on Linux,\n"
      "an administrator's prompt on Windows):\n"
      "  qvt-run station user add ID --name NAME --role operator|engineer|quality|admin\n"
      "                           [--badge BADGE]      (the PIN is read from standard input)\n"
      "  qvt-run station user disable ID [--reason TEXT]\n"
      "  qvt-run station user enable ID [--reason TEXT]\n"
      "  qvt-run station user set ID [--name NAME] [--role ROLE] [--badge BADGE|\"\"]\n"
      "                          [--pin] [--reason TEXT]   (--pin: the new PIN from standard input)\n"
      "  qvt-run station user list\n"
      "  qvt-run station policy set KEY VALUE [--reason TEXT]\n"
      "        KEY: users on|off, idle_minutes N, calibration_block on|off,\n"
      "             store URL, right.ACTION ROLE,ROLE...|default,\n"
      "             label_split PN/SN (or SN;PN, ...; empty: off),\n"
      "             start_after_serial on|off, max_attempts N (0: no limit)\n"
      "  qvt-run station policy show\n"
      "  qvt-run station product add PATTERN FILE [--reason TEXT]\n"
      "  qvt-run station product remove PATTERN [--reason TEXT]\n"
      "  qvt-run station product list\n"
      "        PATTERN: a part number, * for any characters, ? for one; the first\n"
      "        matching product in the table's order gives the procedure FILE\n"
      "  qvt-run station server-roles --store postgresql://OWNER@HOST:PORT/DATABASE\n"
      "  qvt-run station server-map ROLE HOST --store postgresql://OWNER@HOST:PORT/DATABASE\n"
      "  qvt-run procedure release FILE --user ID [--pin-fd N] --version TEXT --reason TEXT\n"
      "                                [--name NAME] [--loops N] [--mode single|sequence]\n"
      "  qvt-run procedure withdraw FILE --user ID [--pin-fd N] --reason TEXT\n"
      "  qvt-run procedure status FILE\n"
      "  qvt-run audit [--store URL] --verify\n"
      "  qvt-run audit [--store URL] [--station NAME] [--since DATE] [--json]\n"
      "  Each station command writes its audit entry to the policy's store, else\n"
      "  --store URL, else the window's default store; audit reads --store URL, any\n"
      "  store, else the same.\n"
      "  At a station with named users, load and run need --user ID; the PIN is read\n"
      "  from --pin-fd N (a file descriptor the caller opened) or typed at the terminal,\n"
      "  never given on the command line. An operator may load and run only a released,\n"
      "  unchanged procedure with its released loops and mode.\n");
}

int RunAdminCommand(const QStringList& arguments, const AdminContext& context) {
  QCommandLineParser parser;
  // Makes -reason mean the same as --reason; by default Qt would read it as a row of one-letter
  // options.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  // The options are known to every command, and one that a command does not use is passed over
  // without a message, such as --reason with "user list".
  for (const char* valued : {"name", "role", "badge", "reason", "store", "since", "station"})
    parser.addOption(QCommandLineOption(QString::fromLatin1(valued), QString(), QStringLiteral("value")));
  parser.addOption(QCommandLineOption(QStringLiteral("verify")));
  parser.addOption(QCommandLineOption(QStringLiteral("json")));
  parser.addOption(QCommandLineOption(QStringLiteral("pin")));
  // QCommandLineParser takes the first entry for the program's name, so one is put in front, or
  // the first word would be lost. parse is used rather than process, which would end the program
  // itself on an error instead of returning the usage code.
  if (!parser.parse(QStringList{QStringLiteral("qvt-run")} + arguments)) return Usage(context, parser.errorText());
  const QStringList words = parser.positionalArguments();
  const QString reason = parser.value(QStringLiteral("reason"));

  if (words.value(0) == u"audit") {
    if (words.size() != 1) return Usage(context, QStringLiteral("audit takes only options"));
    return Audit(parser, context);
  }
  // Reads nothing yet. Each command calls Read when its words have been checked, so a mistyped
  // command does not depend on the policy file.
  StationCommand command(context, parser.value(QStringLiteral("store")));
  // value gives an empty text past the end of the list, so short commands are compared without a
  // range error. The exact counts below make sure that words[3] and words[4] exist; "station user
  // add" without an ID has only 3 words and ends as an unknown command.
  const QString what = words.value(1) + u' ' + words.value(2);
  if (what == u"user add" && words.size() == 4) return UserAdd(command, parser, words[3], context);
  if (what == u"user disable" && words.size() == 4) return UserDisable(command, words[3], reason, context);
  if (what == u"user enable" && words.size() == 4) return UserEnable(command, words[3], reason, context);
  if (what == u"user set" && words.size() == 4) return UserSet(command, parser, words[3], reason, context);
  if (what == u"user list" && words.size() == 3) return UserList(command, context);
  if (what == u"policy set" && words.size() == 5) return PolicySet(command, words[3], words[4], reason, context);
  if (what == u"policy show" && words.size() == 3) return PolicyShow(command, context);
  if (what == u"product add" && words.size() == 5) return ProductAdd(command, words[3], words[4], reason, context);
  if (what == u"product remove" && words.size() == 4) return ProductRemove(command, words[3], reason, context);
  if (what == u"product list" && words.size() == 3) return ProductList(command, context);
  // Compared by the second word alone, because the joined text would hold the role's name for
  // server-map and a trailing blank for server-roles.
  if ((words.value(1) == u"server-roles" && words.size() == 2) || (words.value(1) == u"server-map" && words.size() == 4))
    return ServerRoles(words, parser, context);
  return Usage(context, QStringLiteral("unknown station command"));
}

// For the account root and the claim line1 this gives "system:root (sudo from line1)", and without
// a claim "system:root". simplified turns line breaks and tabs into single blanks, so the claim
// cannot break up a line of the tab-separated listing.
QString StationActor(const QString& account, const QString& sudoUser) {
  QString actor = QStringLiteral("system:") + account;
  // sudo names the account that asked, but only in the environment, which
  // anyone can set: it is kept as what it is, a claim beside the real account.
  if (const QString claimed = sudoUser.simplified(); !claimed.isEmpty())
    actor += QStringLiteral(" (sudo from %1)").arg(claimed);
  return actor;
}

// Ties the commands to the real system. They reach the policy path, clock, PIN input and output
// only through these members, so a context filled differently runs the same commands elsewhere.
AdminContext InstalledAdminContext() {
  AdminContext context;
  context.policyPath = SystemPolicyPath();
#ifdef Q_OS_WIN
  const QString results = QStringLiteral("C:/QVT-4000/TestMeasureResult");
#else
  const QString results = QDir::home().filePath(QStringLiteral("QVT-4000/TestMeasureResult"));
#endif
  // Where this account's runs go when the policy names no store: the
  // environment's, else the station setting's, else the default file.
  const QSettings settings(QStringLiteral("QVT-4000"), QStringLiteral("QVT-4000"));
  context.defaultStoreUrl = ChooseStationStore({}, qEnvironmentVariable(kStoreEnvironment),
                                               settings.value(kStoreSettingKey).toString(), results, true);
  // Entries are recorded under the host name, so after the machine is renamed its new entries
  // belong to another station in the trail.
  context.station = QSysInfo::machineHostName();
  context.actor = StationActor(ProcessAccountName(), qEnvironmentVariable("SUDO_USER"));
  context.clock = [] { return QDateTime::currentDateTimeUtc(); };
  context.readPin = [](int fd, const QString& prompt) { return ReadSecretLine(fd, prompt); };
  // The line break is added here, so callers pass their text without one. The text is converted to
  // the encoding of the user's locale, in which a character may have no counterpart.
  context.print = [](const QString& line) {
    std::fputs((line + u'\n').toLocal8Bit().constData(), stdout);
  };
  context.printError = [](const QString& line) { PrintProgramMessage(line); };
  return context;
}

}  // namespace qvt::cli
