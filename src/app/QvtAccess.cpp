// The main window's part of named users: the station access object, its
// menu and status bar field, and the guards that ask it.

#include "access/StationPolicyFile.h"
#include "access_ui/StationAccessUi.h"
#include "app/Qvt.h"
#include "app/StationRecording.h"
#include "designer_ui/ProcedureDesignerPage.h"
#include "link_ui/CommonUtilityPanel.h"
#include "run_ui/DeviceEntries.h"
#include "run_ui/TestStatusPage.h"
#include "station_ui/OperatorStation.h"

#include <QFileInfo>
#include <QPushButton>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

namespace qvt {

void TQVTForm::BuildStationAccess(const FormServices& services) {
  AccessWiring wiring;
  wiring.window = this;
  wiring.dialogs = dialogs_;
  wiring.policyPath = services.policyFile;
  policyPath_ = wiring.policyPath;
  wiring.station = StationRecording::HostName();
  wiring.store = [this]() -> SqlResultStore* {
    StoreRecorder* recorder = station_->Recorder();
    return recorder ? dynamic_cast<SqlResultStore*>(recorder->Store()) : nullptr;
  };
  wiring.testRunning = [this] { return state_.TestRunning; };
  wiring.procedurePath = [this] { return ProDesPanel->ProcedurePath(); };
  wiring.steps = &steps_;
  wiring.operatorEdit = TestStatusPanel->Device->OperatorEdit;
  wiring.loopEdit = TestStatusPanel->LoopEdit;
  wiring.singleRadio = TestStatusPanel->SingleRadio;
  wiring.sequenceRadio = TestStatusPanel->SequenceRadio;
  // Nothing of it shows while the station has no named users.
  auto* userLabel = new QLabel(this);
  userLabel->setObjectName(QStringLiteral("UserStatus"));
  userLabel->hide();
  wiring.statusLabel = userLabel;
  access_ = std::make_unique<StationAccessUi>(wiring);
  if (!access_->Active()) {
    delete userLabel;
    return;
  }
  statusBar()->addPermanentWidget(userLabel);
  if (StoreRecorder* recorder = station_->Recorder())
    recorder->SetMovedAside([this](ResultStore& fresh, const QString& from, const QString& to) {
      auto* sql = dynamic_cast<SqlResultStore*>(&fresh);
      return !sql || access_->StoreRenamed(*sql, from, to);
    });
  access_->AddMenu(menuBar());
  // Every start, the serial scan's click from code as much as the button.
  TestStatusPanel->SetStartGuard([this] { return access_->AllowStart(); });
  // An edit begun under an engineer's rights is not the next user's to
  // save, nor the Common Utility overlay's entries theirs to send.
  connect(access_.get(), &StationAccessUi::LoggedOut, this, [this] {
    if (ProDesPanel->InEditMode()) ProDesPanel->SetDesignerMode(QStringLiteral("Cancel"));
    if (!CommonUtilityPanel_->isVisible()) return;
    if (auto* cancel = CommonUtilityPanel_->findChild<QPushButton*>(QStringLiteral("CommonUtilityCancelBtn")))
      cancel->click();
  });
  ProDesPanel->SetChangeGuard([this] { return AllowGuarded(GuardedAction::Design); });
  connect(ProDesPanel, &ProcedureDesignerPage::DesignerModeChanged, access_.get(), [this](bool editing) {
    if (editing) access_->ProcedureEditStarted();
  });
  connect(ProDesPanel, &ProcedureDesignerPage::Saved, access_.get(), &StationAccessUi::ProcedureSaved);
  desk_->SetResetGuard([this] { return AllowGuarded(GuardedAction::ResetCounters); });
  desk_->SetStatisticsGuard([this] { return AllowGuarded(GuardedAction::Statistics); });
  connect(desk_.get(), &OperatorStation::ShiftCountersReset, access_.get(), [this](int passed, int failed, int stopped) {
    access_->CountersReset(QStringLiteral("passed %1, failed %2, stopped %3").arg(passed).arg(failed).arg(stopped));
  });
  // Once the window shows: the log-in at start.
  QTimer::singleShot(0, access_.get(), [this] { access_->LogIn(); });
}

bool TQVTForm::AllowGuarded(GuardedAction action) {
  if (!access_ || !access_->Active()) {
    // The described program: the engineer lock guards what it always did.
    switch (action) {
      case GuardedAction::Design:
      case GuardedAction::CommonUtility:
        return desk_->Gate().Allow();
      default:
        return true;
    }
  }
  if (action == GuardedAction::LoadReleased) return access_->AllowLoad();
  return access_->Allow(action);
}

}  // namespace qvt
