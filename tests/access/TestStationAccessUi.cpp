// Named users in the window: log-in by id or badge, the lock-out, the idle
// log-out that never interrupts a test, the Operator entry and run settings
// that cannot be typed over, the role checks, the release check of Loading,
// and the window as it starts with and without a policy.

#include "access/AuditEvents.h"
#include "access/AuditTrail.h"
#include "access_ui/StationAccessUi.h"
#include "app/Qvt.h"
#include "app/StationRecording.h"
#include "app/StationSettingChanges.h"
#include "recording/StationSettings.h"
#include "designer/ProcedureFile.h"
#include "designer/StepDefaults.h"
#include "link_ui/CommonUtilityPanel.h"
#include "run_ui/DeviceEntries.h"
#include "run_ui/TestStatusPage.h"
#include "station_ui/OperatorStation.h"
#include "station/PasswordHash.h"
#include "store/SqliteResultStore.h"
#include "support/RecordingPacer.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedLine.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace qvt;
using namespace qvt::test;

namespace {

// One station for one test: a temporary folder, a result store, a grid with a single step, the run
// settings' widgets and a StationAccessUi wired to them. The tests move its state (now,
// testRunning, shownPath) and queue answers, then call the access layer and read back the
// warnings, the widgets and the audit entries.
struct Desk {
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  std::unique_ptr<SqliteResultStore> store;
  // The station's clock stands still until a test moves it. The access layer reads it through the
  // wiring and Release stamps its entries with it, so idle times and release times can be compared
  // exactly.
  QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc());
  bool testRunning = false;
  StepTable steps;
  QLineEdit operatorEdit, loopEdit;
  QRadioButton single, sequence;
  QLabel status;
  std::unique_ptr<StationAccessUi> access;
  QString shownPath;  // the file the grid came from; empty: not saved

  // With withPolicy false no policy file is written, but the wiring still names its path, so the
  // access layer meets a missing file. The three users cover the three roles the tests need; the
  // operator alone has a badge, B-77.
  explicit Desk(bool withPolicy = true) {
    if (withPolicy) {
      StationPolicy policy;
      policy.usersOn = true;
      policy.users = {{"1042", "Ann Smith", Role::Operator, HashPassword("2468", 100000), "B-77", true},
                      {"e1", "Emil Engineer", Role::Engineer, HashPassword("1357", 100000), {}, true},
                      {"qa", "Quinn Quality", Role::Quality, HashPassword("1470", 100000), {}, true}};
      QString error;
      if (!WritePolicyFile(PolicyPath(), policy, &error)) qFatal("%s", qPrintable(error));
    }
    StoreStatus opened;
    store = SqliteResultStore::Open(dir.filePath("qvt-results.sqlite"), &opened);
    // Row 0 is not a step: two rows make one step, which sits in row 1. After SetRowCount(3) in a
    // later test the grid has steps 1 and 2.
    steps.SetRowCount(2);
    FillDefaultStep(steps, 1);
    ProcedureFileHeader header{QDateTime(QDate(2026, 2, 1), QTime(9, 0)), ProcedurePath(), "Version:1.250612", {}};
    QString error;
    // The file on disk starts out equal to the grid. Release hashes the file's bytes as well as
    // the grid's step lines, so the file has to exist before a release can be recorded for it.
    WriteProcedureFile(ProcedurePath(), FormatProcedureFile(steps, header), &error);
    // One loop in sequence mode is the starting point, so that loading a release of three loops in
    // single mode visibly changes both settings.
    loopEdit.setText("1");
    sequence.setChecked(true);
    AccessWiring wiring;
    wiring.dialogs = &dialogs;
    wiring.policyPath = PolicyPath();
    wiring.station = "line-3";
    // The store, the clock, the running test and the shown path are handed over as functions, not
    // values: a test that changes desk.now or desk.shownPath is noticed at the next call. They
    // capture this, so a Desk must stay where it was built.
    wiring.store = [this] { return store.get(); };
    wiring.clock = [this] { return now; };
    wiring.testRunning = [this] { return testRunning; };
    shownPath = ProcedurePath();
    wiring.procedurePath = [this] { return shownPath; };
    wiring.steps = &steps;
    wiring.operatorEdit = &operatorEdit;
    wiring.loopEdit = &loopEdit;
    wiring.singleRadio = &single;
    wiring.sequenceRadio = &sequence;
    wiring.statusLabel = &status;
    access = std::make_unique<StationAccessUi>(wiring);
  }
  QString PolicyPath() const { return dir.filePath("station.policy"); }
  QString ProcedurePath() const { return dir.filePath("HiPotProDes.txt"); }

  // Appends to the queue the scripted prompts draw from, in the order they will be asked: id or
  // badge, then PIN, then whatever else the action asks. Once the queue is empty, the next prompt
  // counts as cancelled, which is how a repeated log-in prompt ends.
  void Answer(const QStringList& answers) {
    for (const QString& a : answers) dialogs.textAnswers.push_back(a);
  }
  // Records a release straight in the audit trail, past the role check and the prompts of
  // ReleaseShownProcedure, so nobody needs to be logged in. It covers the file and the grid as
  // they are at the call; change either afterwards and the release no longer fits. Another station
  // name puts the entry in that station's chain.
  void Release(int loops, bool singleMode, const QString& station = "line-3") {
    QFile file(ProcedurePath());
    file.open(QIODevice::ReadOnly);
    ProcedureRelease release;
    release.fileSha256 = Sha256Hex(file.readAll());
    // The steps get a hash of their own beside the file's, because the grid can be edited without
    // the file being touched.
    release.stepsSha256 = Sha256Hex(FormatStepLines(steps));
    release.name = "HiPot";
    release.versionText = "B";
    release.loops = loops;
    release.singleMode = singleMode;
    AuditTrail trail(*store, station, [this] { return now; });
    trail.Record("e1", audit::kProcedureReleased, QString::fromLatin1(release.fileSha256), {},
                 ReleaseValueText(release), "ECN-12");
  }
  // Gives each entry as "user event (reason)", for example "1042 log-out (idle 15 min)", leaving
  // out the brackets when there is no reason. Trimming removes the leading blank of an entry
  // without a user id.
  QStringList Events() {
    StoreStatus status;
    QStringList events;
    for (const AuditEntry& e : store->AuditEntries({}, &status))
      events << (e.userId + ' ' + e.event + (e.reason.isEmpty() ? QString() : " (" + e.reason + ")")).trimmed();
    return events;
  }
};

}  // namespace

