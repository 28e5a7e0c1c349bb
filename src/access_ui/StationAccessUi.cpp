/*
 * Puts the station policy in force in the main window: who is logged in, what that user may do,
 * and what goes on the audit trail. The policy is read at construction and again at each log-in;
 * if it calls for no users at construction, no event filter or timer is set up and the checks let
 * everything pass. Actions ask Allow, AllowLoad or AllowStart first, and these open the log-in
 * when nobody is there. AllowLoad remembers the release it loaded, and AllowStart and ReleaseOfRun
 * depend on it. Idle time, a log-out or a change of user all end in ShowUser, which brings the
 * widgets in line.
 */
#include "access_ui/StationAccessUi.h"

#include "access/AuditEvents.h"
#include "access/AuditTrail.h"
#include "access/ProcedureChanges.h"
#include "access_ui/AuditTrailWindow.h"
#include "designer/ProcedureFile.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>

namespace qvt {

namespace {
// The idle time is tested only this often, so a log-out comes up to 15 s late: a limit of 15
// minutes takes effect between 900 and about 915 s.
constexpr int kIdleCheckMs = 15 * 1000;
const QString kWindowObject = QStringLiteral("qvt-4000");

// The events that count as activity. Mouse movement is not among them, so a nudged mouse does not
// put off the idle log-out.
bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
      return true;
    default:
      return false;
  }
}

// The name and the reason are not compared. The releaser and the time are, so the same file
// withdrawn and released again counts as another release.
bool SameRelease(const ProcedureRelease& a, const ProcedureRelease& b) {
  return a.fileSha256 == b.fileSha256 && a.stepsSha256 == b.stepsSha256 && a.versionText == b.versionText &&
         a.loops == b.loops && a.singleMode == b.singleMode && a.releasedBy == b.releasedBy &&
         a.releasedUtc == b.releasedUtc;
}

// The input a widget takes from the user, not its painting or focus.
bool IsUserChange(QEvent::Type type) {
  // Releases belong here as well as presses, since a button acts when the key or mouse button is
  // let go. Paint and focus events pass, so a blocked field still draws normally.
  return IsInput(type) || type == QEvent::KeyRelease || type == QEvent::MouseButtonRelease ||
         type == QEvent::InputMethod || type == QEvent::Drop;
}
}  // namespace

StationAccessUi::StationAccessUi(AccessWiring wiring, QObject* parent)
    : QObject(parent), wiring_(std::move(wiring)) {
  // Set before anything else, since Now() calls the clock without testing it.
  if (!wiring_.clock) wiring_.clock = [] { return QDateTime::currentDateTimeUtc(); };
  // Runs while watching_ is still false, so an absent file at this point means a station without
  // named users and not a policy that has vanished.
  ReadPolicy();
  if (read_.state == PolicyFileState::Unreadable || read_.state == PolicyFileState::Malformed)
    wiring_.dialogs->ShowWarning(read_.message, accesstext::kCaption);
  // Leaving here keeps watching_ false and check_ null. LogIn tests watching_ before it uses
  // check_, and so does not read the policy again in this window either.
  if (!Active()) return;
  watching_ = true;
  check_ = std::make_unique<LogInCheck>(policy_, TrailLogInHistory([this] { return TrailStore(); }, wiring_.station),
                                        wiring_.clock);
  // Must be set before the timer starts, as CheckIdle measures from it.
  lastActivity_ = Now();
  // Installed on the application, the filter sees the events of every widget, dialogs included, so
  // typing in any of them counts as activity.
  qApp->installEventFilter(this);
  idleTimer_.setInterval(kIdleCheckMs);
  connect(&idleTimer_, &QTimer::timeout, this, &StationAccessUi::CheckIdle);
  idleTimer_.start();
  ShowUser();
}

StationAccessUi::~StationAccessUi() {
  if (watching_) qApp->removeEventFilter(this);
}

