/*
 * Runs a load in two stages: the click only puts up the panel, disables the designer and arms the
 * timer, and the later tick runs LoadProcedure to its end with this object as its LoadProgress.
 * The loader calls the overrides from inside that call. The outcome is read from ExchangeFailed,
 * kept in ParamsLoaded and then emitted.
 */
#include "loader_ui/LoadController.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTabWidget>

namespace qvt {

LoadController::LoadController(LoadWiring wiring, QObject* parent)
    : QObject(parent), wiring_(std::move(wiring)), panel_(new LoadParaQVTPanel(wiring_.panelParent)) {}

// The QPointer reads null when the parent widget was destroyed first and took the panel with it.
LoadController::~LoadController() {
  // Without a parent the panel is ours to delete.
  if (panel_ && !panel_->parentWidget()) delete panel_;
}

// isHidden() asks about the panel itself, so it counts as shown even while its parent is not
// visible.
bool LoadController::IsLoadPanelVisible() const { return panel_ && !panel_->isHidden(); }

void LoadController::ProDesLoadBtnClick() {
  if (loading_ || !panel_) return;
  panel_->ShowOverParent();
  if (wiring_.designerPanel) wiring_.designerPanel->setEnabled(false);
  if (wiring_.armStepTimer) wiring_.armStepTimer();
}

void LoadController::StepTimerLoadTick() {
  // StepStarting processes events in the middle of a load, so a tick can arrive here again;
  // loading_ turns it away.
  if (loading_ || !IsLoadPanelVisible()) return;
  loading_ = true;
  if (wiring_.loadButton) wiring_.loadButton->setEnabled(false);
  LoaderContext context{wiring_.channel, wiring_.table, wiring_.state, wiring_.dialogs, *this};
  LoadProcedure(context);
  if (wiring_.state.ExchangeFailed) {
    wiring_.state.ParamsLoaded = false;
    if (wiring_.loadButton) wiring_.loadButton->setEnabled(true);
  } else {
    wiring_.state.ParamsLoaded = true;
    // LoadEnded(false) only enables the page control, so after a success the panel and the
    // designer are put back here.
    HidePanel();
    if (DesignerPageActive()) EnableDesignerPanel();
  }
  // Cleared before the signal, so a directly connected slot may already ask for the next load.
  loading_ = false;
  emit LoadFinished(wiring_.state.ParamsLoaded);
}

void LoadController::LoadStarting() {
  if (wiring_.pageControl) wiring_.pageControl->setEnabled(false);
}

void LoadController::StepStarting(int step) {
  if (panel_) {
    panel_->SetStepCaption(step);
    panel_->repaint();
  }
  // One pass, so the caption shows; the controls that could start anything
  // are disabled and the panel holds the focus.
  QCoreApplication::processEvents();
}

void LoadController::HidePanel() {
  if (panel_) panel_->hide();
}

void LoadController::SelectFailedField(int row, int column, int resultColumn) {
  if (wiring_.selectDesignerCells) wiring_.selectDesignerCells(row, QList<int>{column});
  if (wiring_.selectResultField) wiring_.selectResultField(resultColumn);
}

void LoadController::LoadEnded(bool failed) {
  if (wiring_.pageControl) wiring_.pageControl->setEnabled(true);
  if (!failed) return;
  if (DesignerPageActive()) {
    EnableDesignerPanel();
  } else if (wiring_.setTestPageIdle) {
    wiring_.setTestPageIdle();
  }
}

bool LoadController::DesignerPageActive() const {
  if (!wiring_.pageControl || !wiring_.designerPage) return true;
  return wiring_.pageControl->currentWidget() == wiring_.designerPage;
}

void LoadController::EnableDesignerPanel() {
  if (!wiring_.designerPanel) return;
  wiring_.designerPanel->setEnabled(true);
  wiring_.designerPanel->setFocus(Qt::OtherFocusReason);
}

}  // namespace qvt
