// The main window's part of the production line: the scan to test, the
// attempts per device and the engineers' runs. Nothing of it is built while
// the station policy sets up no products and no attempt limit.

#include "access/ScanToTest.h"
#include "access_ui/StationAccessUi.h"
#include "app/Qvt.h"
#include "app/StationLine.h"
#include "app/StationRecording.h"
#include "designer_ui/ProcedureDesignerPage.h"
#include "loader_ui/LoadController.h"
#include "run_ui/TestStatusPage.h"
#include "station_ui/OperatorStation.h"

#include <QLabel>
#include <QStatusBar>

namespace qvt {

bool TQVTForm::EngineerMode() const {
  if (access_ && access_->Active()) {
    const std::optional<StationUser>& user = access_->User();
    return user && (user->role == Role::Engineer || user->role == Role::Administrator);
  }
  return desk_->Lock().Enabled() && !desk_->Lock().OperatorMode();
}

void TQVTForm::BuildStationLine() {
  if (!access_ || !LineSetUp(access_->Policy())) return;
  auto* label = new QLabel(this);
  label->setObjectName(QStringLiteral("LineStatus"));
  label->hide();
  statusBar()->addPermanentWidget(label);

  LineWiring wiring;
  wiring.policy = &access_->Policy();
  wiring.dialogs = dialogs_;
  wiring.caption = state_.MsgCaption;
  wiring.page = TestStatusPanel;
  wiring.statusLabel = label;
  wiring.selectionRefusal = [this]() -> QString {
    if (LoadInProgress() || state_.TestRunning)
      return QStringLiteral("A load or a test is under way: the scan selects nothing now.");
    if (!state_.Connected) return QStringLiteral("No instrument is connected: the scan selects nothing.");
    if (DesignerHasUnsavedChanges())
      return QStringLiteral("The Procedure Designer is editing a procedure: save or cancel it before a scan "
                            "selects another.");
    return {};
  };
  wiring.openProcedure = [this](const QString& path) { return ProDesPanel->OpenProcedureFile(path); };
  wiring.loadProcedure = [this](std::function<void(bool)> done) {
    if (!AllowGuarded(GuardedAction::LoadReleased)) {
      done(false);
      return;
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(Loader, &LoadController::LoadFinished, this, [once, done](bool loaded) {
      disconnect(*once);
      done(loaded);
    });
    Loader->ProDesLoadBtnClick();
  };
  wiring.store = [this]() -> ResultStore* {
    StoreRecorder* recorder = station_->Recorder();
    return recorder ? recorder->Store() : nullptr;
  };
  wiring.userId = [this]() -> QString {
    return access_->Active() && access_->User() ? access_->User()->id : QString();
  };
  wiring.engineerMode = [this] { return EngineerMode(); };
  stationLine_ = std::make_unique<StationLine>(wiring);

  TestStatusPanel->SetDutScanHandler([this] { return stationLine_->TakeDutScan(); });
  TestStatusPanel->SetStartRefusal([this] {
    const QString calibration = CalibrationStartRefusal();
    return calibration.isEmpty() ? stationLine_->StartRefusal() : calibration;
  });
  station_->SetLineFields([this](RunOpening& opening) { stationLine_->FillOpening(opening); });
  station_->Chain().AddSink(stationLine_.get());
  desk_->SetDeviceYieldShown(true);
}

}  // namespace qvt
