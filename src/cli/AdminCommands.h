#pragma once
// qvt-run's administrator commands: "station ..." changes the station
// policy and its users, "audit ..." reads and checks the audit trail. Each
// change the station commands make is written to the audit trail of the
// station's store; a change whose entry cannot be written is not made.

#include "access/AuditTrail.h"
#include "access/StationPolicy.h"
#include "store/StoreForwarder.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace qvt::cli {

struct AdminContext {
  QString policyPath;       // SystemPolicyPath() in the installed program
  QString defaultStoreUrl;  // when neither --store nor the policy names one
  QString station;          // this station's name in the audit trail
  QString actor;            // the system account that runs the command
  std::function<QDateTime()> clock;
  // A line from the file descriptor (0: standard input), the echo off at a terminal.
  std::function<std::optional<QString>(int fd, const QString& prompt)> readPin;
  std::function<void(const QString&)> print;       // a line of the answer (stdout)
  std::function<void(const QString&)> printError;  // a line of qvt-run's own (stderr)
};

// How long a station command waits for the server to take its entries.
inline constexpr int kAuditSendMs = 10000;

// A store the audit trail can be written to, with its owner.
struct AuditStore {
  AuditStore() = default;
  AuditStore(AuditStore&&) = default;
  AuditStore& operator=(AuditStore&&) = default;
  ~AuditStore();
  std::unique_ptr<ResultStore> owner;
  SqlResultStore* sql = nullptr;
  // With a server: the station's own file is `sql`, and this sends its
  // entries on.
  std::unique_ptr<StoreForwarder> forwarder;
  // Sends what waits to the server for at most `ms`; what is left goes with
  // the station's next forwarding, which `printError` is told.
  // False when entries are held because the station's chain conflicts
  // with the server's (said on printError); entries that merely wait are not.
  bool SendToServer(int ms, const std::function<void(const QString&)>& printError);
};
// Null `sql`, the reason printed, when the store cannot be used.
// `readOnly`: a store that does not exist is refused, not created.
AuditStore OpenAuditStore(const QString& url, const AdminContext& context, bool readOnly = false);
// Where a station's own audit entries are written: a server's address
// gives the station's own file (the default store) and a forwarder to the
// server, so that the station's chain on the server is the one of its file
// and never a second one.
AuditStore OpenStationAuditStore(const QString& url, const AdminContext& context);
// The station's one store, for its runs, log-ins and audit entries: the
// policy's store where it names one (a --store naming another is refused,
// `conflict` says why), else --store URL, else the default. No option of
// the user's own starts the count of wrong PINs anew.
StationStoreChoice StationStoreUrl(const QString& storeOption, const StationPolicy& policy,
                                   const AdminContext& context);

// False, with what an administrator must do printed, when this account
// cannot read (or, with `write`, write) the store the policy names.
bool PolicyStoreUsable(const StationPolicy& policy, bool write, const AdminContext& context);

// Whether the command line (without the program name) is one of these.
bool IsAdminCommand(const QStringList& arguments);
int RunAdminCommand(const QStringList& arguments, const AdminContext& context);
QString AdminUsageText();

// The audit trail's name for the system account that runs a station
// command: "system:ACCOUNT", and "(sudo from USER)" when sudo says who asked.
QString StationActor(const QString& account, const QString& sudoUser);

// The context of the installed program: the system's policy file, the
// standard input and output, the account from the real user id.
AdminContext InstalledAdminContext();

}  // namespace qvt::cli