// Three ways out: a policy that was read is used as it is; an absent file gives the default policy
// if the window started without one; anything else gives the locked policy below.
void StationAccessUi::ReadPolicy() {
  read_ = ReadPolicyFile(wiring_.policyPath);
  policy_ = read_.policy;
  // A file that was there when the window started and is gone now is not
  // taken as "no named users": that would open the station to anyone.
  if (watching_ && read_.state == PolicyFileState::Missing)
    read_.message = accesstext::kPolicyGone.arg(QDir::toNativeSeparators(wiring_.policyPath));
  else if (read_.state != PolicyFileState::Unreadable && read_.state != PolicyFileState::Malformed)
    return;
  // A policy that cannot be read never opens the station: locked, with
  // nobody who can log in, until an administrator mends the file.
  policy_ = StationPolicy{};
  // Users on with an empty list of users: the checks ask for a log-in, and LogIn finds nobody
  // enabled and shows read_.message.
  policy_.usersOn = true;
}

QDateTime StationAccessUi::Now() const { return wiring_.clock(); }

SqlResultStore* StationAccessUi::TrailStore() const {
  // The station's one store: the policy's where it names one, as for runs.
  return wiring_.store ? wiring_.store() : nullptr;
}

// Writes one entry to the trail. A failure is shown but not returned, so what the caller has done
// stands. Only the first line of the store's message is shown.
void StationAccessUi::Record(const QString& userId, const QString& event, const QString& object,
                             const QString& oldValue, const QString& newValue, const QString& reason) {
  SqlResultStore* store = TrailStore();
  if (!store) {
    wiring_.dialogs->ShowWarning(accesstext::kAuditUnwritten.arg(QStringLiteral("no result store")),
                                 accesstext::kCaption);
    return;
  }
  AuditTrail trail(*store, wiring_.station, wiring_.clock);
  const StoreStatus status = trail.Record(userId, event, object, oldValue, newValue, reason);
  if (!status.ok)
    wiring_.dialogs->ShowWarning(accesstext::kAuditUnwritten.arg(status.message.section(u'\n', 0, 0)),
                                 accesstext::kCaption);
}

// True does not always mean that somebody is logged in: when the policy read here has named users
// off, it returns true with user_ empty. Callers therefore test user_ again before they use it.
bool StationAccessUi::LogIn() {
  // The prompts run their own event loop, so a timer tick or another action can arrive here while
  // one is open. asking_ keeps a second prompt from opening over the first.
  if (!watching_ || asking_) return user_.has_value();
  // A user disabled, a PIN or role changed, named users turned off: each
  // counts from the next log-in, not from the next start of the program.
  ReadPolicy();
  if (!Active()) {
    user_.reset();
    ShowUser();
    return true;
  }
  if (!policy_.HasEnabledUser()) {
    // Nobody to ask for: the station stays locked, and says who mends it.
    wiring_.dialogs->ShowWarning(read_.state == PolicyFileState::Read ? kNoUserSetUp : read_.message,
                                 accesstext::kCaption);
    return false;
  }
  asking_ = true;
  bool loggedIn = false;
  // Cancelling either prompt ends the loop with nobody logged in. A blank id, a lockout or a wrong
  // PIN goes round again.
  while (!loggedIn) {
    const std::optional<QString> who = wiring_.dialogs->AskText(accesstext::kCaption, accesstext::kWho, QString());
    if (!who) break;
    const QString id = who->trimmed();
    if (id.isEmpty()) continue;
    const StationUser* named = policy_.FindUser(id);
    if (!named) named = policy_.FindByBadge(id);
    // Tested before the PIN is asked for, so a locked-out user need not type it. The lockout is
    // looked up by the user's id, so it is the same whether the id 1042 or its badge 004711 was
    // entered.
    if (const int left = named ? check_->LockoutSecondsLeft(named->id) : 0; left > 0) {
      wiring_.dialogs->ShowWarning(accesstext::kLockedOut.arg(left), accesstext::kCaption);
      continue;
    }
    // The same prompt for every id: it does not tell which ids exist.
    const std::optional<QString> pin = wiring_.dialogs->AskSecret(accesstext::kCaption, accesstext::kPin);
    if (!pin) break;
    // Passes on the id as typed, not the user found above, so an unknown id takes the same path as
    // a known one.
    const TrailedLogIn tried = TryLogInInTrail(*check_, TrailStore(), wiring_.station, kWindowObject, id, *pin,
                                               wiring_.clock);
    const LogInResult& result = tried.result;
    if (!tried.written.ok)
      wiring_.dialogs->ShowWarning(accesstext::kAuditUnwritten.arg(tried.written.message.section(u'\n', 0, 0)),
                                   accesstext::kCaption);
    // Without a completed check the outcome says nothing about the PIN, so nobody is logged in and
    // the question is asked again.
    if (!tried.checked) continue;
    switch (result.outcome) {
      case LogInOutcome::LoggedIn:
        user_ = result.user;
        loggedIn = true;
        break;
      case LogInOutcome::Wrong:
        wiring_.dialogs->ShowWarning(accesstext::kWrong, accesstext::kCaption);
        break;
      case LogInOutcome::LockedOut:
        wiring_.dialogs->ShowWarning(accesstext::kLockedOut.arg(result.secondsLeft), accesstext::kCaption);
        break;
    }
  }
  // Reached on success and on cancel alike; left set, it would block each later log-in and the
  // idle check. The idle time starts afresh from here.
  asking_ = false;
  lastActivity_ = Now();
  ShowUser();
  return loggedIn;
}

