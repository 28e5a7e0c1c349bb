// The window's record of its runs against qvt-sim: the DUT and operator
// entries, the station setting that asks for a serial at each Start, and the
// rows in the result store the moment the grid shows them.

#include "app/Qvt.h"
#include "app/StationRecording.h"
#include "app/StationSettingsDialog.h"

#include <QDateEdit>
#include "designer/ProcedureFile.h"
#include "designer_ui/ProcedureDesignerPage.h"
#include "run_ui/DeviceEntries.h"
#include "run_ui/TestStatusPage.h"
#include "history_ui/HistoryWindow.h"
#include "history_ui/RunListModel.h"
#include "store/OpenResultStore.h"
#include "store/SqliteResultStore.h"
#include "store/TestServer.h"
#include "support/ScriptedDialogs.h"
#include "support/SimProcess.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace qvt;
using namespace qvt::test;

class TestStationRecord : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    qputenv("HOME", home_.path().toLocal8Bit());
  }

  void aThreeLoopRunIsOnRecordWithItsDevice() {
    SimProcess sim({QStringLiteral("--model"), QStringLiteral("QVT-4104"), QStringLiteral("--serial"),
                    QStringLiteral("ABC1234567"), QStringLiteral("--firmware"), QStringLiteral("V3.02"),
                    QStringLiteral("--time-scale"), QStringLiteral("0.01")});
    qputenv("QVT_COM_PATTERN", sim.PortPattern().toLocal8Bit());
    QTemporaryDir dir;
    const QString storePath = dir.filePath(QStringLiteral("line.sqlite"));
    const QString settingsPath = dir.filePath(QStringLiteral("station.ini"));
    {
      QSettings settings(settingsPath, QSettings::IniFormat);
      settings.setValue(QStringLiteral("station/askDutSerialAtStart"), true);
      settings.setValue(QStringLiteral("report/atRunEnd"), true);
    }
    ScriptedDialogs dialogs;
    TQVTForm form(FormServices{nullptr, nullptr, &dialogs, QStringLiteral("sqlite:") + storePath, settingsPath});
    form.show();
    TestStatusPage& page = *form.TestStatusPanel;
    DeviceEntries& device = *page.Device;

    form.Serial1Click();
    form.SetComPortOkBtnClick();
    QVERIFY(form.State().Connected);
    form.ProDesPanel->LoadButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(form.State().ParamsLoaded, 20000);
    form.QVTPag->setCurrentWidget(form.TestMonTab);
    page.LoopEdit->setText(QStringLiteral("3"));
    device.OperatorEdit->setText(QStringLiteral("Ana"));
    emit device.OperatorEdit->editingFinished();

    // Asked for at each Start: an empty entry starts nothing.
    const qsizetype linesBefore = sim.ReceivedLines().size();
    page.StartBtn->click();
    QCOMPARE(dialogs.Warnings(), QStringList{QStringLiteral("Enter the DUT serial number before Start.")});
    QCOMPARE(dialogs.shown.back().caption, QStringLiteral("Warning"));
    QVERIFY(!form.State().TestRunning);
    QCOMPARE(sim.ReceivedLines().size(), linesBefore);
    QCOMPARE(form.focusWidget(), device.DutEdit);

    // The scanner types the serial and Enter.
    QTest::keyClicks(device.DutEdit, QStringLiteral("SN-E2E-0001"));
    QTest::keyClick(device.DutEdit, Qt::Key_Return);
    QCOMPARE(device.DutSerial(), QStringLiteral("SN-E2E-0001"));
    QCOMPARE(form.focusWidget(), page.StartBtn);
    page.StartBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(form.State().RunFinished && !form.State().TestRunning, 30000);
    QCOMPARE(page.Results().RowCount(), 4);
    QCOMPARE(dialogs.Warnings().size(), 1);
    QVERIFY(device.DutEdit->text().isEmpty());  // ready for the next device
    QCOMPARE(form.focusWidget(), device.DutEdit);

    auto store = SqliteResultStore::Open(storePath, nullptr);
    QVERIFY(store);
    const auto runs = store->FindRuns({}, 0, 10, nullptr);
    QCOMPARE(runs.size(), std::size_t{1});
    const auto run = store->LoadRun(runs.front().id, nullptr);
    QVERIFY(run);
    QCOMPARE(run->opening.dutSerial, QStringLiteral("SN-E2E-0001"));
    QCOMPARE(run->opening.operatorName, QStringLiteral("Ana"));
    QCOMPARE(run->opening.loopsSet, 3);
    QCOMPARE(run->opening.instrument.model, QStringLiteral("QVT-4104"));
    QCOMPARE(run->opening.instrument.serialNo, QStringLiteral("ABC1234567"));
    QCOMPARE(run->opening.instrument.firmware, QStringLiteral("V3.02"));
    QCOMPARE(run->opening.station.programVersion, QStringLiteral("1.250612"));
    QCOMPARE(run->opening.procedure.stepLines, FormatStepLines(form.Steps()));
    QCOMPARE(run->opening.procedure.sha256Hex,
             QCryptographicHash::hash(FormatStepLines(form.Steps()), QCryptographicHash::Sha256).toHex());
    QCOMPARE(run->closing.verdict, RunVerdict::Pass);
    QCOMPARE(run->rows.size(), std::size_t{3});
    for (int row = 1; row <= 3; ++row)
      for (int c = 0; c < kResultColumnCount; ++c)
        QCOMPARE(run->rows[std::size_t(row - 1)].cells[std::size_t(c)], page.Results().Cell(row, c));
    QCOMPARE(QSettings(settingsPath, QSettings::IniFormat).value(QStringLiteral("station/operator")).toString(),
             QStringLiteral("Ana"));

    // The station asks for a certificate of every run: it is in the reports
    // folder beside the result folder, named after the device.
    const QStringList reports = QDir(QDir(form.State().ResultDir).filePath(QStringLiteral("../reports")))
                                    .entryList({QStringLiteral("*.pdf")}, QDir::Files);
    QCOMPARE(reports.size(), 1);
    QVERIFY(reports.front().startsWith(QStringLiteral("SN-E2E-0001_")));
  }

  // Kept per instrument serial, printed on the certificate, warned of from
  // 30 days before (status bar, one box a day), and past due a Start the
  // station refuses when asked to.
  void calibrationIsPrintedWarnedOfAndRefusesStartPastDue() {
    SimProcess sim({QStringLiteral("--model"), QStringLiteral("QVT-4104"), QStringLiteral("--serial"),
                    QStringLiteral("CAL0000001"), QStringLiteral("--time-scale"), QStringLiteral("0.01")});
    qputenv("QVT_COM_PATTERN", sim.PortPattern().toLocal8Bit());
    QTemporaryDir dir;
    const QString settingsPath = dir.filePath(QStringLiteral("station.ini"));
    const QDate due = QDate::currentDate().addDays(10);
    {
      QSettings settings(settingsPath, QSettings::IniFormat);
      settings.setValue(QStringLiteral("report/atRunEnd"), true);
      settings.beginWriteArray(QStringLiteral("calibration"), 1);
      settings.setArrayIndex(0);
      settings.setValue(QStringLiteral("serial"), QStringLiteral("CAL0000001"));
      settings.setValue(QStringLiteral("certificate"), QStringLiteral("KAL-2025/117"));
      settings.setValue(QStringLiteral("due"), due.toString(Qt::ISODate));
      settings.endArray();
    }
    ScriptedDialogs dialogs;
    TQVTForm form(FormServices{nullptr, nullptr, &dialogs,
                               QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("c.sqlite")), settingsPath});
    form.show();
    const QString notice = QStringLiteral("Calibration of instrument CAL0000001 is due on %1, in 10 days.")
                               .arg(due.toString(Qt::ISODate));
    for (int connection = 0; connection < 2; ++connection) {
      form.Serial1Click();
      form.SetComPortOkBtnClick();
      QVERIFY(form.State().Connected);
    }
    QCOMPARE(dialogs.Warnings(), QStringList{notice});  // once a day, not at every connection
    auto* mark = form.findChild<QLabel*>(QStringLiteral("CalibrationMark"));
    QVERIFY(mark && mark->isVisible());
    QCOMPARE(mark->text(), notice);

    form.ProDesPanel->LoadButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(form.State().ParamsLoaded, 20000);
    TestStatusPage& page = *form.TestStatusPanel;
    page.Device->DutEdit->setText(QStringLiteral("D-1"));
    page.StartBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(form.State().RunFinished && !form.State().TestRunning, 30000);
    const QDir reports(QDir(form.State().ResultDir).filePath(QStringLiteral("../reports")));
    const QStringList pdfs = reports.entryList({QStringLiteral("D-1_*.pdf")}, QDir::Files);
    QCOMPARE(pdfs.size(), 1);
