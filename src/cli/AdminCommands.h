#pragma once
// qvt-run's administrator commands: "station ..." changes the station
// policy and its users, "audit ..." reads and checks the audit trail. Each
// change the station commands make is written to the audit trail of the
// station's store; a change whose entry cannot be written is not made.

#include "access/AuditTrail.h"
#include "access/StationPolicy.h"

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
  QString attemptsPath;     // the wrong PIN tries, shared with the window
  std::function<QDateTime()> clock;
  // A line from the file descriptor (0: standard input), the echo off at a terminal.
  std::function<std::optional<QString>(int fd, const QString& prompt)> readPin;
  std::function<void(const QString&)> print;       // a line of the answer (stdout)
  std::function<void(const QString&)> printError;  // a line of qvt-run's own (stderr)
};

// A store the audit trail can be written to, with its owner.
struct AuditStore {
  std::unique_ptr<ResultStore> owner;
  SqlResultStore* sql = nullptr;
};
// Null `sql`, the reason printed, when the store cannot be used.
AuditStore OpenAuditStore(const QString& url, const AdminContext& context);
// --store URL, else the policy's store, else the default.
QString AuditStoreUrl(const QString& storeOption, const StationPolicy& policy, const AdminContext& context);

// Whether the command line (without the program name) is one of these.
bool IsAdminCommand(const QStringList& arguments);
int RunAdminCommand(const QStringList& arguments, const AdminContext& context);
QString AdminUsageText();

// The context of the installed program: the system's policy file, the
// standard input and output, the account from the system.
AdminContext InstalledAdminContext();

}  // namespace qvt::cli