// The entry is written first, while user_ still gives the id. Dialogs are closed after the user is
// cleared, and LoggedOut is sent last, when the widgets already show the new state.
void StationAccessUi::LogOut(const QString& reason) {
  if (!user_) return;
  Record(user_->id, audit::kLogOut, kWindowObject, {}, {}, reason);
  user_.reset();
  CloseOpenedUnderUser();
  ShowUser();
  emit LoggedOut();
}

void StationAccessUi::CloseOpenedUnderUser() {
  // Each dialog was opened under the rights of the user gone: rejected, it
  // saves nothing, and its caller's exec() sees it so once it unwinds.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top == wiring_.window || !top->isVisible()) continue;
    // Top-level widgets that are not dialogs stay open. The audit trail window is a QDialog, so it
    // closes too, though no exec() waits for it.
    if (auto* dialog = qobject_cast<QDialog*>(top)) dialog->reject();
  }
}

// Checks the right to run first, then whether the release loaded is still in force. The store is
// asked again at each start, because a release can be withdrawn after the load.
bool StationAccessUi::AllowStart() {
  if (!Active()) return true;
  if (!Allow(GuardedAction::Run)) return false;
  if (!user_) return true;  // named users were turned off at that log-in
  // Who may not design runs only the release this connection loaded.
  const bool releasedOnly = !policy_.MayDo(user_->role, GuardedAction::LoadUnreleased);
  if (releasedOnly && !loadedRelease_) {
    wiring_.dialogs->ShowWarning(accesstext::kLoadFirst, accesstext::kCaption);
    return false;
  }
  // Only a user who may load unreleased procedures gets here without a release; there is nothing
  // to compare, and the run goes on record without one.
  if (!loadedRelease_) return true;
  SqlResultStore* store = TrailStore();
  StoreStatus status;
  ReleaseLookup lookup;
  if (store) lookup = LookUpRelease(*store, wiring_.station, loadedRelease_->fileSha256, &status);
  else status = {false, QStringLiteral("no result store")};
  if (status.ok && lookup.trailFault.isEmpty() && lookup.release && SameRelease(*lookup.release, *loadedRelease_))
    return true;
  // Copied because the message below still needs it after the reset. For a user bound to releases,
  // a store that does not answer leaves loadedRelease_ set, so the next start can try again
  // without a new load.
  const ProcedureRelease loaded = *loadedRelease_;
  // Withdrawn, or not known to be in force: no run goes on record under it.
  if (status.ok || !releasedOnly) loadedRelease_.reset();
  // A user who may load unreleased procedures still starts, but the run no longer counts under the
  // release.
  if (!releasedOnly) return true;
  // The order matters: if the lookup failed, its result says nothing, and if the trail has a
  // fault, an absent release proves nothing. Only after both is the release called no longer in
  // force.
  const QString why = !status.ok ? accesstext::kReleaseUnchecked.arg(status.message.section(u'\n', 0, 0))
                      : !lookup.trailFault.isEmpty() ? accesstext::kReleaseUnchecked.arg(lookup.trailFault)
                                                     : accesstext::kReleaseNoLongerInForce.arg(ReleaseSummary(loaded));
  wiring_.dialogs->ShowWarning(why, accesstext::kCaption);
  return false;
}

