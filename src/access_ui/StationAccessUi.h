#pragma once
// Named users in the window: the log-in at start and after the idle time
// (never in the middle of a test), badge or id and PIN at the prompt, "Log
// Out", the user in the status bar, the Operator entry that shows the
// logged-in user and cannot be typed over, the role checks of the guarded
// actions, and the release check of "Loading" for operators (the loops and
// mode then come from the release and cannot be changed). With no users set
// up it does nothing at all.

#include "access/LogIn.h"
#include "access/ProcedureRelease.h"
#include "access/StationPolicyFile.h"
#include "common/Dialogs.h"
#include "designer/StepTable.h"
#include "store/SqlResultStore.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QMenuBar;
class QRadioButton;
class QWidget;

namespace qvt {

namespace accesstext {
inline const QString kCaption = QStringLiteral("Log In");
inline const QString kWho = QStringLiteral("User id or badge:");
inline const QString kPin = QStringLiteral("PIN:");
inline const QString kWrong = QStringLiteral("Unknown user or wrong PIN.");
inline const QString kLockedOut = QStringLiteral("Too many wrong PINs. Try again in %1 seconds.");
inline const QString kNotAllowed = QStringLiteral("%1 (%2) may not do this.");
inline const QString kNobody = QStringLiteral("Not logged in");
inline const QString kUserStatus = QStringLiteral("User: %1 (%2)");
inline const QString kAuditUnwritten = QStringLiteral("The audit trail could not be written: %1");
inline const QString kReleaseCaption = QStringLiteral("Release Procedure");
inline const QString kWithdrawCaption = QStringLiteral("Withdraw Release");
inline const QString kNotSaved = QStringLiteral(
    "The procedure shown is not saved. Save it, then release the saved file.");
inline const QString kChangedSinceSave = QStringLiteral(
    "The procedure shown differs from its file %1 (changed since it was saved, or the file was changed). "
    "Save it, then release the saved file.");
inline const QString kVersionPrompt = QStringLiteral("Version of the release (e.g. B):");
inline const QString kReleaseReasonPrompt = QStringLiteral("Reason for the release (e.g. the change note):");
inline const QString kWithdrawReasonPrompt = QStringLiteral("Reason for withdrawing the release:");
inline const QString kReasonNeeded = QStringLiteral("Nothing was changed: a reason is needed.");
inline const QString kVersionNeeded = QStringLiteral("Nothing was changed: a version text is needed.");
inline const QString kReleased = QStringLiteral("Released: %1");
inline const QString kWithdrawn = QStringLiteral("The release of %1 was withdrawn.");
inline const QString kReleaseNoLongerInForce = QStringLiteral(
    "The release %1 loaded is no longer in force (withdrawn since it was loaded): the test was not started.");
inline const QString kReleaseUnchecked = QStringLiteral(
    "The release loaded cannot be checked now (%1): the test was not started.");
inline const QString kPolicyGone = QStringLiteral(
    "The station policy %1 is no longer there: the station stays locked until an administrator restores it.");
inline const QString kLoadFirst = QStringLiteral(
    "Load the released procedure first: the instrument may hold steps that were not loaded and checked "
    "by \"Loading\" since it was connected.");
}  // namespace accesstext

struct AccessWiring {
  QWidget* window = nullptr;
  Dialogs* dialogs = nullptr;
  QString policyPath;    // SystemPolicyPath() in the installed program
  QString station;
  // The station's store (the policy's where it names one), for the audit trail.
  std::function<SqlResultStore*()> store;
  std::function<QDateTime()> clock;        // empty: the system clock
  std::function<bool()> testRunning;
  std::function<QString()> procedurePath;  // the file the grid came from
  const StepTable* steps = nullptr;
  QLineEdit* operatorEdit = nullptr;
  QLineEdit* loopEdit = nullptr;
  QRadioButton* singleRadio = nullptr;
  QRadioButton* sequenceRadio = nullptr;
  QLabel* statusLabel = nullptr;  // in the status bar
};

class StationAccessUi final : public QObject {
  Q_OBJECT
 public:
  explicit StationAccessUi(AccessWiring wiring, QObject* parent = nullptr);
  ~StationAccessUi() override;

