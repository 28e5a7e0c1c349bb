#pragma once
// The "Test Status Monitor" page (the content of TestStatusPanel): the header
// strip with the model and function labels, the "Test Mode" group, the result
// grid and the Start, Stop, Save and Clear Test Result buttons. The run rules
// live in RunController; this page only shows them.
//
// The main window owns the state, the step table, the channel, the dialogs,
// the serial line and the 10 ms one-shot step timer, and wires:
//   SerialLine::CharactersReceived(int) -> QVTComRxChar
//   StepTimer tick (no load panel shown)  -> StepTimerTimer
//   GoOffline                             -> ResetForOffline

#include "common/Dialogs.h"
#include "common/FormState.h"
#include "designer/StepTable.h"
#include "link/CommandChannel.h"
#include "link/Identification.h"
#include "run/ResultSaving.h"
#include "run/ResultTable.h"
#include "run/RunController.h"
#include "run/RunView.h"

#include <QWidget>

#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qvt {

class DeviceEntries;
class ResultGridModel;
class ResultGridView;

class TestStatusPage final : public QWidget, private RunView {
  Q_OBJECT
 public:
  // armStepTimer starts the main window's one-shot 10 ms StepTimer;
  // showReceived gets the collected text of each completed received line for
  // the terminal page's memo (its whole new content).
  TestStatusPage(FormState& state, CommandChannel& channel, Dialogs& dialogs,
                 const StepTable& steps, std::function<void()> armStepTimer,
                 std::function<void(const QByteArray&)> showReceived, QWidget* parent = nullptr);
  ~TestStatusPage() override;

  void QVTComRxChar(int count);
  void StepTimerTimer();
  // The test-page part of going off line: Test Mode, Start, Save and Clear
  // enabled, Stop disabled, yellow highlight, model caption "QVT-4000".
  void ResetForOffline();
  bool IsRunning() const;

  // The labels set at connection.
  void SetModelCaption(const QString& caption);
  // index 1..3 = ModeInfLab1..3; an empty caption leaves the text as it is.
  void SetFunctionLabel(int index, const QString& caption, const QPoint& position, bool visible);
  // All four from the accepted-model table.
  void ShowModelLabels(const AcceptedModel& model);

  // Every run is told to `journal` with what `context` knows of it; after a
  // run ends the DUT entry is emptied for the next device when a serial is
  // asked for at each Start.
  void SetJournal(RunJournal* journal, const RunContextSource* context);
  // Start refuses an empty DUT entry.
  void SetDutSerialRequired(bool required) { dutSerialRequired_ = required; }
  // Asked before a start that would run: a text refuses it with a warning.
  void SetStartRefusal(std::function<QString()> refusal) { startRefusal_ = std::move(refusal); }
  // Asked first by every start (the button, Enter, a click from code):
  // false refuses it, the guard having said why.
  void SetStartGuard(std::function<bool()> guard) { startGuard_ = std::move(guard); }
  // Enter in the DUT entry goes to `handler` first; true: it took the scan.
  void SetDutScanHandler(std::function<bool()> handler) { dutScan_ = std::move(handler); }

  ResultTable& Results() { return results_; }
  RunController& Controller() { return *controller_; }
  ResultSaving& Saving() { return *saving_; }

  // Components by their names, for the main window and tests.
  QLabel* TypeModeNoLab = nullptr;
  QLabel* ModeInfLab1 = nullptr;
  QLabel* ModeInfLab2 = nullptr;
  QLabel* ModeInfLab3 = nullptr;
  QGroupBox* TestModeGroupBox = nullptr;
  QGroupBox* TestModeRadio = nullptr;
  QRadioButton* SingleRadio = nullptr;
  QRadioButton* SequenceRadio = nullptr;
  QLineEdit* LoopEdit = nullptr;
  QGroupBox* TestResultGroupBox = nullptr;
  ResultGridView* TestResultGrid = nullptr;
  QPushButton* StartBtn = nullptr;
  QPushButton* StopBtn = nullptr;
  QPushButton* MeasSaveBtn = nullptr;
  QPushButton* ClearTestResultBtn = nullptr;
  DeviceEntries* Device = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // RunView
  void ShowButtons(const RunButtons& buttons) override;
  void SetRunSelection(bool running) override;
  void SelectResultRow(int row) override;
  void SetStatusPanelEnabled(bool enabled) override;
  void FocusResultGrid() override;
  void FocusStatusPanel() override;
  void FocusLoopEdit() override;
  QString LoopText() const override;
  void SetLoopText(const QString& text) override;
  bool SingleMode() const override;

  void BuildHeader();
  void BuildTestMode();
  void BuildResultGrid();
  void BuildButtons();
  void StartClicked();
  class EndOfRunJournal;
  QLabel* FunctionLabel(int index) const;

  ResultTable results_;
  std::unique_ptr<ResultGridModel> model_;
  std::unique_ptr<RunController> controller_;
  std::unique_ptr<ResultSaving> saving_;
  bool checkingLoop_ = false;
  FormState& state_;
  Dialogs& dialogs_;
  bool dutSerialRequired_ = false;
  std::function<QString()> startRefusal_;
  std::function<bool()> startGuard_;
  std::function<bool()> dutScan_;
  std::unique_ptr<EndOfRunJournal> journal_;
};

}  // namespace qvt
