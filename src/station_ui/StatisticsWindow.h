#pragma once
// The "Statistics" window: for one step of a procedure, every device's and
// loop's reading as a run chart against the step's Hi_Set and Lo_Set, a
// histogram with the limits, and the mean, standard deviation and Cpk. It
// reads the result store for the chosen time range and takes new rows as
// runs record them.

#include "designer/StepTable.h"
#include "run/RunRecord.h"
#include "station/ProcessStatistics.h"
#include "station/StepReadings.h"
#include "store/ResultStore.h"

#include <QWidget>

#include <deque>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;

#ifdef QVT_HAS_QT_CHARTS
class QChartView;
class QLineSeries;
class QValueAxis;
namespace qvt {
using ChartView = QChartView;
using ChartSeries = QLineSeries;
using ChartAxis = QValueAxis;
}  // namespace qvt
#else
#include "station_ui/PlainChart.h"
namespace qvt {
using ChartView = PlainChart;
using ChartSeries = PlainChartSeries;
using ChartAxis = PlainChartAxis;
}  // namespace qvt
#endif

namespace qvt {

inline constexpr int kHistogramBins = 20;

class StatisticsWindow final : public QWidget {
  Q_OBJECT
 public:
  // Without a store (or while it gives none) the rows of this session are shown.
  StatisticsWindow(std::function<ResultStore*()> store, std::function<QDateTime()> clock,
                   QWidget* parent = nullptr);
  ~StatisticsWindow() override;

  // The procedure to show; its table gives the steps and their limits.
  void SetProcedure(const QString& name, const ProcedureInfo& info, const StepTable& table);
  void SelectStep(int step);
  void SetRange(const QDateTime& fromUtc, const QDateTime& toUtc, bool live);
  // Reads the store again for the chosen procedure, step and range.
  void Reload();
  // A row some run just recorded; taken when it belongs to what is shown.
  void RowArrived(const QByteArray& procedureSha256Hex, const QDateTime& runStartedUtc,
                  const RunRow& row);
  // Rows of this session, for a window without a store.
  using SessionRows = std::deque<std::pair<QByteArray, RunRow>>;
  void SetSessionRows(std::function<const SessionRows&()> rows) {
    sessionRows_ = std::move(rows);
  }

  // Where the line is set up: the check boxes for first attempts only and
  // for engineers' runs (left out unless asked for) show.
  void ShowLineFilters(bool shown);
  // Whether a live row of a run with this attempt and mark belongs to what is shown.
  bool TakesRunOf(int attempt, bool engineering) const;

  // Draws the readings given (the benchmark and Reload both end here).
  void ShowReadings(const QList<double>& values, int unusable);

  const Summary& CurrentSummary() const { return summary_; }
  const QList<double>& Values() const { return values_; }
  QString SummaryText() const;
  int StepShown() const { return step_; }

  QComboBox* stepCombo = nullptr;
  QDateTimeEdit* fromEdit = nullptr;
  QDateTimeEdit* toEdit = nullptr;
  QCheckBox* liveCheck = nullptr;
  QCheckBox* firstAttemptsCheck = nullptr;
  QCheckBox* engineeringCheck = nullptr;
  QPushButton* reloadButton = nullptr;
  QLabel* procedureLabel = nullptr;
  QLabel* summaryLabel = nullptr;
  ChartView* runChartView = nullptr;
  ChartView* histogramView = nullptr;

 private:
  void BuildCharts();
  void Redraw();
  void DrawRunChart();
  void DrawHistogram();
  bool InRange(const QDateTime& startedUtc) const;

  std::function<ResultStore*()> store_;
  std::function<QDateTime()> clock_;
  std::function<const SessionRows&()> sessionRows_;
  QString procedureName_;
  ProcedureInfo procedure_;
  StepTable table_;
  int step_ = 1;
  StepLimits limits_;
  QList<double> values_;
  int unusable_ = 0;
  Summary summary_;
  QString storeMessage_;

  ChartSeries* readingsSeries_ = nullptr;
  ChartSeries* runHiSeries_ = nullptr;
  ChartSeries* runLoSeries_ = nullptr;
  ChartAxis* runX_ = nullptr;
  ChartAxis* runY_ = nullptr;
  ChartSeries* barsSeries_ = nullptr;
  ChartSeries* histHiSeries_ = nullptr;
  ChartSeries* histLoSeries_ = nullptr;
  ChartAxis* histX_ = nullptr;
  ChartAxis* histY_ = nullptr;
};

}  // namespace qvt
