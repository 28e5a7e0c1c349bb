// The main window's part of the station's record: the result store every run
// goes to, the DUT and operator entries, and the station settings.

#include "app/Qvt.h"
#include "access/AuditEvents.h"
#include "access/Roles.h"
#include "access_ui/StationAccessUi.h"
#include "app/StationSettingChanges.h"
#include "app/StationRecording.h"
#include "app/StationSettingsDialog.h"
#include "app/StoreFaultNotice.h"
#include "designer_ui/ProcedureDesignerPage.h"
#include "run_ui/DeviceEntries.h"
#include "run_ui/TestStatusPage.h"
#include "access/StationPolicyFile.h"
#include "station/CalibrationDue.h"
#include "station_ui/OperatorStation.h"
#include "store/SessionPasswords.h"
#include "store/StoreForwarder.h"
#include "store/StoreUrl.h"

#include <QCoreApplication>
#include <QLabel>
#include <QStatusBar>
#include <QLineEdit>
#include <QSettings>

namespace qvt {

// Builds in dependency order: settings first, then the store choice, then station_, then the
// notice that reports its faults. StartForwarding and ApplyStationSettings come last because both
// read station_, and the forwarder's handlers call storeNotice_.
void TQVTForm::BuildStationRecording(const FormServices& services) {
  // A named settings file is read as INI; otherwise QSettings uses the platform's native place and
  // format.
  settings_ = services.settingsFile.isEmpty()
                  ? std::make_unique<QSettings>(QStringLiteral("QVT-4000"), QStringLiteral("QVT-4000"))
                  : std::make_unique<QSettings>(services.settingsFile, QSettings::IniFormat);
  // A URL passed in by the caller bypasses the command line, the environment and the saved
  // setting. Either way the result is only a candidate: the store opened below is station.url,
  // which the policy may have decided.
  const QString url = services.storeUrl.isEmpty()
                          ? ChooseStoreUrl(QCoreApplication::arguments(),
                                           qEnvironmentVariable(kStoreEnvironment), state_.ResultDir,
                                           settings_->value(kStoreSettingKey).toString().trimmed())
                          : services.storeUrl;
  // The administrator's store, where the policy names one: the same rule
  // as qvt-run's, so runs, audit entries and log-ins are in one place.
  const StationStoreChoice station =
      StationStoreUnderPolicy(ReadPolicyFile(services.policyFile).policy.storeUrl, {}, url);
  // The lambdas below hold this pointer and read the entries when they are called, so a run gets
  // the serial and operator entered by then, not those present while the window is built.
  DeviceEntries* device = TestStatusPanel->Device;
  station_ = std::make_unique<StationRecording>(
      StationSources{state_, steps_, [this] { return ProDesPanel->ProcedurePath(); },
                     [device] { return device->DutSerial(); }, [device] { return device->OperatorName(); },
                     [this](const ProcedureInfo& procedure) {
                       // access_ is still null here, since BuildStationAccess itself needs
                       // station_. Until it exists, a run gets an empty ReleaseInfo.
                       return access_ ? access_->ReleaseOfRun(procedure) : ReleaseInfo{};
                     }},
      station.url, state_.ResultDir, *dialogs_, LoadMesSinkSettings(*settings_));
  // A store fault never holds the run: a mark and a note now, the box after it.
  storeNotice_ = std::make_unique<StoreFaultNotice>(
      *statusBar(), *dialogs_, state_.MsgCaption, [this] { return state_.TestRunning; }, this);
  if (StoreRecorder* recorder = station_->Recorder()) {
    recorder->SetWarningSink([this](const QString& text) { storeNotice_->StoreFault(text); });
    recorder->SetRecovered([this] { storeNotice_->StoreRecovered(); });
  }
  // Loaded before the operator field is filled from it. setText does not emit editingFinished, so
  // filling the field saves nothing back.
  station_->SetSettings(LoadStationSettings(*settings_));
  device->OperatorEdit->setText(station_->Settings().operatorName);
  // The operator stays entered for the next start of the program.
  connect(device->OperatorEdit, &QLineEdit::editingFinished, this, [this, device] {
    // Starts from the settings as they stand now, so that saving a new name does not undo what the
    // settings dialog changed in the meantime.
    StationSettings settings = station_->Settings();
    // editingFinished also comes when the field merely loses focus; an unchanged name then costs
    // no write.
    if (settings.operatorName == device->OperatorName()) return;
    settings.operatorName = device->OperatorName();
    station_->SetSettings(settings);
    SaveStationSettings(*settings_, settings);
  });
  station_->Chain().AddSink(storeNotice_.get());
  TestStatusPanel->SetJournal(&station_->Chain(), station_.get());
  StartForwarding();
  ApplyStationSettings();
}

// Three cases: without a forwarder nothing happens; with MES sinks alone only their mark is built;
// with a server the link, password and row signals are wired too. In both forwarding cases the
// signals are connected before the chain starts forwarding, so that none of the first ones is
// missed.
void TQVTForm::StartForwarding() {
  StoreForwarder* forwarder = station_->Forwarder();
  if (!forwarder) return;
  if (forwarder->HasSinks()) WatchMesSinks(*forwarder);
  if (!forwarder->HasServer()) {
    station_->Chain().StartForwarding();
    return;
  }
  forwardMark_ = new QLabel(this);
  forwardMark_->setObjectName(QStringLiteral("ForwardMark"));
  forwardMark_->hide();
  statusBar()->addPermanentWidget(forwardMark_);
  // With 3 rows the mark reads "Result server: 3 row(s) waiting"; at 0 it hides, and the notice is
  // told that the server has recovered.
  connect(forwarder, &StoreForwarder::waitingRowsChanged, this, [this](int rows) {
    forwardMark_->setText(QStringLiteral("Result server: %1 row(s) waiting").arg(rows));
    forwardMark_->setVisible(rows > 0);
    if (rows == 0) storeNotice_->ServerRecovered();
  });
  // Whether the link is encrypted and the server's certificate verified.
  connect(forwarder, &StoreForwarder::serverLink, this, [this, forwarder](const QString& link) {
    forwardMark_->setToolTip(QStringLiteral("Result server %1: %2").arg(forwarder->Server(), link));
  });
  // One message per fault: the forwarder itself keeps quiet until it clears.
  // An outage shorter than the notice's grace shows only the status mark.
  connect(forwarder, &StoreForwarder::problem, this,
          [this](const QString& text) { storeNotice_->ServerProblem(text); });
  // A cancelled or empty answer leaves the forwarder as it was. A given password is remembered
  // before the nudge, so that it is already there when the forwarder acts on it.
  connect(forwarder, &StoreForwarder::passwordNeeded, this, [this, forwarder](const QString& server) {
    const std::optional<QString> password = AskServerPassword(server);
    if (!password || password->isEmpty()) return;
    sessionpasswords::Remember(server, *password);
    forwarder->Nudge();
  });
  station_->Chain().StartForwarding();
}

void TQVTForm::WatchMesSinks(StoreForwarder& forwarder) {
  // Beside the server's count: what the plant's MES is still owed.
  mesMark_ = new QLabel(this);
  mesMark_->setObjectName(QStringLiteral("MesMark"));
  mesMark_->hide();
  statusBar()->addPermanentWidget(mesMark_);
  // Unlike the server's count, zero here only hides the mark; recovery is reported by sinksBack
  // below.
  connect(&forwarder, &StoreForwarder::waitingMessagesChanged, this, [this](int messages) {
    mesMark_->setText(QStringLiteral("MES: %1 result(s) waiting").arg(messages));
    mesMark_->setVisible(messages > 0);
  });
  // The latest problem stays readable as the mark's tooltip until sinksBack clears it, even after
  // the notice has been dismissed.
  connect(&forwarder, &StoreForwarder::messageProblem, this, [this](const QString& text) {
    mesMark_->setToolTip(text);
    storeNotice_->MesProblem(text);
  });
  connect(&forwarder, &StoreForwarder::sinksBack, this, [this] {
    mesMark_->setToolTip(QString());
    storeNotice_->MesRecovered();
  });
  // Refused for good: said once, the result stays on record.
  connect(&forwarder, &StoreForwarder::messageRefused, this,
          [this](const QString& text) { storeNotice_->MesRefused(text); });
}

std::optional<QString> TQVTForm::AskServerPassword(const QString& server) {
  // Kept in this process's memory for the session only.
  return dialogs_->AskSecret(QStringLiteral("Result server"), QStringLiteral("Password for %1:").arg(server));
}

// Runs once while the window is built and again after each accepted settings dialog. The mark
// doubles as the "already set up" flag: without that test, every change of settings would add
// another label and another timer connection.
void TQVTForm::ApplyStationSettings() {
  TestStatusPanel->SetDutSerialRequired(station_->Settings().askDutSerialAtStart);
  if (!calibrationMark_) {
    calibrationMark_ = new QLabel(this);
    calibrationMark_->setObjectName(QStringLiteral("CalibrationMark"));
    calibrationMark_->setStyleSheet(QStringLiteral("color: #a04000; font-weight: bold"));
    calibrationMark_->hide();
    statusBar()->addPermanentWidget(calibrationMark_);
    // Must stay inside the one-time block. BuildStationLine later sets a refusal that asks for
    // calibration first and then for the line; setting this one again would put the calibration
    // check alone in its place.
    TestStatusPanel->SetStartRefusal([this] { return CalibrationStartRefusal(); });
    // A station left on for days still hears of the date coming.
    calibrationTimer_.setInterval(60 * 60 * 1000);
    connect(&calibrationTimer_, &QTimer::timeout, this, &TQVTForm::CheckCalibration);
    calibrationTimer_.start();
  }
  // Outside the block, so that a changed due date shows at once instead of at the next hourly
  // tick.
  CheckCalibration();
}

namespace {
const QString kCalibrationWarnedOn = QStringLiteral("calibration/warnedOn");
}  // namespace

// Called on every hourly tick as well as after a settings change. The mark is refreshed each time,
// while the box is limited to one per instrument serial and day.
void TQVTForm::CheckCalibration() {
  if (!calibrationMark_) return;
  const QString serial = QString::fromLatin1(state_.SerialNo).trimmed();
  const QDate today = QDate::currentDate();
  // A serial without an entry yields a default one, so the lookup needs no separate test.
  const QDate due = station_->Settings().calibrations.value(serial).dueDate;
  // Without a connection the notice is empty, which hides the mark and ends the check before the
  // box.
  const QString notice = state_.Connected ? CalibrationNotice(serial, due, today) : QString();
  calibrationMark_->setText(notice);
  calibrationMark_->setVisible(!notice.isEmpty());
  if (notice.isEmpty()) return;
  // Hex keeps any serial a single plain key, since a slash would open a new settings group: "A/1"
  // becomes calibration/warnedOn/412f31.
  const QString key = kCalibrationWarnedOn + u'/' + QString::fromLatin1(serial.toUtf8().toHex());
  if (settings_->value(key).toString() == today.toString(Qt::ISODate)) return;
  // Stored before the box opens, so that a timer tick while it is still open finds today's date
  // and does not raise a second one. Being in the settings file, it also holds across a restart on
  // the same day.
  settings_->setValue(key, today.toString(Qt::ISODate));
  settings_->sync();
  dialogs_->ShowWarning(notice, state_.MsgCaption);
}

QString TQVTForm::CalibrationStartRefusal() const {
  const QString serial = QString::fromLatin1(state_.SerialNo).trimmed();
  const QDate due = station_->Settings().calibrations.value(serial).dueDate;
  // The qvt:: prefix is needed: inside the class the bare name finds this method, not the free
  // function that decides. The station's own setting and the policy's calibrationBlock go in
  // separately; while access_ is null the latter counts as false.
  return qvt::CalibrationStartRefusal(serial, due, QDate::currentDate(),
                                      station_->Settings().refuseStartWhenCalibrationPast,
                                      access_ && access_->Policy().calibrationBlock);
}

// The guard is asked last, so nobody is asked to unlock anything while a load or test would refuse
// the dialog anyway. It shares the Common Utility's guard, which without named users is the
// engineer lock.
void TQVTForm::StationSettings1Click() {
  if (LoadInProgress() || state_.TestRunning || !AllowGuarded(GuardedAction::CommonUtility)) return;
  // A store with a file path is shown by that path, any other by its display form.
  const StoreUrl store = ParseStoreUrl(station_->Stores().localUrl);
  QString link;
  if (StoreForwarder* forwarder = station_->Forwarder()) {
    link = forwarder->LinkText();
    if (link.isEmpty()) link = QStringLiteral("not connected yet");
    link = QStringLiteral("%1: %2").arg(forwarder->Server(), link);
  }
  StationSettings current = station_->Settings();
  // Kept by the connections since the program started.
  current.describedPacingOnly = DescribedPacingOnlySerials(*settings_);
  StationSettingsDialog dialog(current, StationRecording::HostName(),
                               store.path.isEmpty() ? store.Display() : store.path, this, link);
  dialog.ShowCalibrationOf(state_.Connected ? QString::fromLatin1(state_.SerialNo).trimmed() : QString());
  // EditProducts writes the policy file by itself, so products changed there remain changed even
  // if this dialog is then cancelled.
  connect(&dialog, &StationSettingsDialog::ProductsRequested, this, [this, &dialog] { EditProducts(&dialog); });
  if (dialog.exec() != QDialog::Accepted) return;
  // Compared before SetSettings below, which replaces the old values the audit entries need. A
  // changed store setting is recorded as a server change, everything else as an ordinary setting
  // change.
  for (const SettingChange& change : StationSettingChanges(station_->Settings(), dialog.Settings()))
    access_->SettingChanged(change.key == kStoreSettingKey ? audit::kServerChanged : audit::kSettingChanged,
                            change.key, change.oldValue, change.newValue);
  // Saving and applying both read the settings back from station_, so it has to take them first.
  station_->SetSettings(dialog.Settings());
  SaveStationSettings(*settings_, station_->Settings());
  ApplyStationSettings();
}

}  // namespace qvt