// Each slot builds its own Desk or window in a new temporary folder, so none depends on what
// another left behind. Qt Test finds the slots through the meta-object and pairs a slot ending in
// _data with the one of the same name, running the test once for each row.
class TestStationAccessUi : public QObject {
  Q_OBJECT

 private slots:
  void badgeLogInAndTheIdleLogOut();
  void fiveWrongPinsLockTheUser();
  void operatorLoadsTheReleaseWithItsRunSettings();
  void aReleaseCountsOnlyFromThisStationsVerifiedChain();
  void aSaveWritesEachChangedField();
  void settingChangesNameTheirKeys();
  void everySettingChangeHasItsEntry_data();
  void everySettingChangeHasItsEntry();
  void withoutPolicyNothingChanges();
  void windowAsksAtStartAndNamesTheUser();
  void thePolicysCalibrationBlockRefusesStart();
  void thePolicysStoreHoldsRunsAndLogIns();
  void releaseAndWithdrawFromTheWindow();
  void thePolicyIsReadAgainAtEachLogIn();
  void aLogOutRejectsTheDialogsOpenedBefore();
  void aReleaseWithdrawnSinceTheLoadIsNotRunUnder();
};

void TestStationAccessUi::badgeLogInAndTheIdleLogOut() {
  Desk desk;
  QVERIFY(desk.access->Active());
  QCOMPARE(desk.status.text(), QString("Not logged in"));
  desk.Answer({"B-77", "2468"});
  QVERIFY(desk.access->LogIn());
  QCOMPARE(desk.dialogs.Texts(ShownBox::Input), (QStringList{"User id or badge:", "PIN:"}));
  QCOMPARE(desk.status.text(), QString("User: Ann Smith (operator)"));
  QCOMPARE(desk.operatorEdit.text(), QString("Ann Smith (1042)"));
  // The keys go to the field as an operator's would. The text must stay, since the name in it is
  // the logged-in user's.
  QTest::keyClicks(&desk.operatorEdit, "Bob");
  QCOMPARE(desk.operatorEdit.text(), QString("Ann Smith (1042)"));

  QVERIFY(desk.access->Allow(GuardedAction::Run));
  QVERIFY(!desk.access->Allow(GuardedAction::Design));
  // One warning in total: the permitted Run before it showed nothing, and the refused Design
  // showed exactly this.
  QCOMPARE(desk.dialogs.Warnings(), QStringList{"Ann Smith (operator) may not do this."});

  // Idle: 15 minutes by default, but never while a test runs.
  desk.now = desk.now.addSecs(14 * 60);
  desk.access->CheckIdle();
  QVERIFY(desk.access->User());
  desk.testRunning = true;
  // At this check 74 minutes have passed since the log-in, far beyond the limit, yet the running
  // test keeps the user in. The check also starts the idle time afresh; otherwise the user would
  // be logged out at the first check after the test.
  desk.now = desk.now.addSecs(60 * 60);
  desk.access->CheckIdle();
  QVERIFY(desk.access->User());
  desk.testRunning = false;
  // One second short of 15 minutes since the check made during the test: still logged in. The next
  // second reaches the limit exactly, and reaching it is enough. The check in between must not
  // count as activity, or that second would not log out.
  desk.now = desk.now.addSecs(15 * 60 - 1);
  desk.access->CheckIdle();
  QVERIFY(desk.access->User());
  desk.now = desk.now.addSecs(1);
  desk.access->CheckIdle();  // logs out and asks again; the prompt is cancelled
  QVERIFY(!desk.access->User());
  QCOMPARE(desk.operatorEdit.text(), QString());
  QCOMPARE(desk.status.text(), QString("Not logged in"));
  // The automatic log-out is told apart from a chosen one by its reason. The cancelled prompt that
  // follows leaves no entry.
  QCOMPARE(desk.Events(), (QStringList{"1042 log-in", "1042 log-out (idle 15 min)"}));
}

void TestStationAccessUi::fiveWrongPinsLockTheUser() {
  Desk desk;
  for (int i = 0; i < 5; ++i) desk.Answer({"1042", "1111"});
  desk.Answer({"1042"});  // refused at once: locked
  // A single call works through all six attempts, because LogIn asks again after a refusal. It
  // returns false when the answers have run out and the seventh prompt is cancelled.
  QVERIFY(!desk.access->LogIn());
  QCOMPARE(desk.dialogs.Warnings(),
           (QStringList{"Unknown user or wrong PIN.", "Unknown user or wrong PIN.", "Unknown user or wrong PIN.",
                        "Unknown user or wrong PIN.", "Too many wrong PINs. Try again in 30 seconds.",
                        "Too many wrong PINs. Try again in 30 seconds."}));
  // Five failed attempts give five entries, and the fifth adds "locked out". The sixth attempt is
  // refused before a PIN is asked: it shows a warning but writes no entry.
  QCOMPARE(desk.Events(), (QStringList{"1042 log-in failed", "1042 log-in failed", "1042 log-in failed",
                                       "1042 log-in failed", "1042 log-in failed", "1042 locked out"}));
  // Another user is not locked.
  desk.Answer({"e1", "1357"});
  // The clock has not moved, so the 30 seconds of user 1042 are still running while e1 gets in.
  // The lock belongs to the user, not to the station.
  QVERIFY(desk.access->LogIn());
}