#ifdef Q_OS_WIN
    // Test programs under Wine find no pdftotext; the package test reads a certificate there.
    const bool readText = !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
#else
    const bool readText = true;
#endif
    if (readText) {
      QProcess text;
      text.start(QStringLiteral("pdftotext"), {reports.filePath(pdfs.front()), QStringLiteral("-")});
      QVERIFY(text.waitForFinished());
      QVERIFY(QString::fromUtf8(text.readAllStandardOutput())
                  .contains(QStringLiteral("KAL-2025/117, due ") + due.toString(Qt::ISODate)));
    }

    // Past due, and the station asked to refuse: Start sends nothing.
    QTimer::singleShot(0, &form, [] {
      auto* dialog = qobject_cast<StationSettingsDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      QCOMPARE(dialog->CalibrationInstrument->text(), QStringLiteral("instrument CAL0000001"));
      QCOMPARE(dialog->CalibrationCertificateEdit->text(), QStringLiteral("KAL-2025/117"));
      dialog->CalibrationDueEdit->setDate(QDate::currentDate().addDays(-1));
      dialog->RefuseStartPastCalibrationCheck->setChecked(true);
      dialog->accept();
    });
    form.StationSettings1Click();
    const qsizetype linesBefore = sim.ReceivedLines().size();
    const qsizetype warningsBefore = dialogs.Warnings().size();
    page.StartBtn->click();
    QVERIFY(!form.State().TestRunning);
    QCOMPARE(sim.ReceivedLines().size(), linesBefore);
    QVERIFY(dialogs.Warnings().size() > warningsBefore);
    QVERIFY2(dialogs.Warnings().back().contains(QStringLiteral("it is overdue")) &&
                 dialogs.Warnings().back().contains(QStringLiteral("does not start")),
             qPrintable(dialogs.Warnings().back()));
  }

  void replyPacingFromStationSettingsFallsBackAndIsCleared() {
    // An instrument that loses a line coming within 40 ms of the last.
    SimProcess sim({QStringLiteral("--model"), QStringLiteral("QVT-4104"), QStringLiteral("--serial"),
                    QStringLiteral("SNBUSY"), QStringLiteral("--fault"), QStringLiteral("busy:40")});
    qputenv("QVT_COM_PATTERN", sim.PortPattern().toLocal8Bit());
    QTemporaryDir dir;
    const QString settingsPath = dir.filePath(QStringLiteral("station.ini"));
    QSettings(settingsPath, QSettings::IniFormat).setValue(QStringLiteral("pacing/reply"), true);
    ScriptedDialogs dialogs;
    TQVTForm form(FormServices{nullptr, nullptr, &dialogs,
                               QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("s.sqlite")), settingsPath});
    form.show();
    form.Serial1Click();
    form.SetComPortOkBtnClick();
    QVERIFY(form.State().Connected);
    QCOMPARE(form.PacingOfConnection().InUse(), Pacing::Reply);
    auto* status = form.findChild<QLabel*>(QStringLiteral("StatusBarText"));
    QVERIFY(!status->text().contains(QStringLiteral("pacing")));

    form.ProDesPanel->LoadButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(form.State().ParamsLoaded, 30000);
    QVERIFY(dialogs.Warnings().isEmpty());
    QVERIFY2(status->text().endsWith(QStringLiteral("  /  Described pacing from here on: a reply missed its "
                                                    "deadline (serial SNBUSY kept to it)")),
             qPrintable(status->text()));
    QCOMPARE(DescribedPacingOnlySerials(*std::make_unique<QSettings>(settingsPath, QSettings::IniFormat)),
             QStringList{QStringLiteral("SNBUSY")});

    // The dialog shows the kept instrument and clears it; reply pacing stays on.
    QString shown;
    QTimer::singleShot(0, &form, [&shown] {
      auto* dialog = qobject_cast<StationSettingsDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      QVERIFY(dialog->ReplyPacingCheck->isChecked());
      shown = dialog->DescribedOnlyList->text();
      dialog->ClearDescribedOnlyBtn->click();
      dialog->accept();
    });
    form.StationSettings1Click();
    QCOMPARE(shown, QStringLiteral("Kept to described pacing: SNBUSY"));
    QSettings saved(settingsPath, QSettings::IniFormat);
    QVERIFY(DescribedPacingOnlySerials(saved).isEmpty());
    QCOMPARE(saved.value(QStringLiteral("pacing/reply")).toBool(), true);
  }

  void stationSettingsFollowTheDescribedMenuItems() {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    const QString settingsPath = dir.filePath(QStringLiteral("station.ini"));
    TQVTForm form(FormServices{nullptr, nullptr, &dialogs, QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("s.sqlite")),
                               settingsPath});
    QMenu* setting = form.menuBar()->findChildren<QMenu*>().front();
    QStringList items;
    for (QAction* action : setting->actions()) items << action->text().remove(u'&');
    QCOMPARE(items, (QStringList{"Serial Port", "Common Utility", "Station Settings"}));
    // Off by default; turned on in the dialog, kept in the settings.
    QTimer::singleShot(0, &form, [] {
      auto* dialog = qobject_cast<StationSettingsDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      QVERIFY(!dialog->AskDutSerialCheck->isChecked());
      dialog->AskDutSerialCheck->setChecked(true);
      dialog->StationNameEdit->setText(QStringLiteral("line-3"));
      dialog->accept();
    });
    form.StationSettings1Click();
    QSettings saved(settingsPath, QSettings::IniFormat);
    QCOMPARE(saved.value(QStringLiteral("station/askDutSerialAtStart")).toBool(), true);
    QCOMPARE(saved.value(QStringLiteral("station/name")).toString(), QStringLiteral("line-3"));

    // A server address with a password is never taken (nor kept); a plain
    // one is, for the next start.
    // A build without a driver for the server (the Windows package) refuses
    // the plain one too, the same way, rather than keep rows for a server it
    // can never reach.
    const bool serverUsable = StoreRefusal(QStringLiteral("postgresql://qvt@db.example:5432/results")).isEmpty();
    bool refused = false;
    bool plainRefused = false;
    QTimer::singleShot(0, &form, [&refused, &plainRefused] {
      auto* dialog = qobject_cast<StationSettingsDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
      dialog->ServerUrlEdit->setText(QStringLiteral("postgresql://qvt:secret@db.example:5432/results"));
      ok->click();
      refused = dialog->isVisible() && dialog->ServerUrlProblem->isVisible() &&
                !dialog->ServerUrlProblem->text().contains(QStringLiteral("secret"));
      dialog->ServerUrlEdit->setText(QStringLiteral("postgresql://qvt@db.example:5432/results"));
      ok->click();
      if (dialog->isVisible()) {
        plainRefused = dialog->ServerUrlProblem->isVisible();
        dialog->reject();
      }
    });
    form.StationSettings1Click();
    QVERIFY(refused);
    QCOMPARE(plainRefused, !serverUsable);
    QSettings again(settingsPath, QSettings::IniFormat);
    QCOMPARE(again.value(QStringLiteral("store/url")).toString(),
             serverUsable ? QStringLiteral("postgresql://qvt@db.example:5432/results") : QString());
    QFile ini(settingsPath);
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(!ini.readAll().contains("secret"));
  }

  // With a shared server set, the run's rows go to the station's own file
  // and on to the server by themselves, and the history reads the server.
  // (An address with a password: see refusedServerAddress.)
  void runReachesTheSharedServer() {
    const std::optional<TestServer> server = TestServer::Find();
    if (!server) QSKIP("no PostgreSQL server programs");
    QVERIFY(server->Reset());
    SimProcess sim({QStringLiteral("--model"), QStringLiteral("QVT-4104"), QStringLiteral("--time-scale"),
                    QStringLiteral("0.01")});
    qputenv("QVT_COM_PATTERN", sim.PortPattern().toLocal8Bit());
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    TQVTForm form(FormServices{nullptr, nullptr, &dialogs, server->url,
                               dir.filePath(QStringLiteral("station.ini"))});
    form.show();
    TestStatusPage& page = *form.TestStatusPanel;
    form.Serial1Click();
    form.SetComPortOkBtnClick();
    QVERIFY(form.State().Connected);
    form.ProDesPanel->LoadButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(form.State().ParamsLoaded, 20000);
    form.QVTPag->setCurrentWidget(form.TestMonTab);
    page.LoopEdit->setText(QStringLiteral("2"));
    page.Device->DutEdit->setText(QStringLiteral("SN-SHARED-7"));
    page.StartBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(form.State().RunFinished && !form.State().TestRunning, 30000);

    auto shared = OpenResultStore(server->url, nullptr);
    QVERIFY(shared);
    RunFilter filter;
    filter.dutSerialPart = QStringLiteral("SN-SHARED-7");
    QTRY_VERIFY_WITH_TIMEOUT(shared->CountRuns(filter, nullptr) == 1, 10000);
    const auto runs = shared->FindRuns(filter, 0, 10, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT((shared->LoadRun(runs.front().id, nullptr)->closing.verdict == RunVerdict::Pass), 10000);
    QCOMPARE(shared->LoadRun(runs.front().id, nullptr)->rows.size(), std::size_t{2});
    QVERIFY(QFile::exists(QDir(form.State().ResultDir).filePath(QStringLiteral("qvt-results.sqlite"))));
    QTRY_VERIFY(!form.findChild<QLabel*>(QStringLiteral("ForwardMark"))->isVisible());

    form.History1->trigger();
    auto* history = form.findChild<HistoryWindow*>();
    QVERIFY(history);
    QTRY_COMPARE(history->Model().rowCount(), 1);
    QVERIFY(dialogs.Warnings().isEmpty());
    form.hide();
  }

  // The window reports each ended run through the same sinks as qvt-run:
  // a drop folder that is not there yet keeps the result waiting, counted
  // in the status bar, and it goes once the folder is there.
  void theWindowReportsEveryRunToTheMes() {
    SimProcess sim({QStringLiteral("--model"), QStringLiteral("QVT-4104"), QStringLiteral("--time-scale"),
                    QStringLiteral("0.01")});
    qputenv("QVT_COM_PATTERN", sim.PortPattern().toLocal8Bit());
    QTemporaryDir dir;
    const QString drop = dir.filePath(QStringLiteral("mes-drop"));
    const QString settingsPath = dir.filePath(QStringLiteral("station.ini"));
    {
      QSettings settings(settingsPath, QSettings::IniFormat);
      settings.setValue(QStringLiteral("mes/folder"), drop);
    }
    ScriptedDialogs dialogs;
    TQVTForm form(FormServices{nullptr, nullptr, &dialogs, QString(), settingsPath});
    form.show();
    TestStatusPage& page = *form.TestStatusPanel;
    form.Serial1Click();
    form.SetComPortOkBtnClick();
    QVERIFY(form.State().Connected);
    form.ProDesPanel->LoadButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(form.State().ParamsLoaded, 20000);
    form.QVTPag->setCurrentWidget(form.TestMonTab);
    page.Device->DutEdit->setText(QStringLiteral("SN-MES-1"));
    page.StartBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(form.State().RunFinished && !form.State().TestRunning, 30000);
    auto* mark = form.findChild<QLabel*>(QStringLiteral("MesMark"));
    QVERIFY(mark);
    QTRY_VERIFY_WITH_TIMEOUT(mark->isVisible(), 10000);
    QCOMPARE(mark->text(), QStringLiteral("MES: 1 result(s) waiting"));
    QVERIFY(QDir().mkpath(drop));
    QTRY_VERIFY_WITH_TIMEOUT(!mark->isVisible(), 20000);
    const QStringList files = QDir(drop).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QFile file(QDir(drop).filePath(files.front()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value("dutSerial").toString(),
             QStringLiteral("SN-MES-1"));
    form.hide();
  }

  // A server that wants a password the password file does not hold: the
  // window asks through its dialogs (a hidden entry), once, and connects.
  void serverPasswordIsAskedThroughTheDialogs() {
    const std::optional<TestServer> server = TestServer::Find();
    if (!server) QSKIP("no PostgreSQL server programs");
    QFile passFile(server->passFile);
    QVERIFY(passFile.open(QIODevice::ReadOnly));
    const QString password = QString::fromLocal8Bit(passFile.readAll().trimmed()).section(u':', 4);
    qputenv("PGPASSFILE", QFile::encodeName(home_.filePath(QStringLiteral("no-such-pgpass"))));
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    dialogs.textAnswers = {password};
    {
      TQVTForm form(FormServices{nullptr, nullptr, &dialogs, server->url, dir.filePath(QStringLiteral("station.ini"))});
      QTRY_VERIFY_WITH_TIMEOUT(!form.Station()->Forwarder()->LinkText().isEmpty(), 20000);
      QCOMPARE(dialogs.Texts(ShownBox::Input),
               QStringList{QStringLiteral("Password for %1:").arg(ParseStoreUrl(server->url).Display())});
      QCOMPARE(dialogs.shown.front().caption, QStringLiteral("Result server"));
      QCOMPARE(form.Station()->Forwarder()->LinkText(), QStringLiteral("not encrypted"));
    }
    qputenv("PGPASSFILE", QFile::encodeName(server->passFile));
    QVERIFY(dialogs.Warnings().isEmpty());
  }

  // Told once, never connected to (not even libpq's local default); the
  // station's own file still records.
  void refusedServerAddress() {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    TQVTForm form(FormServices{nullptr, nullptr, &dialogs, QStringLiteral("postgresql://qvt:s3cret@127.0.0.1:1/results"),
                               dir.filePath(QStringLiteral("station.ini"))});
    QCOMPARE(dialogs.Warnings().size(), 1);
    const QString warning = dialogs.Warnings().front();
    QVERIFY2(warning.contains(QStringLiteral("\"postgresql://qvt@127.0.0.1:1/results\" holds a password")),
             qPrintable(warning));
    QVERIFY(!warning.contains(QStringLiteral("s3cret")));
    QVERIFY(!form.Station()->Forwarder());
    QVERIFY(!form.findChild<QLabel*>(QStringLiteral("ForwardMark")));
    QCOMPARE(form.Station()->Stores().localUrl, DefaultStoreUrl(form.State().ResultDir));
  }

 private:
  QTemporaryDir home_;
};

QTEST_MAIN(TestStationRecord)

#include "TestStationRecord.moc"
