#pragma once
// The operator station beside the test page: the verdict at a glance, the
// shift's counters, the high-voltage indicator, Esc to stop, the
// "Statistics" window and the engineer lock. It follows runs as a run
// journal and hears the line through a TappedSerialLine; the described
// controls of the page stay where they are.

#include "common/Dialogs.h"
#include "designer/StepTable.h"
#include "run/RunJournal.h"
#include "station/EngineerLock.h"
#include "link/HighVoltageTracker.h"
#include "station/ShiftTally.h"
#include "station/TappedSerialLine.h"
#include "station_ui/EngineerGate.h"
#include "station_ui/StatisticsWindow.h"
#include "store/ResultStore.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenuBar;
class QSettings;
class QShortcut;

namespace qvt {

class HighVoltageIndicator;
class LargeVerdictView;
class ProcedureDesignerPage;
class TestStatusPage;
class VerdictPanel;
class YieldPanel;

struct StationWiring {
  QWidget* window = nullptr;  // the main window: Esc, and the parent of the boxes
  TestStatusPage* page = nullptr;
  ProcedureDesignerPage* designer = nullptr;
  TappedSerialLine* line = nullptr;
  Dialogs* dialogs = nullptr;
  const StepTable* steps = nullptr;
  // The result store as it is now; null, or giving null while it cannot be
  // used: then the counters are kept in the settings and the statistics
  // show this session's rows.
  std::function<ResultStore*()> store;
  QSettings* settings = nullptr;
  std::function<QDateTime()> clock;       // empty: the system clock
  QString hostName;
};

// Where the station's widgets sit on the test page, clear of every
// described control: the indicator at the right end of the header strip,
// verdict and counters in the band right of "Test Mode", after the DUT and
// operator entries (x 456..736).
namespace stationlayout {
inline constexpr QRect kHighVoltage{1046, 10, 206, 64};
inline constexpr QRect kVerdict{740, 84, 316, 66};
inline constexpr QRect kYield{1060, 84, 200, 66};
}  // namespace stationlayout

class OperatorStation final : public QObject, public RunJournal {
  Q_OBJECT
 public:
  explicit OperatorStation(StationWiring wiring, QObject* parent = nullptr);
  ~OperatorStation() override;

  // RunJournal
  void RunStarted(const RunOpening& opening) override;
  void RowFinished(const RunRow& row) override;
  void RunEnded(const RunClosing& closing) override;
  void StepStarted(const StepUnderTest& position) override;

  // The program went off line; a test that may still be on stays "unknown".
  void LineWentOffline();
  // Adds the "View" and "Station" menus.
  void AddMenu(QMenuBar* bar);

  // "View" -> "Large Verdict" (F11): the verdict panel full screen on the
  // main window's screen until the next Start, or until Esc (while nothing
  // can be stopped: Esc stops a test first) or F11 again.
  void ShowLargeVerdict();
  void LeaveLargeVerdict();
  void SwitchLargeVerdict();
  bool LargeVerdictShown() const;
  LargeVerdictView* LargeVerdict() const;

  void OpenStatistics();
  // Asks, then starts a new shift.
  void ResetShiftCounters();
  // Asked before the question (named users: the right to reset); false refuses.
  void SetResetGuard(std::function<bool()> guard) { resetGuard_ = std::move(guard); }
  void SetStatisticsGuard(std::function<bool()> guard) { statisticsGuard_ = std::move(guard); }
  // Where attempts are counted (the line's set-up): the counters also show
  // the first-pass and the final yield per device.
  void SetDeviceYieldShown(bool shown);

 signals:
  // The counters were reset: what they stood at.
  void ShiftCountersReset(int passed, int failed, int stopped);

 public:

  EngineerGate& Gate() { return *gate_; }
  EngineerLock& Lock() { return *lock_; }
  const ShiftTally& Tally() const { return *tally_; }
  HighVoltageTracker& Tracker() { return tracker_; }
  StatisticsWindow* Statistics() const { return statistics_; }

  VerdictPanel* verdictPanel = nullptr;
  YieldPanel* yieldPanel = nullptr;
  HighVoltageIndicator* highVoltage = nullptr;
  QShortcut* escapeShortcut = nullptr;
  QShortcut* leaveLargeVerdictShortcut = nullptr;  // Esc while the large verdict is up
  QAction* largeVerdictAction = nullptr;
  QAction* statisticsAction = nullptr;
  QAction* resetShiftAction = nullptr;
  QAction* engineerModeAction = nullptr;
  QAction* operatorModeAction = nullptr;
  QAction* lockOnOffAction = nullptr;
  QAction* changePasswordAction = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FollowStopButton();
  void UpdateLockActions();
  void ShowCounts();
  void FollowLargeVerdict();

  StationWiring wiring_;
  std::function<bool()> resetGuard_;
  std::function<bool()> statisticsGuard_;
  HighVoltageTracker tracker_;
  std::unique_ptr<ShiftTally> tally_;
  std::unique_ptr<EngineerLock> lock_;
  EngineerGate* gate_ = nullptr;
  QPointer<StatisticsWindow> statistics_;
  QPointer<LargeVerdictView> largeVerdict_;

  bool deviceYieldShown_ = false;
  bool runOpen_ = false;
  RunOpening opening_;
  // The run's first failed row, for the verdict panel; all a run of a
  // million rows needs to keep of itself.
  std::optional<RunRow> firstFailedRow_;
  // This session's rows with their procedure, for statistics without a
  // store; the oldest go first.
  StatisticsWindow::SessionRows sessionRows_;
  int rowsInRun_ = 0;  // of the open run, in sessionRows_
};

}  // namespace qvt