void TestStationAccessUi::operatorLoadsTheReleaseWithItsRunSettings() {
  Desk desk;
  desk.Answer({"1042", "2468"});
  QVERIFY(desk.access->LogIn());
  // The file and the grid agree, but no release of them is on the trail yet, and an operator needs
  // one.
  QVERIFY(!desk.access->AllowLoad());
  QVERIFY(desk.dialogs.Warnings().last().contains("not released"));

  desk.Release(3, true);
  QVERIFY(desk.access->AllowLoad());
  // The loops go from 1 to 3 and the mode from sequence to single: for an operator, AllowLoad does
  // not just check the release but sets the run settings it was given for.
  QCOMPARE(desk.loopEdit.text(), QString("3"));
  QVERIFY(desk.single.isChecked());
  // The run goes on record under the release while it runs what was released.
  const ReleaseInfo release = desk.access->ReleaseOfRun(DescribeProcedure(desk.steps, desk.ProcedurePath()));
  QCOMPARE(release.releasedBy, QString("e1"));
  QCOMPARE(release.releasedUtc, desk.now);
  // Connected anew or written by Common Utility: no longer what was loaded.
  desk.access->InstrumentWrittenElsewhere();
  // The grid, the file and the release are unchanged here; what is lost is the knowledge that the
  // instrument holds them. A new AllowLoad is needed before a run counts as released again.
  QVERIFY(desk.access->ReleaseOfRun(DescribeProcedure(desk.steps, desk.ProcedurePath())).releasedBy.isEmpty());
  QVERIFY(desk.access->AllowLoad());
  // An operator cannot change them afterwards.
  QTest::keyClicks(&desk.loopEdit, "9");
  QTest::mouseClick(&desk.sequence, Qt::LeftButton);
  QCOMPARE(desk.loopEdit.text(), QString("3"));
  QVERIFY(desk.single.isChecked());

  // One field of the grid changed: refused.
  const QString releasedTimer = desk.steps.Cell(1, kTimer);
  // The cell changes in the grid alone. The file on disk still has the released bytes, so its hash
  // matches and the comparison of the steps has to catch the difference.
  desk.steps.SetCell(1, kTimer, "9.9");
  QVERIFY(!desk.access->AllowLoad());
  QVERIFY(desk.dialogs.Warnings().last().contains("The steps differ"));
  QVERIFY(desk.access->ReleaseOfRun(DescribeProcedure(desk.steps, desk.ProcedurePath())).releasedBy.isEmpty());
  // An engineer loads what the grid holds and may change the run settings.
  desk.access->LogOut();
  desk.Answer({"e1", "1357"});
  QVERIFY(desk.access->LogIn());
  QVERIFY(desk.access->AllowLoad());
  desk.loopEdit.setFocus();
  QTest::keyClicks(&desk.loopEdit, "9");
  // The field still holds the 3 from the operator's load, and the typed 9 lands behind it. These
  // 39 loops matter below: they keep the run off the release even when the grid is the released
  // one again.
  QCOMPARE(desk.loopEdit.text(), QString("39"));
  QVERIFY(desk.access->ReleaseOfRun(DescribeProcedure(desk.steps, desk.ProcedurePath())).releasedBy.isEmpty());
  // The engineer loads the released grid: on record under the release
  // while the loops are the released ones, not with others.
  desk.steps.SetCell(1, kTimer, releasedTimer);
  QVERIFY(desk.access->AllowLoad());
  // The grid is the released one, but the loops are 39 where the release says 3. For an engineer
  // AllowLoad leaves the run settings alone, so the run simply goes on record without a release.
  QVERIFY(desk.access->ReleaseOfRun(DescribeProcedure(desk.steps, desk.ProcedurePath())).releasedBy.isEmpty());
  // No new load is needed: ReleaseOfRun compares the run settings at the moment it is asked, so
  // putting the 3 back is enough.
  desk.loopEdit.setText("3");
  QCOMPARE(desk.access->ReleaseOfRun(DescribeProcedure(desk.steps, desk.ProcedurePath())).releasedBy, QString("e1"));
}

void TestStationAccessUi::aReleaseCountsOnlyFromThisStationsVerifiedChain() {
  Desk desk;
  desk.Answer({"1042", "2468"});
  QVERIFY(desk.access->LogIn());
  // The release is for the very same file and steps, but it sits in the chain of line-9. It does
  // not count at line-3, and the refusal names the station it came from.
  desk.Release(3, true, "line-9");
  QVERIFY(!desk.access->AllowLoad());
  QVERIFY2(desk.dialogs.Warnings().last().contains("released at station line-9"),
           qPrintable(desk.dialogs.Warnings().last()));
  // This station's chain broken by a row put in by hand before its release.
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "forge");
    db.setDatabaseName(desk.dir.filePath("qvt-results.sqlite"));
    QVERIFY(db.open());
    // The forged row takes the next number in the chain, so there is no gap to notice; its hashes
    // are what give it away. MAX(seq) has a value because the log-in above already wrote an entry
    // for line-3.
    QVERIFY(QSqlQuery(db).exec(
        "INSERT INTO audit_entry (station, seq, utc_ms, user_id, event, object, old_value, new_value, reason, "
        "previous_hash, entry_hash) SELECT 'line-3', MAX(seq) + 1, 0, 'e1', 'log-in', 'x', '', '', '', '', 'junk' "
        "FROM audit_entry WHERE station = 'line-3'"));
    db.close();
  }
  // The inner block ends the life of the QSqlDatabase handle first. Qt wants no handle or query
  // left on a connection when it is removed.
  QSqlDatabase::removeDatabase("forge");
  // This release is recorded in the regular way, at the right station and for the right file. It
  // is refused all the same, because the chain it stands in has a bad entry before it.
  desk.Release(3, true);
  QVERIFY(!desk.access->AllowLoad());
  QVERIFY2(desk.dialogs.Warnings().last().contains("The audit trail does not verify"),
           qPrintable(desk.dialogs.Warnings().last()));
}

