// The main window's part of the production line: the scan to test, the
// attempts per device and the engineers' runs. Nothing of it is built while
// the station policy sets up no products and no attempt limit.

#include "access/ScanToTest.h"
#include "access_ui/StationAccessUi.h"
#include "app/Qvt.h"
#include "access/AuditEvents.h"
#include "access/AuditTrail.h"
#include "access/StationPolicyFile.h"
#include "app/ProductsDialog.h"
#include "app/StationLine.h"
#include "platform/ProcessAccount.h"
#include "app/StationRecording.h"
#include "designer_ui/ProcedureDesignerPage.h"
#include "loader_ui/LoadController.h"
#include "run_ui/TestStatusPage.h"
#include "station_ui/OperatorStation.h"

#include <QCheckBox>
#include <QLabel>
#include <QStatusBar>

namespace qvt {

// With named users an engineer's or admin's session is engineer mode. Without
// them the engineer lock's engineer mode shows a box the operator never gets,
// and the engineer marks a run as engineering with it.
bool TQVTForm::EngineerMode() const {
  if (access_ && access_->Active()) {
    const std::optional<StationUser>& user = access_->User();
    return user && (user->role == Role::Engineer || user->role == Role::Administrator);
  }
  return engineeringCheck_ && engineeringCheck_->isVisibleTo(this) && engineeringCheck_->isChecked();
}

void TQVTForm::BuildStationLine() {
  if (!access_) return;
  if (!LineSetUp(access_->Policy())) {
    // Named users without the line: the run still names its user's id.
    if (access_->Active())
      station_->SetLineFields([this](RunOpening& opening) {
        if (access_->User()) opening.operatorId = access_->User()->id;
      });
    return;
  }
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
  wiring.takeAsLoaded = [this] {
    if (!AllowGuarded(GuardedAction::LoadReleased)) return false;
    state_.ParamsLoaded = true;
    return true;
  };
  wiring.openedFileSha256 = [this] { return DescribeProcedure(steps_, ProDesPanel->ProcedurePath()).fileSha256Hex; };
  wiring.instrumentSerial = [this] { return QString::fromLatin1(state_.SerialNo).trimmed(); };
  wiring.openedFilePath = [this] { return ProDesPanel->ProcedurePath(); };
  // Over every station of the store: the station's own file and the server.
  wiring.attemptsSoFar = [this](const QString& part, const QString& serial, StoreStatus* status) {
    if (!station_->Chain().Records()) {
      *status = StoreStatus::Failed(
          StoreFault::CannotOpen,
          QStringLiteral("No result store is in use: the attempts of DUT %1 cannot be counted.").arg(serial));
      return 0;
    }
    return station_->Chain().Attempts().RunsSoFar(part, serial, status);
  };
  wiring.userId = [this]() -> QString {
    return access_->Active() && access_->User() ? access_->User()->id : QString();
  };
  wiring.engineerMode = [this] { return EngineerMode(); };
  stationLine_ = std::make_unique<StationLine>(wiring);
  // Every path to the instrument passes the tap: the terminal, Common
  // Utility, a load, a reconnect. Only a run's own commands leave the mark.
  // The window's members go before the port is closed: each call asks first.
  auto forget = [this] {
    if (stationLine_) stationLine_->Verified().Forget();
  };
  tap_->SetWatcher({[this](const QByteArray&) {
                      if (stationLine_) stationLine_->Verified().Written(state_.TestRunning);
                    },
                    {}, forget, forget});

  TestStatusPanel->SetDutScanHandler([this] { return stationLine_->TakeDutScan(); });
  TestStatusPanel->SetStartRefusal([this] {
    const QString calibration = CalibrationStartRefusal();
    return calibration.isEmpty() ? stationLine_->StartRefusal() : calibration;
  });
  station_->SetLineFields([this](RunOpening& opening) { stationLine_->FillOpening(opening); });
  station_->Chain().AddSink(stationLine_.get());
  desk_->SetDeviceYieldShown(true);

  if (access_->Active()) return;
  engineeringCheck_ = new QCheckBox(QStringLiteral("Engineering run"), this);
  engineeringCheck_->setObjectName(QStringLiteral("EngineeringRunCheck"));
  engineeringCheck_->setToolTip(QStringLiteral("Kept out of the yield, the attempts and the statistics' default"));
  engineeringCheck_->setFocusPolicy(Qt::NoFocus);
  statusBar()->addPermanentWidget(engineeringCheck_);
  auto follow = [this] {
    const bool engineer = desk_->Lock().Enabled() && !desk_->Lock().OperatorMode();
    if (!engineer) engineeringCheck_->setChecked(false);
    engineeringCheck_->setVisible(engineer);
  };
  connect(&desk_->Gate(), &EngineerGate::ModeChanged, this, follow);
  follow();
}

namespace {
QString ProductsText(const std::vector<ProductEntry>& products) {
  QStringList entries;
  for (const ProductEntry& entry : products) entries << ProductValueText(entry);
  return entries.join(QStringLiteral("; "));
}
}  // namespace

void TQVTForm::EditProducts(QWidget* parent) {
  const PolicyFileRead read = ReadPolicyFile(policyPath_);
  if (read.state == PolicyFileState::Unreadable || read.state == PolicyFileState::Malformed) {
    dialogs_->ShowWarning(read.message, state_.MsgCaption);
    return;
  }
  // A window told of no policy has none to change.
  const bool writable = !policyPath_.isEmpty() && PolicyFileWritable(policyPath_);
  ProductsDialog dialog(read.policy.products, writable, *dialogs_, state_.ProcDir, parent);
  if (dialog.exec() != QDialog::Accepted || !writable) return;
  StationPolicy policy = read.policy;
  policy.products = dialog.Products();
  if (policy.products == read.policy.products) return;
  // The table is part of the station policy: whoever may open Station
  // Settings may look at it, only who may change the policy writes it.
  if (!AllowGuarded(GuardedAction::StationPolicy)) return;
  // As the station commands do: no change that the audit trail cannot keep.
  StoreRecorder* recorder = station_->Recorder();
  auto* store = recorder ? dynamic_cast<SqlResultStore*>(recorder->Store()) : nullptr;
  if (!store) {
    dialogs_->ShowWarning(QStringLiteral("The products were not changed: the audit trail cannot be written "
                                         "(no result store)."),
                          state_.MsgCaption);
    return;
  }
  QString error;
  if (!WritePolicyFile(policyPath_, policy, &error)) {
    dialogs_->ShowWarning(error, state_.MsgCaption);
    return;
  }
  const QString actor = access_ && access_->Active() && access_->User()
                            ? access_->User()->id
                            : QStringLiteral("system:") + ProcessAccountName();
  AuditTrail trail(*store, StationRecording::HostName(), [] { return QDateTime::currentDateTimeUtc(); });
  const StoreStatus status = trail.Record(actor, audit::kPolicyChanged, QStringLiteral("products"),
                                          ProductsText(read.policy.products), ProductsText(policy.products));
  if (!status.ok)
    dialogs_->ShowWarning(QStringLiteral("The products were changed, but their audit entry could not be written: %1")
                              .arg(status.message.section(u'\n', 0, 0)),
                          state_.MsgCaption);
}

}  // namespace qvt