// Opens the log-in on demand, then tests the role. A user whose role lacks the right gets a
// warning and stays logged in.
bool StationAccessUi::Allow(GuardedAction action) {
  if (!Active()) return true;
  if (!user_ && !LogIn()) return false;
  if (!user_) return true;  // named users were turned off at that log-in
  if (policy_.MayDo(user_->role, action)) return true;
  wiring_.dialogs->ShowWarning(accesstext::kNotAllowed.arg(user_->name, RoleWord(user_->role)),
                               accesstext::kCaption);
  return false;
}

// Decides whether the procedure shown may be loaded, and under which release. Forgetting the
// former release comes first, so after a refused load a user bound to releases must load again
// before starting.
bool StationAccessUi::AllowLoad() {
  loadedRelease_.reset();
  if (!Active()) return true;
  if (!user_ && !LogIn()) return false;
  if (!user_) return true;
  const bool unreleasedAllowed = policy_.MayDo(user_->role, GuardedAction::LoadUnreleased);
  // Whoever may load unreleased procedures does not need the right to load released ones as well.
  if (!unreleasedAllowed && !Allow(GuardedAction::LoadReleased)) return false;
  LoadCandidate candidate;
  const QString path = wiring_.procedurePath ? wiring_.procedurePath() : QString();
  QFile file(path);
  // An empty path, a folder or a file that does not open leaves the file hash empty, and no
  // release is looked up. The read is capped, so a huge file is not drawn into memory whole.
  if (!path.isEmpty() && QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly))
    candidate.fileSha256 = Sha256Hex(file.read(kMaxProcedureFileBytes + 1));
  // The hash of the steps in the grid, next to that of the file: edits not yet saved show up as a
  // difference between this and the release.
  candidate.stepsSha256 = Sha256Hex(FormatStepLines(*wiring_.steps));
  ReleaseLookup lookup;
  if (!candidate.fileSha256.isEmpty()) {
    SqlResultStore* store = TrailStore();
    StoreStatus status;
    if (store) lookup = LookUpRelease(*store, wiring_.station, candidate.fileSha256, &status);
  }
  // Whoever may load any procedure goes on record under a release only
  // when one is in force; nothing is refused or set for them.
  if (unreleasedAllowed) {
    // May be empty, which AllowStart takes as a run without a release.
    loadedRelease_ = lookup.release;
    return true;
  }
  const std::optional<ProcedureRelease>& release = lookup.release;
  if (release) {
    // The release holds the run settings: they are taken from it, not checked.
    candidate.loops = release->loops;
    candidate.singleMode = release->singleMode;
  }
  // The lines below use release->loops without a test, so this must refuse whenever there is no
  // release.
  if (const QString refusal = ReleasedLoadRefusal(lookup, candidate); !refusal.isEmpty()) {
    wiring_.dialogs->ShowWarning(refusal, accesstext::kCaption);
    return false;
  }
  // Set by code, these changes send no input events, so the event filter that blocks the user here
  // does not stop them.
  if (wiring_.loopEdit) wiring_.loopEdit->setText(QString::number(release->loops));
  if (wiring_.singleRadio && wiring_.sequenceRadio)
    (release->singleMode ? wiring_.singleRadio : wiring_.sequenceRadio)->setChecked(true);
  // Remembered only after every check has passed; AllowStart and ReleaseOfRun work from this copy.
  loadedRelease_ = release;
  return true;
}