void TestStationAccessUi::aSaveWritesEachChangedField() {
  Desk desk;
  desk.Answer({"e1", "1357"});
  QVERIFY(desk.access->LogIn());
  // Marks the start of the edit before a cell changes. When ProcedureSaved runs, the grid and the
  // file both hold the new values already, so the old ones must have been kept from earlier.
  desk.access->ProcedureEditStarted();
  const QString before = desk.steps.Cell(1, kTimer);
  desk.steps.SetCell(1, kTimer, "9.9");
  // A third row is the second step. It has no earlier values, so each field filled in counts as
  // changed from empty.
  desk.steps.SetRowCount(3);
  FillDefaultStep(desk.steps, 2);
  desk.steps.SetCell(2, kStep, "2");
  ProcedureFileHeader header{QDateTime(QDate(2026, 2, 2), QTime(9, 0)), desk.ProcedurePath(), "Version:1.250612", {}};
  QString error;
  QVERIFY(WriteProcedureFile(desk.ProcedurePath(), FormatProcedureFile(desk.steps, header), &error));
  desk.access->ProcedureSaved(desk.ProcedurePath());
  StoreStatus status;
  const std::vector<AuditEntry> entries = desk.store->AuditEntries({}, &status);
  int filled = 0;  // the new step's fields; an empty one is no change
  for (int column = 0; column < kStepColumnCount; ++column) filled += desk.steps.Cell(2, column).isEmpty() ? 0 : 1;
  QVERIFY(filled > 10);
  // An empty field of the new step equals the empty one it is compared with and gets no entry,
  // which is why the filled columns are counted here instead of all of them.
  QCOMPARE(entries.size(), std::size_t(1 + 1 + filled));  // log-in, the timer, step 2
  QCOMPARE(entries[1].event, QString("procedure saved"));
  QCOMPARE(entries[1].userId, QString("e1"));
  // The order is fixed: entry 0 is the log-in, entry 1 the timer of step 1, and from entry 2 on
  // come the filled fields of step 2 in column order. Entry 8 is therefore the seventh of them.
  QCOMPARE(entries[1].object, desk.ProcedurePath() + " step 1 Timer(S)");
  QCOMPARE(entries[1].oldValue, before);
  QCOMPARE(entries[1].newValue, QString("9.9"));
  QCOMPARE(entries[2].object, desk.ProcedurePath() + " step 2 Step");
  QCOMPARE(entries[2].oldValue, QString());
  QCOMPARE(entries[2].newValue, QString("2"));
  QCOMPARE(entries[8].object, desk.ProcedurePath() + " step 2 Hi_Set Unit");
  // Saved under a new name: one entry for the new file.
  desk.access->ProcedureSaved(desk.dir.filePath("Copy.txt"));
  // A file name the trail has no edit for gets a summary instead of a list of fields. Three rows
  // are reported as "2 steps", as row 0 is not counted.
  QVERIFY(desk.store->AuditEntries({}, &status).back().newValue.startsWith("2 steps, sha256 "));
}

void TestStationAccessUi::settingChangesNameTheirKeys() {
  StationSettings before;
  before.reportTitle = "Line 3";
  before.operatorName = "kept out: the entry is the user's";
  StationSettings after = before;
  after.reportTitle = "Line 3 ";  // the same once trimmed, as it is saved
  after.serverUrl = "postgresql://st3@db:5432/qvt";
  after.askDutSerialAtStart = true;
  after.operatorName = "other";
  // Four fields were assigned but two changes remain: the title is equal once trimmed, and the
  // operator's name is left out on purpose. The result follows the comparison's own order, not
  // that of the assignments above.
  const std::vector<SettingChange> changes = StationSettingChanges(before, after);
  QCOMPARE(changes.size(), std::size_t(2));
  QCOMPARE(changes[0].key, QString("station/askDutSerialAtStart"));
  QCOMPARE(changes[0].oldValue + ">" + changes[0].newValue, QString("off>on"));
  QCOMPARE(changes[1].key, QString("store/url"));
  QCOMPARE(changes[1].newValue, QString("postgresql://st3@db:5432/qvt"));
}

void TestStationAccessUi::everySettingChangeHasItsEntry_data() {
  // The first column is a word that picks the edit made in the test below. A word no branch there
  // knows would leave the settings equal, and the check for exactly one change would fail.
  QTest::addColumn<QString>("change");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("oldValue");
  QTest::addColumn<QString>("newValue");
  // An empty old value stands for something that was not there before, an empty new one for
  // something taken away. A calibration is one setting under its serial number, with certificate
  // and due date in one text.
  QTest::newRow("calibration added") << "add" << "calibration/SN0002" << "" << "certificate NEW-2, due 2027-05-01";
  QTest::newRow("certificate changed") << "certificate" << "calibration/SN0001"
                                       << "certificate CAL-1, due 2026-12-31" << "certificate FAKE-1, due 2026-12-31";
  QTest::newRow("due date moved") << "due" << "calibration/SN0001" << "certificate CAL-1, due 2026-12-31"
                                  << "certificate CAL-1, due 2099-01-01";
  QTest::newRow("calibration taken away") << "remove" << "calibration/SN0001" << "certificate CAL-1, due 2026-12-31"
                                          << "";
  QTest::newRow("refuse Start when past due") << "refuse" << "station/refuseStartWhenCalibrationPast" << "on"
                                              << "off";
  QTest::newRow("reply pacing") << "pacing" << "pacing/reply" << "off" << "on";
  QTest::newRow("MES folder") << "mes" << "mes/folder" << "" << "mes-drop";
}

