#pragma once
// The "Loading" button and the load branch of the step timer tick. The main
// window owns the table, the state, the channel, the dialogs and the 10 ms
// one-shot StepTimer; it calls ProDesLoadBtnClick when the designer asks for a
// load and StepTimerLoadTick when the timer fires while IsLoadPanelVisible().

#include "common/Dialogs.h"
#include "common/FormState.h"
#include "designer/StepTable.h"
#include "link/CommandChannel.h"
#include "loader/ProcedureLoader.h"
#include "loader_ui/LoadParaQVTPanel.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QTabWidget;

namespace qvt {

struct LoadWiring {
  CommandChannel& channel;
  const StepTable& table;
  FormState& state;
  Dialogs& dialogs;
  QTabWidget* pageControl;      // QVTPag: disabled while a load runs
  QWidget* designerPage;        // ProDesTab: tells whether the designer page is active
  QWidget* designerPanel;       // ProDesPanel: disabled from the click to the end
  QAbstractButton* loadButton;  // ProDesLoadBtn
  QWidget* panelParent;         // the panel is centred over it
  std::function<void()> armStepTimer;
  // Select the designer cells of a failed field.
  std::function<void(int row, QList<int> columns)> selectDesignerCells;
  // Select the field's cell in the result row ResultRow when that row is filled.
  std::function<void(int resultColumn)> selectResultField;
  // A load failed while the test page was the active page: its idle state.
  std::function<void()> setTestPageIdle;
};

class LoadController : public QObject, private LoadProgress {
  Q_OBJECT
 public:
  explicit LoadController(LoadWiring wiring, QObject* parent = nullptr);
  ~LoadController() override;

  LoadParaQVTPanel* Panel() const { return panel_; }
  bool IsLoadPanelVisible() const;
  bool IsLoading() const { return loading_; }

  // Shows the panel, disables the designer and arms the timer; loads nothing.
  void ProDesLoadBtnClick();
  // The load branch of StepTimerTimer (the caller has stopped the timer).
  void StepTimerLoadTick();

 signals:
  // A load ended: whether every field was set and read back.
  void LoadFinished(bool loaded);

 private:
  void LoadStarting() override;
  void StepStarting(int step) override;
  void HidePanel() override;
  void SelectFailedField(int row, int column, int resultColumn) override;
  void LoadEnded(bool failed) override;

  bool DesignerPageActive() const;
  void EnableDesignerPanel();

  LoadWiring wiring_;
  QPointer<LoadParaQVTPanel> panel_;
  bool loading_ = false;
};

}  // namespace qvt