// Compares the release with what is about to run, run settings included, so a loop count altered
// since the load counts. Without the widgets, one loop in sequence mode is assumed. A loop text
// that is no number becomes 0.
ReleaseInfo StationAccessUi::ReleaseOfRun(const ProcedureInfo& procedure) const {
  if (!Active() || !loadedRelease_) return {};
  LoadCandidate running{procedure.fileSha256Hex, procedure.sha256Hex, 1, false};
  if (wiring_.loopEdit) running.loops = wiring_.loopEdit->text().trimmed().toInt();
  if (wiring_.singleRadio) running.singleMode = wiring_.singleRadio->isChecked();
  // Qualified because the member function hides the free function of the same name.
  return qvt::ReleaseOfRun(loadedRelease_, running);
}

// The instrument no longer holds what was loaded under the release. A user bound to releases is
// then told by AllowStart to load first.
void StationAccessUi::InstrumentWrittenElsewhere() { loadedRelease_.reset(); }

// Takes the saved file, not the grid, as the state to compare with later. If it cannot be read,
// savedBefore_ stays empty and ProcedureSaved records the file as new.
void StationAccessUi::ProcedureEditStarted() {
  savedBefore_.reset();
  savedBeforePath_ = wiring_.procedurePath ? wiring_.procedurePath() : QString();
  if (!Active() || savedBeforePath_.isEmpty()) return;
  const ProcedureReadResult read = ReadProcedureFile(savedBeforePath_);
  if (read.status == ProcedureReadResult::Status::Read) savedBefore_ = read.table;
}

void StationAccessUi::ProcedureSaved(const QString& path) {
  if (!Active()) return;
  // Can be empty: the save is recorded even when nobody is logged in.
  const QString who = user_ ? user_->id : QString();
  QFile file(path);
  const QString sha = file.open(QIODevice::ReadOnly) ? QString::fromLatin1(Sha256Hex(file.readAll())) : QString();
  // Paths are compared as text, so the same file spelt another way is recorded as new.
  if (!savedBefore_ || savedBeforePath_ != path) {
    // A new file (or one saved under a new name): its whole content is new.
    Record(who, audit::kProcedureSaved, path, {}, QStringLiteral("%1 steps, sha256 %2").arg(wiring_.steps->StepCount()).arg(sha));
  } else {
    // One entry per changed field: a save that alters two fields of step 3 leaves two entries,
    // each with its old and new value.
    for (const FieldChange& change : ProcedureFieldChanges(*savedBefore_, *wiring_.steps))
      Record(who, audit::kProcedureSaved, QStringLiteral("%1 step %2 %3").arg(path).arg(change.step).arg(change.column),
             change.oldValue, change.newValue);
  }
  // Moves the baseline on, so a second save in the same edit records only what changed after the
  // first.
  savedBefore_ = *wiring_.steps;
  savedBeforePath_ = path;
}

void StationAccessUi::SettingChanged(const QString& event, const QString& key, const QString& oldValue,
                                     const QString& newValue) {
  if (Active()) Record(user_ ? user_->id : QString(), event, key, oldValue, newValue);
}

// Writes to the store handed in, not to the one TrailStore gives. No warning is shown on failure;
// the caller learns of it from the result.
bool StationAccessUi::StoreRenamed(SqlResultStore& fresh, const QString& from, const QString& to) {
  if (!Active()) return true;
  return RecordStoreRenamed(fresh, wiring_.station, user_ ? user_->id : QString(), from, to, wiring_.clock).ok;
}

void StationAccessUi::CountersReset(const QString& counts) {
  if (!Active()) return;
  Record(user_ ? user_->id : QString(), audit::kCountersReset, QStringLiteral("shift counters"), counts,
         QStringLiteral("0"));
}