// Through the window's own path: the dialog's settings compared, each
// change written to the trail by the access layer.
void TestStationAccessUi::everySettingChangeHasItsEntry() {
  QFETCH(QString, change);
  QFETCH(QString, key);
  QFETCH(QString, oldValue);
  QFETCH(QString, newValue);
  StationSettings before;
  before.calibrations.insert("SN0001", {"CAL-1", QDate(2026, 12, 31)});
  // Set on from the start, so that the "refuse" row has something to switch off.
  before.refuseStartWhenCalibrationPast = true;
  StationSettings after = before;
  if (change == "add") after.calibrations.insert("SN0002", {"NEW-2", QDate(2027, 5, 1)});
  if (change == "certificate") after.calibrations["SN0001"].certificateNo = "FAKE-1";
  if (change == "due") after.calibrations["SN0001"].dueDate = QDate(2099, 1, 1);
  if (change == "remove") after.calibrations.remove("SN0001");
  if (change == "refuse") after.refuseStartWhenCalibrationPast = false;
  if (change == "pacing") after.replyPacing = true;
  if (change == "mes") after.mes.folder = "mes-drop";
  Desk desk(true);
  desk.Answer({"e1", "1357"});
  QVERIFY(desk.access->LogIn());
  StoreStatus status;
  // The log-in has written an entry already. Counting first lets the test demand exactly one more.
  const std::size_t already = desk.store->AuditEntries({}, &status).size();
  const std::vector<SettingChange> changes = StationSettingChanges(before, after);
  // Each row edits a single field, so a second change here would mean the comparison reports
  // something nobody touched.
  QCOMPARE(changes.size(), std::size_t(1));
  for (const SettingChange& c : changes) desk.access->SettingChanged(audit::kSettingChanged, c.key, c.oldValue, c.newValue);
  const std::vector<AuditEntry> entries = desk.store->AuditEntries({}, &status);
  QCOMPARE(entries.size(), already + 1);
  QCOMPARE(entries.back().event, audit::kSettingChanged);
  QCOMPARE(entries.back().object, key);
  QCOMPARE(entries.back().oldValue, oldValue);
  QCOMPARE(entries.back().newValue, newValue);
  QCOMPARE(entries.back().userId, QString("e1"));
}

// A policy file that was never there means no named users: every action is allowed without a
// prompt, the operator's name is free text and the trail stays empty. This differs from a file
// that vanishes while the window runs, which locks the station (see
// thePolicyIsReadAgainAtEachLogIn).
void TestStationAccessUi::withoutPolicyNothingChanges() {
  Desk desk(false);
  QVERIFY(!desk.access->Active());
  for (GuardedAction action : AllActions()) QVERIFY(desk.access->Allow(action));
  QVERIFY(desk.access->AllowLoad());
  QVERIFY(desk.dialogs.shown.empty());
  QTest::keyClicks(&desk.operatorEdit, "Bob");
  QCOMPARE(desk.operatorEdit.text(), QString("Bob"));
  QVERIFY(desk.Events().isEmpty());
}

void TestStationAccessUi::windowAsksAtStartAndNamesTheUser() {
  for (const bool withPolicy : {false, true}) {
    Desk desk(withPolicy);
    QSettings settings(desk.dir.filePath("station.ini"), QSettings::IniFormat);
    // A name saved by an earlier session. Without a policy the window shows it; with one the
    // logged-in user must take its place.
    settings.setValue("station/operator", "Typed Name");
    settings.sync();
    ScriptedLine line;
    RecordingPacer pacer;
    ScriptedDialogs dialogs;
    // Queued in both passes. Without a policy they must stay unused, which the empty list of shown
    // dialogs proves.
    dialogs.textAnswers = {QString("1042"), QString("2468")};
    FormServices services{&line, &pacer, &dialogs, "sqlite:" + desk.dir.filePath("window.sqlite"),
                          settings.fileName()};
    services.policyFile = desk.PolicyPath();
    TQVTForm form(services);
    // Gives whatever the window posted to the event loop while it was built its turn before the
    // checks look.
    QCoreApplication::processEvents();
    auto* userStatus = form.findChild<QLabel*>("UserStatus");
    auto* userMenu = form.menuBar()->findChild<QMenu*>("UserMenu");
    QLineEdit* operatorEdit = form.TestStatusPanel->Device->OperatorEdit;
    if (!withPolicy) {
      // The described window: no prompt, no menu, no status field.
      QVERIFY(dialogs.shown.empty());
      QVERIFY(!userStatus);
      QVERIFY(!userMenu);
      QVERIFY(!operatorEdit->isReadOnly());
      QCOMPARE(operatorEdit->text(), QString("Typed Name"));
      QVERIFY(form.Station()->CurrentContext().operatorId.isEmpty());
      continue;
    }
    QCOMPARE(dialogs.Texts(ShownBox::Input), (QStringList{"User id or badge:", "PIN:"}));
    // The test never shows the form itself, so isVisible() could not be relied on here.
    // isVisibleTo asks whether the label would be seen once the form is.
    QVERIFY(userStatus && userStatus->isVisibleTo(&form));
    QCOMPARE(userStatus->text(), QString("User: Ann Smith (operator)"));
    QVERIFY(userMenu);
    QCOMPARE(operatorEdit->text(), QString("Ann Smith (1042)"));
    QVERIFY(operatorEdit->isReadOnly());
    QCOMPARE(form.Station()->CurrentContext().operatorId, QString("1042"));
    // The designer's grid is the engineer's, the counters quality's.
    QVERIFY(!form.Access()->Allow(GuardedAction::Design));
    dialogs.shown.clear();
    form.Desk()->ResetShiftCounters();
    QCOMPARE(dialogs.Warnings(), QStringList{"Ann Smith (operator) may not do this."});
    // The role is checked before the reset asks for confirmation: a user who may not do it gets
    // the refusal and no question.
    QVERIFY(dialogs.Texts(ShownBox::Question).isEmpty());
    // The instrument holds what someone else loaded: an operator cannot
    // start it without "Loading" the release.
    form.State().ParamsLoaded = true;
    form.TestStatusPanel->setEnabled(true);
    form.TestStatusPanel->StartBtn->setEnabled(true);
    dialogs.shown.clear();
    QTest::mouseClick(form.TestStatusPanel->StartBtn, Qt::LeftButton);
    QCOMPARE(dialogs.Warnings(), QStringList{accesstext::kLoadFirst});
    QVERIFY(!form.State().TestRunning);
    // The scripted line keeps what is sent to the instrument. Empty means the refusal came before
    // the first command went out.
    QVERIFY(line.written.isEmpty());
    // Logged out, Start asks for a log-in first and does nothing without one.
    // The Common Utility overlay opened before is cancelled with the session.
    form.CommonUtilityPanel_->show();
    form.Access()->LogOut();
    QVERIFY(!form.CommonUtilityPanel_->isVisible());
    dialogs.shown.clear();
    QTest::mouseClick(form.TestStatusPanel->StartBtn, Qt::LeftButton);
    // The start-up log-in used up both answers, so this prompt is cancelled at the id and the PIN
    // is never asked for.
    QCOMPARE(dialogs.Texts(ShownBox::Input), QStringList{"User id or badge:"});
    QVERIFY(!form.State().TestRunning);
    QVERIFY(line.written.isEmpty());
  }
}

