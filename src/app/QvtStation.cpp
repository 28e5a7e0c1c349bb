// The main window's part of the station's record: the result store every run
// goes to, the DUT and operator entries, and the station settings.

#include "app/Qvt.h"
#include "app/StationRecording.h"
#include "app/StationSettingsDialog.h"
#include "designer_ui/ProcedureDesignerPage.h"
#include "run_ui/DeviceEntries.h"
#include "run_ui/TestStatusPage.h"
#include "store/StoreUrl.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QSettings>

namespace qvt {

void TQVTForm::BuildStationRecording(const FormServices& services) {
  settings_ = services.settingsFile.isEmpty()
                  ? std::make_unique<QSettings>(QStringLiteral("QVT-4000"), QStringLiteral("QVT-4000"))
                  : std::make_unique<QSettings>(services.settingsFile, QSettings::IniFormat);
  const QString url = services.storeUrl.isEmpty()
                          ? ChooseStoreUrl(QCoreApplication::arguments(),
                                           qEnvironmentVariable(kStoreEnvironment), state_.ResultDir)
                          : services.storeUrl;
  DeviceEntries* device = TestStatusPanel->Device;
  station_ = std::make_unique<StationRecording>(
      StationSources{state_, steps_, [this] { return ProDesPanel->ProcedurePath(); },
                     [device] { return device->DutSerial(); }, [device] { return device->OperatorName(); }},
      url, *dialogs_);
  station_->SetSettings(LoadStationSettings(*settings_));
  device->OperatorEdit->setText(station_->Settings().operatorName);
  // The operator stays entered for the next start of the program.
  connect(device->OperatorEdit, &QLineEdit::editingFinished, this, [this, device] {
    StationSettings settings = station_->Settings();
    if (settings.operatorName == device->OperatorName()) return;
    settings.operatorName = device->OperatorName();
    station_->SetSettings(settings);
    SaveStationSettings(*settings_, settings);
  });
  TestStatusPanel->SetJournal(&station_->Journal(), station_.get());
  ApplyStationSettings();
}

void TQVTForm::ApplyStationSettings() {
  TestStatusPanel->SetDutSerialRequired(station_->Settings().askDutSerialAtStart);
}

void TQVTForm::StationSettings1Click() {
  if (LoadInProgress() || state_.TestRunning) return;
  StationSettingsDialog dialog(station_->Settings(), StationRecording::HostName(),
                               ParseStoreUrl(station_->Recorder().Url()).path.isEmpty()
                                   ? station_->Recorder().Url()
                                   : ParseStoreUrl(station_->Recorder().Url()).path,
                               this);
  if (dialog.exec() != QDialog::Accepted) return;
  station_->SetSettings(dialog.Settings());
  SaveStationSettings(*settings_, station_->Settings());
  ApplyStationSettings();
}

}  // namespace qvt