void StationAccessUi::CheckIdle() {
  // An idle time of 0 turns the check off. With a prompt open or nobody logged in there is nothing
  // to end.
  if (!Active() || !user_ || asking_ || policy_.idleMinutes <= 0) return;
  if (wiring_.testRunning && wiring_.testRunning()) {
    // A running test is never interrupted; its end counts as activity.
    lastActivity_ = Now();
    return;
  }
  // With 15 minutes the limit is 900 s: at 899 s the user stays, at 900 s the log-out follows.
  if (lastActivity_.secsTo(Now()) < qint64(policy_.idleMinutes) * 60) return;
  // The log-out has to come first: it records the reason, closes the dialogs and clears the user,
  // so cancelling the prompt after it leaves nobody logged in.
  LogOut(QStringLiteral("idle %1 min").arg(policy_.idleMinutes));
  LogIn();
}

// Locked also while nobody is logged in; only a user whose role may design unlocks the settings.
bool StationAccessUi::RunSettingsLocked() const {
  return Active() && !(user_ && policy_.MayDo(user_->role, GuardedAction::Design));
}

bool StationAccessUi::eventFilter(QObject* watched, QEvent* event) {
  // Noted before anything is blocked, so a key pressed in a locked field still counts as activity.
  if (IsInput(event->type())) lastActivity_ = Now();
  // The Operator entry names the logged-in user; loops and mode belong to
  // the release while an operator (or nobody) is logged in.
  const bool operatorEntry = watched == wiring_.operatorEdit;
  const bool runSetting =
      watched == wiring_.loopEdit || watched == wiring_.singleRadio || watched == wiring_.sequenceRadio;
  if (((operatorEntry && Active()) || (runSetting && RunSettingsLocked())) && IsUserChange(event->type()))
    return true;
  return QObject::eventFilter(watched, event);
}

// Brings the operator entry, the status label and the log-out action in line with user_ and the
// policy. Each may be null and is tested: the constructor calls this before AddMenu has made the
// action.
void StationAccessUi::ShowUser() {
  if (!Active()) {
    // Named users were turned off while the window ran: the entry is the
    // operator's to type again.
    if (wiring_.operatorEdit) wiring_.operatorEdit->setReadOnly(false);
    if (wiring_.statusLabel) wiring_.statusLabel->hide();
    if (logOutAction) logOutAction->setEnabled(false);
    emit UserChanged();
    return;
  }
  if (wiring_.operatorEdit) {
    // With nobody logged in the entry is emptied, so the former user's name does not stay on show.
    wiring_.operatorEdit->setText(user_ ? RecordedOperatorName(*user_) : QString());
    wiring_.operatorEdit->setReadOnly(true);
  }
  if (wiring_.statusLabel) {
    wiring_.statusLabel->setText(user_ ? accesstext::kUserStatus.arg(user_->name, RoleWord(user_->role))
                                       : accesstext::kNobody);
    wiring_.statusLabel->show();
  }
  if (logOutAction) logOutAction->setEnabled(user_.has_value());
  emit UserChanged();
}

void StationAccessUi::AddMenu(QMenuBar* bar) {
  QMenu* menu = bar->addMenu(QStringLiteral("User"));
  menu->setObjectName(QStringLiteral("UserMenu"));
  logInAction = menu->addAction(QStringLiteral("Log In..."), this, [this] {
    // Logging out first means that a cancelled prompt leaves the station with nobody, not with the
    // former user.
    if (user_) LogOut(QStringLiteral("another user"));
    LogIn();
  });
  logOutAction = menu->addAction(QStringLiteral("Log Out"), this, [this] { LogOut(); });
  menu->addSeparator();
  releaseAction = menu->addAction(QStringLiteral("Release Procedure..."), this, [this] { ReleaseShownProcedure(); });
  withdrawAction = menu->addAction(QStringLiteral("Withdraw Release..."), this, [this] { WithdrawShownRelease(); });
  menu->addSeparator();
  auditTrailAction = menu->addAction(QStringLiteral("Audit Trail..."), this, &StationAccessUi::OpenAuditTrail);
  // ShowUser may have run before these actions existed, so their first state is set here.
  logInAction->setEnabled(Active());
  logOutAction->setEnabled(user_.has_value());
}