// The block holds without named users too, and whatever the station
// setting says: past the due date, or with no calibration on record, Start
// sends nothing.
void TestStationAccessUi::thePolicysCalibrationBlockRefusesStart() {
  struct Case {
    bool block;
    bool kept;  // a calibration is on record for the instrument
  };
  // The first case has an overdue calibration and no block, the second the same calibration with
  // the block, the third the block with no calibration at all.
  for (const Case c : {Case{false, true}, Case{true, true}, Case{true, false}}) {
    const bool block = c.block;
    QTemporaryDir dir;
    StationPolicy policy;
    policy.calibrationBlock = block;
    QString error;
    QVERIFY(WritePolicyFile(dir.filePath("station.policy"), policy, &error));
    QSettings settings(dir.filePath("station.ini"), QSettings::IniFormat);
    StationSettings station;
    // Due yesterday by the real calendar, so the case stays overdue by one day whenever the test
    // runs.
    if (c.kept) station.calibrations.insert("GE1234567", {"CAL/17", QDate::currentDate().addDays(-1)});
    SaveStationSettings(settings, station);
    // The window gets the file's name and opens the settings itself, so they must be on disk
    // before it is built.
    settings.sync();
    ScriptedLine line;
    RecordingPacer pacer;
    ScriptedDialogs dialogs;
    FormServices services{&line, &pacer, &dialogs, "sqlite:" + dir.filePath("window.sqlite"), settings.fileName()};
    services.policyFile = dir.filePath("station.policy");
    TQVTForm form(services);
    QCoreApplication::processEvents();
    // The policy names no users, so access control is off; the block below must work without it.
    QVERIFY(!form.Access()->Active());
    // The serial number is the key the calibration is looked up by. It equals the one saved above,
    // so the third case differs by the missing record and not by a mismatch.
    form.State().SerialNo = "GE1234567";
    form.State().ParamsLoaded = true;
    // As after a connection and a load.
    form.TestStatusPanel->setEnabled(true);
    form.TestStatusPanel->StartBtn->setEnabled(true);
    dialogs.shown.clear();
    line.written.clear();
    form.TestStatusPanel->StartBtn->click();
    // Without the block this test asks just that no overdue warning refuses the start; what else
    // the click leads to is left open.
    if (!block) {
      QVERIFY(dialogs.Warnings().join('\n').indexOf("overdue") < 0);
      continue;
    }
    if (!c.kept)
      QCOMPARE(dialogs.Warnings(),
               QStringList{"No calibration of instrument GE1234567 is on record.\nThe station policy does not "
                           "start a test without one (calibration block): an engineer enters its certificate and "
                           "due date in Station Settings."});
    else
      QCOMPARE(dialogs.Warnings(),
               QStringList{"Calibration of instrument GE1234567 was due on " +
                           QDate::currentDate().addDays(-1).toString(Qt::ISODate) +
                           ": it is overdue.\nThe station policy does not start a test with it (calibration block)."});
    QVERIFY(!form.State().TestRunning);
    QVERIFY(line.written.isEmpty());
  }
}

// The store the policy names is the window's one store, over the one it
// was handed: runs and log-ins are in one place for History and verify.
void TestStationAccessUi::thePolicysStoreHoldsRunsAndLogIns() {
  // Serves here for its folder and paths; the policy is written below with a store of its own.
  Desk desk(false);
  StationPolicy policy;
  policy.usersOn = true;
  policy.users = {{"1042", "Ann Smith", Role::Operator, HashPassword("246824", 100000), {}, true}};
  const QString named = desk.dir.filePath("station/qvt-results.sqlite");
  // SQLite creates a missing database file but not a missing folder.
  QVERIFY(QDir().mkpath(QFileInfo(named).absolutePath()));
  policy.storeUrl = "sqlite:" + named;
  QString error;
  QVERIFY(WritePolicyFile(desk.PolicyPath(), policy, &error));
  QSettings settings(desk.dir.filePath("station.ini"), QSettings::IniFormat);
  ScriptedLine line;
  RecordingPacer pacer;
  ScriptedDialogs dialogs;
  dialogs.textAnswers = {QString("1042"), QString("246824")};
  const QString handed = desk.dir.filePath("window.sqlite");
  FormServices services{&line, &pacer, &dialogs, "sqlite:" + handed, settings.fileName()};
  services.policyFile = desk.PolicyPath();
  TQVTForm form(services);
  QCoreApplication::processEvents();
  QCOMPARE(form.Station()->Stores().localUrl, "sqlite:" + named);
  // It is not enough that the named store is used: the one handed to the window must not even be
  // created, or the records could end up in two places.
  QVERIFY(!QFileInfo::exists(handed));
  StoreStatus status;
  auto store = SqliteResultStore::Open(named, &status);
  QVERIFY(store);
  const std::vector<AuditEntry> entries = store->AuditEntries({}, &status);
  QVERIFY(!entries.empty());
  QCOMPARE(entries.back().userId + ' ' + entries.back().event, QString("1042 log-in"));
}