  // Named users are in force at this station.
  bool Active() const { return policy_.LockOn(); }
  const StationPolicy& Policy() const { return policy_; }
  const std::optional<StationUser>& User() const { return user_; }

  // Asks until someone logs in or the prompt is cancelled; the policy is
  // read anew first, so a user disabled or changed since counts now. True
  // when someone is logged in, or named users are no longer in force.
  bool LogIn();
  // What was opened under the user's rights (dialogs, the audit trail) is
  // closed unsaved: the next user's rights are not theirs.
  void LogOut(const QString& reason = {});
  // Every start of a test: a logged-in user who may run one, and for who may
  // load only released procedures the release this connection loaded, still
  // in force now. A release withdrawn since the load is forgotten, so no run
  // goes on record under it.
  bool AllowStart();
  // True when the action may go ahead; asks for a log-in when nobody is.
  bool Allow(GuardedAction action);
  // "Loading": for a user who may load only released procedures, the grid
  // must hold a released, unchanged procedure; its loops and mode are set.
  bool AllowLoad();
  // The release `procedure` runs under: the one in force when it was
  // loaded, while the grid, the file, the loops and the mode are still
  // exactly the released ones; else empty.
  ReleaseInfo ReleaseOfRun(const ProcedureInfo& procedure) const;
  // The instrument was connected anew or written past "Loading" (Common
  // Utility): what it holds is no longer the release loaded. A user who may
  // load only released procedures then cannot start until it is loaded again.
  void InstrumentWrittenElsewhere();
  // The designer started editing: what the file holds now is what a save
  // is compared with.
  void ProcedureEditStarted();
  // A save wrote `path`: each changed field goes into the audit trail.
  void ProcedureSaved(const QString& path);
  // A setting of the window changed (`event` from AuditEvents.h).
  void SettingChanged(const QString& event, const QString& key, const QString& oldValue, const QString& newValue);
  // The station's store was damaged and moved aside; `fresh` is the one made
  // anew. False while the entry could not be written.
  bool StoreRenamed(SqlResultStore& fresh, const QString& from, const QString& to);
  // Counters were reset: the trail keeps what they stood at.
  void CountersReset(const QString& counts);
  // Checks the idle time now (the timer calls it too).
  void CheckIdle();

  // "Release Procedure...": an engineer releases the saved procedure shown,
  // with the run settings shown; a reason and a version text are asked.
  // "Withdraw Release...": quality withdraws the release of the file shown,
  // a reason asked. The rules are qvt-run's (ProcedureRelease.h). True when
  // the entry was written.
  bool ReleaseShownProcedure();
  bool WithdrawShownRelease();

  // The "User" menu: "Log In", "Log Out", "Release Procedure", "Withdraw
  // Release", "Audit Trail".
  void AddMenu(QMenuBar* bar);
  void OpenAuditTrail();

  QAction* logInAction = nullptr;
  QAction* logOutAction = nullptr;
  QAction* auditTrailAction = nullptr;
  QAction* releaseAction = nullptr;
  QAction* withdrawAction = nullptr;

 signals:
  void UserChanged();
  // The user logged out (or was logged out when idle).
  void LoggedOut();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Record(const QString& userId, const QString& event, const QString& object = {},
              const QString& oldValue = {}, const QString& newValue = {}, const QString& reason = {});
  void ShowUser();
  void ReadPolicy();
  void CloseOpenedUnderUser();
  bool RunSettingsLocked() const;
  QDateTime Now() const;

  AccessWiring wiring_;
  PolicyFileRead read_;
  StationPolicy policy_;
  SqlResultStore* TrailStore() const;
  std::unique_ptr<LogInCheck> check_;
  std::optional<StationUser> user_;
  QDateTime lastActivity_;
  QTimer idleTimer_;
  std::optional<ProcedureRelease> loadedRelease_;  // in force at the last load
  std::optional<StepTable> savedBefore_;  // the file as it was when editing started
  QString savedBeforePath_;
  bool asking_ = false;
  bool watching_ = false;  // named users were in force at start: input is watched
};

}  // namespace qvt