// Runs all checks that need no answer before it asks for the version and the reason. The release
// is written to the trail but not loaded: loadedRelease_ stays as it was, and an operator still
// has to load the procedure.
bool StationAccessUi::ReleaseShownProcedure() {
  // user_ is tested again because Allow also returns true when named users were turned off at its
  // log-in, and a release needs somebody's id.
  if (!Active() || !Allow(GuardedAction::Release) || !user_) return false;
  Dialogs& dialogs = *wiring_.dialogs;
  const QString path = wiring_.procedurePath ? wiring_.procedurePath() : QString();
  if (path.isEmpty()) {
    dialogs.ShowWarning(accesstext::kNotSaved, accesstext::kReleaseCaption);
    return false;
  }
  // Only a file that holds exactly the steps shown is released: what an
  // operator loads later is the file.
  const ProcedureInfo shown = DescribeProcedure(*wiring_.steps, path);
  // An empty file hash is the sign that the file and the steps shown do not agree.
  if (shown.fileSha256Hex.isEmpty()) {
    dialogs.ShowWarning(accesstext::kChangedSinceSave.arg(QDir::toNativeSeparators(path)), accesstext::kReleaseCaption);
    return false;
  }
  SqlResultStore* store = TrailStore();
  if (!store) {
    dialogs.ShowWarning(accesstext::kAuditUnwritten.arg(QStringLiteral("no result store")), accesstext::kReleaseCaption);
    return false;
  }
  StoreStatus status;
  const ReleaseLookup lookup = LookUpRelease(*store, wiring_.station, shown.fileSha256Hex, &status);
  QString refusal = status.ok ? NewReleaseRefusal(lookup) : status.message.section(u'\n', 0, 0);
  if (!refusal.isEmpty()) {
    dialogs.ShowWarning(refusal, accesstext::kReleaseCaption);
    return false;
  }
  const std::optional<QString> version = dialogs.AskText(accesstext::kReleaseCaption, accesstext::kVersionPrompt, {});
  // A cancelled prompt ends without a message; a blank answer is told that a version is needed.
  // The reason below is treated alike.
  if (!version) return false;
  if (version->trimmed().isEmpty()) {
    dialogs.ShowWarning(accesstext::kVersionNeeded, accesstext::kReleaseCaption);
    return false;
  }
  const std::optional<QString> reason = dialogs.AskText(accesstext::kReleaseCaption, accesstext::kReleaseReasonPrompt, {});
  if (!reason) return false;
  if (reason->trimmed().isEmpty()) {
    dialogs.ShowWarning(accesstext::kReasonNeeded, accesstext::kReleaseCaption);
    return false;
  }
  ProcedureRelease release;
  release.fileSha256 = shown.fileSha256Hex;
  release.stepsSha256 = shown.sha256Hex;
  // Only the last suffix is dropped: "pump.v2.csv" gives "pump.v2".
  release.name = QFileInfo(path).completeBaseName();  // as qvt-run names it
  release.versionText = version->trimmed();
  bool loopsOk = false;
  release.loops = wiring_.loopEdit ? wiring_.loopEdit->text().trimmed().toInt(&loopsOk) : 1;
  if (!wiring_.loopEdit) loopsOk = true;
  // Text that is no number, or a count below 1, becomes one loop: "abc" and "0" both give 1, "5"
  // stays 5.
  if (!loopsOk || release.loops < 1) release.loops = 1;
  release.singleMode = wiring_.singleRadio && wiring_.singleRadio->isChecked();
  release.releasedBy = user_->id;
  release.releasedUtc = Now().toUTC();
  release.reason = reason->trimmed();
  // This clock returns the time already in the release, so the trail entry and the release carry
  // the same moment.
  AuditTrail trail(*store, wiring_.station, [release] { return release.releasedUtc; });
  status = RecordRelease(trail, release);
  if (!status.ok) {
    dialogs.ShowWarning(accesstext::kAuditUnwritten.arg(status.message.section(u'\n', 0, 0)), accesstext::kReleaseCaption);
    return false;
  }
  dialogs.ShowNotice(accesstext::kReleased.arg(ReleaseSummary(release)));
  return true;
}