void TestStationAccessUi::releaseAndWithdrawFromTheWindow() {
  Desk desk;
  desk.Answer({"e1", "1357"});
  QVERIFY(desk.access->LogIn());
  // The release takes its run settings from these widgets, which is why the later message reads "3
  // loops, Single".
  desk.loopEdit.setText("3");
  desk.single.setChecked(true);
  // Not saved, or changed since the save: nothing is asked, nothing written.
  desk.shownPath.clear();
  QVERIFY(!desk.access->ReleaseShownProcedure());
  QCOMPARE(desk.dialogs.Warnings().last(), accesstext::kNotSaved);
  desk.shownPath = desk.ProcedurePath();
  const QString timer = desk.steps.Cell(1, kTimer);
  desk.steps.SetCell(1, kTimer, "9.9");
  QVERIFY(!desk.access->ReleaseShownProcedure());
  QVERIFY2(desk.dialogs.Warnings().last().contains("changed since it was saved"), qPrintable(desk.dialogs.Warnings().last()));
  desk.steps.SetCell(1, kTimer, timer);
  // A reason is needed.
  desk.Answer({"B", " "});
  // The answers are the version and then the reason. A reason of blanks counts as none, and
  // nothing is released.
  QVERIFY(!desk.access->ReleaseShownProcedure());
  QCOMPARE(desk.dialogs.Warnings().last(), accesstext::kReasonNeeded);
  desk.Answer({"B", "ECN-12"});
  QVERIFY(desk.access->ReleaseShownProcedure());
  QCOMPARE(desk.Events().last(), QString("e1 procedure released (ECN-12)"));
  // The same file cannot be released twice. No answers are queued, and the message describes the
  // release that already holds.
  QVERIFY(!desk.access->ReleaseShownProcedure());
  QVERIFY2(desk.dialogs.Warnings().last().startsWith("already released: \"HiPotProDes\" B, 3 loops, Single, released by e1"),
           qPrintable(desk.dialogs.Warnings().last()));

  // The operator loads it with its run settings; may not withdraw it.
  desk.access->LogOut();
  // Set away from the released values, so that the 3 found after the load can have come from the
  // release alone.
  desk.loopEdit.setText("1");
  desk.sequence.setChecked(true);
  desk.Answer({"1042", "2468"});
  QVERIFY(desk.access->LogIn());
  QVERIFY(desk.access->AllowLoad());
  QCOMPARE(desk.loopEdit.text(), QString("3"));
  QVERIFY(!desk.access->WithdrawShownRelease());
  QCOMPARE(desk.dialogs.Warnings().last(), QString("Ann Smith (operator) may not do this."));

  // Quality withdraws it, a reason asked; operators can no longer load it.
  desk.access->LogOut();
  desk.Answer({"qa", "1470", "limits wrong"});
  // Nobody is logged in at this point, so the call asks for a log-in first: the three answers are
  // the id, the PIN and the reason.
  QVERIFY(desk.access->WithdrawShownRelease());
  QCOMPARE(desk.Events().last(), QString("qa release withdrawn (limits wrong)"));
  QVERIFY(!desk.access->WithdrawShownRelease());
  QVERIFY(desk.dialogs.Warnings().last().endsWith(": not released"));
  desk.access->LogOut();
  desk.Answer({"1042", "2468"});
  QVERIFY(desk.access->LogIn());
  QVERIFY(!desk.access->AllowLoad());
  QVERIFY(desk.dialogs.Warnings().last().contains("not released"));
}

// These tests create widgets, so they need the main function that sets up a QApplication. The
// three test bodies below it belong to the class declared above and run like the others.
QTEST_MAIN(TestStationAccessUi)
#include "TestStationAccessUi.moc"

