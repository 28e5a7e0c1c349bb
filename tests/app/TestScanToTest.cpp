// The line's scan to test in the window against qvt-sim: a part number
// selects the product's procedure, which is loaded with read-back; the
// serial scan starts the test where the policy says so; an unknown part
// number and a device over its attempts are refused with nothing sent; each
// run is on record with its part number and attempt; the counters show the
// first-pass and the final yield. Without products the DUT entry is as before.

#include "access/StationPolicyFile.h"
#include "app/ProductsDialog.h"
#include "app/Qvt.h"
#include "app/StationRecording.h"
#include "designer/ProcedureFile.h"
#include "designer/StepDefaults.h"
#include "designer_ui/ProcedureDesignerPage.h"
#include "run_ui/DeviceEntries.h"
#include "run_ui/TestStatusPage.h"
#include "station_ui/EngineerGate.h"
#include "station_ui/OperatorStation.h"
#include "station_ui/YieldPanel.h"
#include "station/PasswordHash.h"
#include "access_ui/StationAccessUi.h"
#include "store/SqliteResultStore.h"
#include "support/ScriptedDialogs.h"
#include "support/SimProcess.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace qvt;
using namespace qvt::test;

namespace {

QString WriteProcedure(const QTemporaryDir& dir, const QString& name) {
  const QString path = dir.filePath(name + "_ProDes.txt");
  StepTable table;
  table.SetRowCount(2);
  FillDefaultStep(table, 1);
  table.RenumberSteps();
  QString error;
  if (!WriteProcedureFile(path, FormatProcedureFile(table, {QDateTime(QDate(2026, 2, 1), QTime(9, 0)), path,
                                                           "Version:1.250612", {}}),
                          &error))
    qFatal("%s", qPrintable(error));
  return path;
}

// A window at a station of `policy`, recording into a store file of its own.
struct LineWindow {
  LineWindow(const QTemporaryDir& dir, const StationPolicy& policy)
      : storePath(dir.filePath("line.sqlite")),
        services{nullptr, nullptr, &dialogs, "sqlite:" + storePath, dir.filePath("station.ini"),
                 WrittenPolicy(dir, policy)},
        form(services) {
    form.show();
  }
  static QString WrittenPolicy(const QTemporaryDir& dir, const StationPolicy& policy) {
    const QString path = dir.filePath("station.policy");
    QString error;
    if (!WritePolicyFile(path, policy, &error)) qFatal("%s", qPrintable(error));
    return path;
  }
  QString storePath;
  ScriptedDialogs dialogs;
  FormServices services;
  TQVTForm form;
};

void Scan(DeviceEntries& device, const QString& text) {
  device.DutEdit->setFocus();
  device.DutEdit->selectAll();
  QTest::keyClicks(device.DutEdit, text);
  QTest::keyClick(device.DutEdit, Qt::Key_Return);
}

}  // namespace

class TestScanToTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    qputenv("HOME", home_.path().toLocal8Bit());
  }

  void aScanSelectsLoadsAndStartsTheProduct() {
    SimProcess sim({"--model", "QVT-4104", "--serial", "ABC1234567", "--firmware", "V3.02", "--time-scale", "0.01"});
    qputenv("QVT_COM_PATTERN", sim.PortPattern().toLocal8Bit());
    QTemporaryDir dir;
    const QString family = WriteProcedure(dir, "Family");
    StationPolicy policy;
    policy.products = {{"QVT-100-*", family}};
    policy.labelSplit = "PN/SN";
    policy.startAfterSerialScan = true;
    policy.maxAttempts = 2;
    LineWindow line(dir, policy);
    TQVTForm& form = line.form;
    ScriptedDialogs& dialogs = line.dialogs;
    const QString& storePath = line.storePath;
    TestStatusPage& page = *form.TestStatusPanel;
    DeviceEntries& device = *page.Device;
    auto* lineStatus = form.findChild<QLabel*>("LineStatus");
    QVERIFY(lineStatus);
    QCOMPARE(lineStatus->text(), QString("Scan a part number"));
    QVERIFY(form.Desk()->yieldPanel->firstPassLabel->isVisibleTo(&form));

    form.Serial1Click();
    form.SetComPortOkBtnClick();
    QVERIFY(form.State().Connected);
    form.QVTPag->setCurrentWidget(form.TestMonTab);

    // An unknown part number: a message, and the instrument hears nothing.
    qsizetype heard = sim.ReceivedLines().size();
    Scan(device, "QVT-200");
    QCOMPARE(dialogs.Warnings(),
             QStringList{"Part number \"QVT-200\" is not in this station's product table: nothing was loaded."});
    QCOMPARE(sim.ReceivedLines().size(), heard);
    QVERIFY(!form.State().ParamsLoaded);
    QVERIFY(device.DutEdit->text().isEmpty());

    // The part number loads the product's procedure, then the serial starts it.
    Scan(device, "QVT-100-A");
    QTRY_VERIFY_WITH_TIMEOUT(form.State().ParamsLoaded, 30000);
    QCOMPARE(form.ProDesPanel->ProcedurePath(), family);
    QCOMPARE(lineStatus->text(), QString("Part QVT-100-A loaded: scan the serial"));
    QVERIFY(device.DutEdit->text().isEmpty());
    Scan(device, "SN-1");
    QTRY_VERIFY_WITH_TIMEOUT(form.State().RunFinished && !form.State().TestRunning, 30000);
    QCOMPARE(lineStatus->text(), QString("Scan a part number"));

    // A whole label: the second attempt at QVT-100-A SN-1. The same file is
    // still in the instrument as verified, and only the run wrote since: no load.
    Scan(device, "QVT-100-A/SN-1");
    QVERIFY2(lineStatus->text().contains("is in the instrument as verified, nothing written since: not loaded again"),
             qPrintable(lineStatus->text()));
    QTRY_VERIFY_WITH_TIMEOUT(form.State().RunFinished && !form.State().TestRunning && device.DutSerial() == "SN-1",
                             60000);
    QTRY_COMPARE_WITH_TIMEOUT(lineStatus->text(), QString("Scan a part number"), 30000);

    // A third is over the policy's two: refused at Start, nothing more sent.
    // Something else wrote to the instrument meanwhile: loaded again first.
    form.Channel().Query("*IDN?");
    Scan(device, "QVT-100-A/SN-1");
    QCOMPARE(lineStatus->text(), "Part QVT-100-A: loading " + QDir::toNativeSeparators(family));
    QTRY_VERIFY_WITH_TIMEOUT(dialogs.Warnings().size() == 2, 60000);
    QVERIFY(dialogs.Warnings().back().contains("DUT SN-1 has had 2 attempts"));
    heard = sim.ReceivedLines().size();
    page.StartBtn->click();
    QCOMPARE(dialogs.Warnings().size(), 3);
    QVERIFY(!form.State().TestRunning);
    QCOMPARE(sim.ReceivedLines().size(), heard);

    auto store = SqliteResultStore::Open(storePath, nullptr);
    QVERIFY(store);
    const std::vector<RunSummary> runs = store->FindRuns({}, 0, 10, nullptr);
    QCOMPARE(runs.size(), std::size_t{2});
    const std::optional<StoredRun> second = store->LoadRun(runs[0].id, nullptr);
    const std::optional<StoredRun> first = store->LoadRun(runs[1].id, nullptr);
    QCOMPARE(first->opening.partNumber, QString("QVT-100-A"));
    QCOMPARE(first->opening.attempt, 1);
    QCOMPARE(second->opening.partNumber, QString("QVT-100-A"));
    QCOMPARE(second->opening.attempt, 2);
    QVERIFY(!second->opening.engineering);
    QCOMPARE(first->closing.verdict, RunVerdict::Pass);
    // One device, passed at its first attempt and at its last.
    QCOMPARE(form.Desk()->yieldPanel->firstPassLabel->text(), QString("1st pass 100.0 %"));
    QCOMPARE(form.Desk()->yieldPanel->finalYieldLabel->text(), QString("Final 100.0 %"));

    // The same serial of another part is another device: its first attempt.
    Scan(device, "QVT-100-B/SN-1");
    QTRY_VERIFY_WITH_TIMEOUT(form.State().RunFinished && !form.State().TestRunning && dialogs.Warnings().size() == 3 &&
                                 store->FindRuns({}, 0, 10, nullptr).size() == 3,
                             60000);
    const std::optional<StoredRun> other = store->LoadRun(store->FindRuns({}, 0, 1, nullptr)[0].id, nullptr);
    QCOMPARE(other->opening.partNumber, QString("QVT-100-B"));
    QCOMPARE(other->opening.attempt, 1);
  }

  // Each Start needs the serial scanned for it: never the last device's
  // serial again, nor a serial scanned while a test went on, which is not
  // taken (the entry keeps the device under test) and is said in the
  // status bar, not in a box that would stand in the way of Stop.
  void aStartNeedsTheSerialScannedForIt() {
    SimProcess sim({"--model", "QVT-4104", "--serial", "ABC1234567", "--firmware", "V3.02", "--time-scale", "0.01"});
    qputenv("QVT_COM_PATTERN", sim.PortPattern().toLocal8Bit());
    QTemporaryDir dir;
    StationPolicy policy;
    policy.products = {{"QVT-100-*", WriteProcedure(dir, "Family")}};
    policy.labelSplit = "PN/SN";
    LineWindow line(dir, policy);
    TQVTForm& form = line.form;
    ScriptedDialogs& dialogs = line.dialogs;
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    TestStatusPage& page = *form.TestStatusPanel;
    DeviceEntries& device = *page.Device;
    auto* lineStatus = form.findChild<QLabel*>("LineStatus");
    form.Serial1Click();
    form.SetComPortOkBtnClick();
    QVERIFY(form.State().Connected);
    form.QVTPag->setCurrentWidget(form.TestMonTab);
    Scan(device, "QVT-100-A");
    QTRY_VERIFY_WITH_TIMEOUT(form.State().ParamsLoaded, 30000);

    auto refusedStart = [&](const QString& said) {
      const qsizetype heard = sim.ReceivedLines().size();
      const qsizetype warned = dialogs.Warnings().size();
      page.StartBtn->setFocus();
      QTest::keyClick(page.StartBtn, Qt::Key_Return);
      QCOMPARE(dialogs.Warnings().size(), warned + 1);
      QCOMPARE(dialogs.Warnings().back(), said);
      QVERIFY(!form.State().TestRunning);
      QCOMPARE(sim.ReceivedLines().size(), heard);
      QCOMPARE(QApplication::focusWidget(), device.DutEdit);
    };
    // Loaded, but no serial scanned yet.
    refusedStart("Scan the serial of the device before Start.");

    Scan(device, "SN-1");
    QCOMPARE(QApplication::focusWidget(), page.StartBtn);
    QTest::keyClick(page.StartBtn, Qt::Key_Return);
    QVERIFY(form.State().TestRunning);
    const qsizetype warned = dialogs.Warnings().size();
    Scan(device, "SN-2");
    QCOMPARE(device.DutSerial(), QString("SN-1"));
    QCOMPARE(lineStatus->text(), QString("A test is under way: the scan was not taken. Scan it again after the test."));
    QCOMPARE(dialogs.Warnings().size(), warned);
    QTRY_VERIFY_WITH_TIMEOUT(form.State().RunFinished && !form.State().TestRunning, 30000);
    QCOMPARE(lineStatus->text(),
             QString("Scan a part number: the scan during the test was not taken, scan the next device again"));

    // SN-1 is still in the entry: not the next device's serial.
    refusedStart("Scan the part number, then the serial of the device before Start.");
    Scan(device, "QVT-100-A");
    refusedStart("Scan the serial of the device before Start.");
    Scan(device, "SN-2");
    // Changed by hand after the scan: not what was scanned.
    device.DutEdit->setText("SN-3");
    refusedStart("Scan the serial of the device before Start.");
    Scan(device, "SN-2");
    page.StartBtn->click();
    QVERIFY(form.State().TestRunning);
    QTRY_VERIFY_WITH_TIMEOUT(form.State().RunFinished && !form.State().TestRunning, 30000);

    auto store = SqliteResultStore::Open(line.storePath, nullptr);
    QVERIFY(store);
    QStringList serials;
    for (const RunSummary& run : store->FindRuns({}, 0, 10, nullptr)) serials.prepend(run.dutSerial);
    QCOMPARE(serials, (QStringList{"SN-1", "SN-2"}));
  }

  void aSerialScanStartsNothingWithNobodyLoggedIn() {
    // The scan's start comes from code, not from a press on Start: it must
    // pass the same log-in and run right, or the instrument tests for nobody.
    SimProcess sim({"--model", "QVT-4104", "--serial", "ABC1234567", "--firmware", "V3.02", "--time-scale", "0.01"});
    qputenv("QVT_COM_PATTERN", sim.PortPattern().toLocal8Bit());
    QTemporaryDir dir;
    const QString family = WriteProcedure(dir, "Family");
    StationPolicy policy;
    policy.usersOn = true;
    policy.users = {{"e1", "Emil Engineer", Role::Engineer, HashPassword("1357", 100000), {}, true}};
    policy.products = {{"P100*", family}};
    policy.startAfterSerialScan = true;
    QString error;
    QVERIFY(WritePolicyFile(dir.filePath("station.policy"), policy, &error));
    ScriptedDialogs dialogs;
    dialogs.textAnswers = {QString("e1"), QString("1357")};
    FormServices services{nullptr, nullptr, &dialogs, "sqlite:" + dir.filePath("line.sqlite"), dir.filePath("station.ini")};
    services.policyFile = dir.filePath("station.policy");
    TQVTForm form(services);
    form.show();
    QCoreApplication::processEvents();
    QVERIFY(form.Access()->User());
    DeviceEntries& device = *form.TestStatusPanel->Device;
    form.Serial1Click();
    form.SetComPortOkBtnClick();
    QVERIFY(form.State().Connected);
    form.QVTPag->setCurrentWidget(form.TestMonTab);
    Scan(device, "P1001");
    QTRY_VERIFY_WITH_TIMEOUT(form.State().ParamsLoaded, 30000);

    form.Access()->LogOut();
    dialogs.shown.clear();
    const qsizetype heard = sim.ReceivedLines().size();
    Scan(device, "S-NOBODY-1");  // the log-in asked for is cancelled
    QCOMPARE(dialogs.Texts(ShownBox::Input), QStringList{"User id or badge:"});
    QTest::qWait(200);
    QVERIFY(!form.State().TestRunning);
    QCOMPARE(sim.ReceivedLines().size(), heard);
    QVERIFY(!sim.ReceivedLines().join('\n').contains("FUNC:TEST ON"));
    QVERIFY(device.DutEdit->hasFocus());
  }

  void withoutProductsTheDutEntryIsAsBefore() {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    FormServices services{nullptr, nullptr, &dialogs, "sqlite:" + dir.filePath("line.sqlite"),
                          dir.filePath("station.ini")};
    services.policyFile = dir.filePath("no.policy");
    TQVTForm form(services);
    form.show();
    DeviceEntries& device = *form.TestStatusPanel->Device;
    QVERIFY(!form.findChild<QLabel*>("LineStatus"));
    QVERIFY(!form.Desk()->yieldPanel->firstPassLabel->isVisibleTo(&form));
    QCOMPARE(device.DutEdit->placeholderText(), QString("serial number"));
    // Enter keeps the text as the serial and refuses nothing.
    device.DutEdit->setText("QVT-200");
    emit device.DutEdit->returnPressed();
    QVERIFY(dialogs.shown.empty());
    QCOMPARE(device.DutSerial(), QString("QVT-200"));
  }

  // Without named users the engineer marks a run in the lock's engineer
  // mode with a box the operator never sees.
  void anEngineerMarksARun() {
    QTemporaryDir dir;
    StationPolicy policy;
    policy.maxAttempts = 3;
    QString error;
    QVERIFY(WritePolicyFile(dir.filePath("station.policy"), policy, &error));
    ScriptedDialogs dialogs;
    FormServices services{nullptr, nullptr, &dialogs, "sqlite:" + dir.filePath("line.sqlite"),
                          dir.filePath("station.ini")};
    services.policyFile = dir.filePath("station.policy");
    TQVTForm form(services);
    form.show();
    auto* box = form.findChild<QCheckBox*>("EngineeringRunCheck");
    QVERIFY(box);
    QVERIFY(!box->isVisibleTo(&form));  // no lock: nobody is an engineer here
    dialogs.textAnswers = {QString("pw-1"), QString("pw-1")};
    form.Desk()->Gate().SwitchLockOnOrOff();  // the lock on, its engineer still in engineer mode
    QVERIFY(box->isVisibleTo(&form));
    QVERIFY(!form.Station()->CurrentContext().engineering);
    box->setChecked(true);
    QVERIFY(form.Station()->CurrentContext().engineering);
    form.Desk()->Gate().EnterOperatorMode(false);
    QVERIFY(!box->isVisibleTo(&form));
    QVERIFY(!box->isChecked());
    QVERIFY(!form.Station()->CurrentContext().engineering);
  }

  // Station Settings -> Products: changed where the policy may be written,
  // otherwise shown with the command that changes it.
  void theProductsDialog() {
    ScriptedDialogs dialogs;
    const std::vector<ProductEntry> table{{"A-*", "/p/a_ProDes.txt"}};
    ProductsDialog shown(table, /*writable=*/false, dialogs, "/p");
    QVERIFY(!shown.AddBtn->isEnabled());
    QVERIFY(shown.RightsText->text().contains("qvt-run station product add PATTERN FILE"));
    QCOMPARE(shown.Products(), table);

    ProductsDialog editing(table, /*writable=*/true, dialogs, "/p");
    QVERIFY(editing.AddBtn->isEnabled());
    editing.PatternEdit->setText("A B");
    editing.AddBtn->click();
    QCOMPARE(dialogs.Warnings().size(), 1);  // no blanks in a pattern
    editing.PatternEdit->setText("A-1");
    dialogs.fileAnswers.push_back("/p/one_ProDes.txt");
    editing.AddBtn->click();
    // The special part goes above the family's pattern, so it wins.
    editing.Table->setCurrentCell(1, 0);
    editing.UpBtn->click();
    QCOMPARE(editing.Products(), (std::vector<ProductEntry>{{"A-1", "/p/one_ProDes.txt"}, {"A-*", "/p/a_ProDes.txt"}}));
    editing.PatternEdit->setText("B-1");
    dialogs.fileAnswers.push_back("/p/two.txt");
    editing.AddBtn->click();
    QCOMPARE(dialogs.Warnings().size(), 2);  // the station opens no such file
    QCOMPARE(editing.Products().size(), std::size_t{2});
    editing.PatternEdit->setText("A-1");
    editing.AddBtn->click();
    QCOMPARE(dialogs.Warnings().size(), 3);  // in the table already
    editing.RemoveBtn->click();
    QCOMPARE(editing.Products(), (std::vector<ProductEntry>{{"A-*", "/p/a_ProDes.txt"}}));
  }

 private:
  QTemporaryDir home_;
};

QTEST_MAIN(TestScanToTest)
#include "TestScanToTest.moc"