// Finds the release by the hash of the file's bytes. A release loaded in this window is not
// cleared here; AllowStart finds the withdrawal at the next start.
bool StationAccessUi::WithdrawShownRelease() {
  if (!Active() || !Allow(GuardedAction::Withdraw) || !user_) return false;
  Dialogs& dialogs = *wiring_.dialogs;
  const QString path = wiring_.procedurePath ? wiring_.procedurePath() : QString();
  QFile file(path);
  if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
    dialogs.ShowWarning(accesstext::kNotSaved, accesstext::kWithdrawCaption);
    return false;
  }
  // The release is of the file: withdrawn whatever the grid shows now.
  const QByteArray fileSha256 = Sha256Hex(file.read(kMaxProcedureFileBytes + 1));
  SqlResultStore* store = TrailStore();
  if (!store) {
    dialogs.ShowWarning(accesstext::kAuditUnwritten.arg(QStringLiteral("no result store")), accesstext::kWithdrawCaption);
    return false;
  }
  StoreStatus status;
  const ReleaseLookup lookup = LookUpRelease(*store, wiring_.station, fileSha256, &status);
  // The release is dereferenced further down without a test, so WithdrawalRefusal must give a text
  // when there is none to withdraw.
  const QString refusal = status.ok ? WithdrawalRefusal(lookup) : status.message.section(u'\n', 0, 0);
  if (!refusal.isEmpty()) {
    dialogs.ShowWarning(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), refusal), accesstext::kWithdrawCaption);
    return false;
  }
  const std::optional<QString> reason = dialogs.AskText(accesstext::kWithdrawCaption, accesstext::kWithdrawReasonPrompt, {});
  if (!reason) return false;
  if (reason->trimmed().isEmpty()) {
    dialogs.ShowWarning(accesstext::kReasonNeeded, accesstext::kWithdrawCaption);
    return false;
  }
  AuditTrail trail(*store, wiring_.station, wiring_.clock);
  status = RecordWithdrawal(trail, user_->id, *lookup.release, reason->trimmed());
  if (!status.ok) {
    dialogs.ShowWarning(accesstext::kAuditUnwritten.arg(status.message.section(u'\n', 0, 0)), accesstext::kWithdrawCaption);
    return false;
  }
  dialogs.ShowNotice(accesstext::kWithdrawn.arg(ReleaseSummary(*lookup.release)));
  return true;
}

void StationAccessUi::OpenAuditTrail() {
  if (!Allow(GuardedAction::ReadAudit)) return;
  SqlResultStore* store = TrailStore();
  if (!store) {
    wiring_.dialogs->ShowWarning(QStringLiteral("The result store cannot be read now."), AuditTrailWindow::kTitle);
    return;
  }
  StoreStatus status;
  // Asked for without a restriction, since the window checks the chain over the entries it is
  // given.
  std::vector<AuditEntry> entries = store->AuditEntries({}, &status);
  if (!status.ok) {
    wiring_.dialogs->ShowWarning(status.message.section(u'\n', 0, 0), AuditTrailWindow::kTitle);
    return;
  }
  // Shown without exec(), so testing can go on beside it. WA_DeleteOnClose frees it on closing; no
  // pointer to it is kept here.
  auto* window = new AuditTrailWindow(std::move(entries), wiring_.window);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
}

}  // namespace qvt