void TestStationAccessUi::thePolicyIsReadAgainAtEachLogIn() {
  // What an administrator changes while the window runs counts from the
  // next log-in; a file that turned unreadable or vanished locks the station.
  struct Case {
    // One change made to the policy between two log-ins, and what the second must do. With neither
    // a change nor a text the file is just removed.
    const char* name;
    std::function<void(StationPolicy&)> change;  // empty: the file is replaced by `fileText`
    QByteArray fileText;
    QStringList answers;
    // What LogIn returns. It is also true when named users were turned off, where no one is asked
    // and the answers stay empty.
    bool loggedIn;
    QString warning;  // contained in the last warning; empty: none
  };
  const std::vector<Case> cases = {
      {"user disabled", [](StationPolicy& p) { p.users[0].enabled = false; }, {}, {"1042", "2468"}, false,
       "Unknown user or wrong PIN."},
      {"PIN changed, old refused", [](StationPolicy& p) { p.users[0].pinHash = HashPassword("9999", 100000); }, {},
       {"1042", "2468"}, false, "Unknown user or wrong PIN."},
      {"PIN changed, new taken", [](StationPolicy& p) { p.users[0].pinHash = HashPassword("9999", 100000); }, {},
       {"1042", "9999"}, true, {}},
      {"role changed", [](StationPolicy& p) { p.users[0].role = Role::Engineer; }, {}, {"1042", "2468"}, true, {}},
      {"users turned off", [](StationPolicy& p) { p.usersOn = false; }, {}, {}, true, {}},
      {"file broken", {}, "users = perhaps\n[[[\n", {"1042", "2468"}, false, "station.policy"},
      {"file removed", {}, {}, {"1042", "2468"}, false, "is no longer there"},
  };
  for (const Case& c : cases) {
    Desk desk;
    desk.Answer({"1042", "2468"});
    // A first good log-in makes sure that the valid policy has been read and used. The second one
    // can then differ only if the file is read again.
    QVERIFY(desk.access->LogIn());
    desk.access->LogOut();
    if (c.change) {
      // Starts from the file as it stands, so each row changes the one thing it names and the
      // other users and their PIN hashes remain.
      StationPolicy policy = ReadPolicyFile(desk.PolicyPath()).policy;
      c.change(policy);
      QString error;
      QVERIFY(WritePolicyFile(desk.PolicyPath(), policy, &error));
    } else {
      QVERIFY(QFile::remove(desk.PolicyPath()));
      if (!c.fileText.isEmpty()) {
        QFile file(desk.PolicyPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(c.fileText);
      }
    }
    // Drops what the first log-in showed; the warnings counted below are those of the second.
    desk.dialogs.shown.clear();
    desk.Answer(c.answers);
    QVERIFY2(desk.access->LogIn() == c.loggedIn, c.name);
    const QStringList warnings = desk.dialogs.Warnings();
    if (c.warning.isEmpty()) QVERIFY2(warnings.isEmpty(), c.name);
    else QVERIFY2(!warnings.isEmpty() && warnings.back().contains(c.warning), qPrintable(c.name + (": " + warnings.join('|'))));
    if (QByteArray(c.name) == "role changed") QVERIFY(desk.access->Allow(GuardedAction::Design));
    if (QByteArray(c.name) == "users turned off") {
      QVERIFY(!desk.access->Active());
      QVERIFY(desk.access->Allow(GuardedAction::Design));
      QVERIFY(!desk.operatorEdit.isReadOnly());
    }
    // In the rows that are refused, named users stay switched on. A broken or missing file must
    // not be taken for a station without a policy, or deleting it would open every action.
    if (!c.loggedIn) {
      // Locked: nobody gets in, whoever is asked for.
      QVERIFY(desk.access->Active());
      QVERIFY(!desk.access->Allow(GuardedAction::Run));
    }
  }
}

void TestStationAccessUi::aLogOutRejectsTheDialogsOpenedBefore() {
  Desk desk;
  desk.Answer({"e1", "1357"});
  QVERIFY(desk.access->LogIn());
  // One dialog left open beside the window, one whose exec() the idle
  // log-out comes in: neither is accepted for the operator who logs in.
  QDialog beside;
  beside.show();
  QDialog settings;
  QObject::connect(&settings, &QDialog::accepted, [] { QFAIL("accepted after the log-out"); });
  // Queued before exec(), because the new log-in takes place inside CheckIdle, while the dialog is
  // still in its own event loop.
  desk.Answer({"1042", "2468"});
  // Fires as soon as exec() runs its event loop. Sixteen minutes pass the limit of 15, so
  // CheckIdle logs the engineer out, which closes both dialogs, and then logs the operator in from
  // the queued answers.
  QTimer::singleShot(0, &settings, [&desk] {
    desk.now = desk.now.addSecs(16 * 60);
    desk.access->CheckIdle();
  });
  QCOMPARE(settings.exec(), int(QDialog::Rejected));
  QVERIFY(!beside.isVisible());
  QCOMPARE(beside.result(), int(QDialog::Rejected));
  QCOMPARE(desk.access->User()->id, QString("1042"));
  // A dialog opened by the new user stays.
  QDialog own;
  own.show();
  // Checking a permission while the same user stays logged in must leave that user's dialogs open;
  // it is the log-out that closes them.
  QVERIFY(desk.access->Allow(GuardedAction::Run));
  QVERIFY(own.isVisible());
}

void TestStationAccessUi::aReleaseWithdrawnSinceTheLoadIsNotRunUnder() {
  for (const char* who : {"1042", "e1"}) {
    Desk desk;
    // One loop in sequence mode is what the Desk starts with. The engineer's load does not set the
    // run settings, so they must fit already for the run to count as released.
    desk.Release(1, false);
    desk.Answer({who, QString(who) == "1042" ? "2468" : "1357"});
    QVERIFY(desk.access->LogIn());
    QVERIFY(desk.access->AllowLoad());
    QVERIFY(desk.access->AllowStart());
    // Taken once and used before and after the withdrawal. The grid and the file stay the same, so
    // a different answer can come only from the trail.
    const ProcedureInfo shown = DescribeProcedure(desk.steps, desk.ProcedurePath());
    QCOMPARE(desk.access->ReleaseOfRun(shown).releasedBy, QString("e1"));
    StoreStatus read;
    const ReleaseLookup lookup = LookUpRelease(*desk.store, "line-3", shown.fileSha256Hex, &read);
    QVERIFY(lookup.release);
    AuditTrail trail(*desk.store, "line-3", [&desk] { return desk.now; });
    // Written straight to the trail by another user, while the user under test stays logged in and
    // keeps the load. Nothing tells the access layer; it has to look again at the start.
    QVERIFY(RecordWithdrawal(trail, "qa", *lookup.release, "wrong limit").ok);
    desk.dialogs.shown.clear();
    const bool operatorRun = QString(who) == "1042";
    // The operator is refused; the engineer runs, on record under no release.
    QCOMPARE(desk.access->AllowStart(), !operatorRun);
    QVERIFY(desk.access->ReleaseOfRun(shown).releasedBy.isEmpty());
    if (operatorRun) {
      QCOMPARE(desk.dialogs.Warnings().size(), 1);
      QVERIFY(desk.dialogs.Warnings().front().contains("no longer in force"));
      // Nor does a second press start it under nothing.
      QVERIFY(!desk.access->AllowStart());
      QCOMPARE(desk.dialogs.Warnings().back(), accesstext::kLoadFirst);
    } else {
      QVERIFY(desk.dialogs.Warnings().isEmpty());
    }
  }
}
