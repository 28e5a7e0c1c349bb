/*
 * Plots the readings of one procedure step as a run chart and a histogram, with the step's limits
 * and a summary line below. Reload takes the limits from table_, gathers readings from the store
 * or from the session's rows, and passes them through ShowReadings into values_ and unusable_;
 * RowArrived adds single rows to the same two members. Both paths end in Redraw, which derives the
 * summary and refills series that BuildCharts created once. SetProcedure and SetRange only change
 * the selection, so a Reload has to follow them. The charts are built on Qt Charts or on
 * PlainChart, and the ChartSeries and ChartAxis aliases let the drawing code serve both.
 */
#include "station_ui/StatisticsWindow.h"

#include "station/AxisTicks.h"

#ifdef QVT_HAS_QT_CHARTS
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>
#endif
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qvt {

namespace {

const QColor kReadingColour(0, 110, 220);
const QColor kHiColour(220, 0, 0);
const QColor kLoColour(230, 130, 0);
const QColor kBarColour(120, 170, 230);
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");

QString Number(double value) { return QString::number(value, 'g', 5); }

// A stopped step, or one whose measurement never came, took no reading.
bool HasReading(const RunRow& row) {
  return row.outcome.verdict != RowVerdict::None && row.outcome.verdict != RowVerdict::Stop;
}

constexpr int kMaxCountingTicks = 8;

#ifdef QVT_HAS_QT_CHARTS
// The series has to be in the chart before an axis can be attached to it, so it is added here and
// BuildCharts attaches the axes afterwards. It starts without points; the draw methods fill it
// when the step has that limit.
QLineSeries* LimitSeries(QChart* chart, const QString& name, const QColor& colour) {
  auto* series = new QLineSeries(chart);
  series->setName(name);
  QPen pen(colour);
  pen.setWidth(2);
  pen.setStyle(Qt::DashLine);
  series->setPen(pen);
  chart->addSeries(series);
  return series;
}

// The chart is made without a parent; the QChartView it is later given to takes ownership.
// Animations are off so that a replaced series stands at its new place at once.
QChart* MakeChart(const QString& title) {
  auto* chart = new QChart;
  chart->setTitle(title);
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->setMargins(QMargins(4, 4, 4, 4));
  return chart;
}

// An axis that counts gets whole steps from 0, whatever its range.
void SetCountingRange(QValueAxis* axis, double low, double high) {
  // Dynamic ticks lie at the anchor plus whole multiples of the interval, not at the range's ends.
  // A run axis from 1 to 20 with a step of 5 is thus labelled 5, 10, 15, 20 rather than from 1
  // upwards.
  axis->setRange(low, high);
  axis->setTickType(QValueAxis::TicksDynamic);
  axis->setTickAnchor(0);
  axis->setTickInterval(CountingTickStep(high - low, kMaxCountingTicks));
}
#else
// Counterpart of the Qt Charts helper with the same arguments after the chart, so both BuildCharts
// versions style their limits alike.
PlainChartSeries* LimitSeries(PlainChart* chart, const QString& name, const QColor& colour) {
  auto* series = chart->AddSeries();
  series->setName(name);
  QPen pen(colour);
  pen.setWidth(2);
  pen.setStyle(Qt::DashLine);
  series->setPen(pen);
  return series;
}

void SetCountingRange(PlainChartAxis* axis, double low, double high) {
  axis->setCounting(true);
  axis->setRange(low, high);
}
#endif

// Lower and upper edge of the value axis: the readings and the limits, with
// a little room so that a line on the edge stays visible.
std::pair<double, double> ValueRange(const QList<double>& values, const Limits& limits) {
  // Starting from the infinities lets the first value or limit set both edges, and leaves low
  // infinite when there is neither.
  double low = INFINITY;
  double high = -INFINITY;
  for (double v : values) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
  for (const auto& limit : {limits.lo, limits.hi})
    if (limit) {
      low = std::min(low, *limit);
      high = std::max(high, *limit);
    }
  // No readings and no limits: a plain 0 to 1 axis instead of infinite edges.
  if (!std::isfinite(low)) return {0, 1};
  // Readings from 1.0 to 1.5 with a high limit of 2.0 span 1.0, so the room is 0.08 and the axis
  // runs from 0.92 to 2.08.
  double room = (high - low) * 0.08;
  // A single value or equal values span nothing, which would give an axis without height. A lone 5
  // gets 4.5 to 5.5, and a lone 0 gets -1 to 1.
  if (room <= 0) room = low == 0 ? 1 : std::abs(low) * 0.1;
  return {low - room, high + room};
}

}  // namespace

// The store function is kept and asked again at each Reload, so a store may appear or go away
// while the window is open. The clock is called right here and must therefore be callable.
StatisticsWindow::StatisticsWindow(std::function<ResultStore*()> store,
                                   std::function<QDateTime()> clock, QWidget* parent)
    : QWidget(parent, Qt::Window), store_(std::move(store)), clock_(std::move(clock)) {
  setObjectName(QStringLiteral("StatisticsWindow"));
  setWindowTitle(QStringLiteral("Statistics"));
  resize(1100, 620);

  procedureLabel = new QLabel(this);
  procedureLabel->setObjectName(QStringLiteral("StatisticsProcedure"));
  stepCombo = new QComboBox(this);
  stepCombo->setObjectName(QStringLiteral("StatisticsStep"));
  stepCombo->setMinimumWidth(220);
  fromEdit = new QDateTimeEdit(this);
  toEdit = new QDateTimeEdit(this);
  // The edits show and take local time; InRange and Reload convert to UTC before they compare or
  // query.
  for (QDateTimeEdit* edit : {fromEdit, toEdit}) {
    edit->setTimeSpec(Qt::LocalTime);
    edit->setDisplayFormat(kTimeFormat);
    edit->setCalendarPopup(true);
  }
  liveCheck = new QCheckBox(QStringLiteral("until now, live"), this);
  liveCheck->setChecked(true);
  // The box was checked before its toggled signal was connected, so the matching state of the edit
  // is set by hand.
  toEdit->setEnabled(false);
  firstAttemptsCheck = new QCheckBox(QStringLiteral("first attempts only"), this);
  firstAttemptsCheck->setObjectName(QStringLiteral("FirstAttemptsCheck"));
  engineeringCheck = new QCheckBox(QStringLiteral("engineering runs"), this);
  engineeringCheck->setObjectName(QStringLiteral("EngineeringRunsCheck"));
  // Hidden and unchecked, the filters let every attempt through and keep engineering runs out,
  // which is what a window without ShowLineFilters works with.
  firstAttemptsCheck->hide();
  engineeringCheck->hide();
  reloadButton = new QPushButton(QStringLiteral("Show"), this);
  const QDateTime now = clock_();
  fromEdit->setDateTime(now.toLocalTime().addDays(-7));
  toEdit->setDateTime(now.toLocalTime());

  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(QStringLiteral("Procedure:"), this));
  bar->addWidget(procedureLabel, 1);
  bar->addWidget(new QLabel(QStringLiteral("Step:"), this));
  bar->addWidget(stepCombo);
  bar->addWidget(new QLabel(QStringLiteral("From:"), this));
  bar->addWidget(fromEdit);
  bar->addWidget(new QLabel(QStringLiteral("To:"), this));
  bar->addWidget(toEdit);
  bar->addWidget(liveCheck);
  bar->addWidget(firstAttemptsCheck);
  bar->addWidget(engineeringCheck);
  bar->addWidget(reloadButton);

  // Creates the two chart views, so it must come before they are put into the layout.
  BuildCharts();
  auto* charts = new QHBoxLayout;
  charts->addWidget(runChartView, 3);
  charts->addWidget(histogramView, 2);

  summaryLabel = new QLabel(this);
  summaryLabel->setObjectName(QStringLiteral("StatisticsSummary"));
  QFont big = summaryLabel->font();
  big.setPixelSize(16);
  big.setBold(true);
  summaryLabel->setFont(big);
  summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addLayout(charts, 1);
  layout->addWidget(summaryLabel);

  // The activated signal comes only from a choice by the user, not from setCurrentIndex or clear.
  // SetProcedure and SelectStep can therefore change the combo box without starting a Reload
  // through it.
  connect(stepCombo, &QComboBox::activated, this, [this](int index) {
    step_ = stepCombo->itemData(index).toInt();
    Reload();
  });
  connect(liveCheck, &QCheckBox::toggled, this, [this](bool live) { toEdit->setEnabled(!live); });
  connect(reloadButton, &QPushButton::clicked, this, &StatisticsWindow::Reload);
  // No procedure is set yet, so this draws empty charts and a summary of n = 0 without asking the
  // store.
  Redraw();
}

StatisticsWindow::~StatisticsWindow() = default;

// Changes visibility only: a box that is checked and then hidden still counts in Reload and
// TakesRunOf.
void StatisticsWindow::ShowLineFilters(bool shown) {
  firstAttemptsCheck->setVisible(shown);
  engineeringCheck->setVisible(shown);
}

// RowArrived is given neither the attempt nor the engineering mark, so the caller asks this before
// handing a row over. With first attempts only, a row of attempt 2 is refused; an engineering run
// needs its box checked whatever its attempt.
bool StatisticsWindow::TakesRunOf(int attempt, bool engineering) const {
  if (engineering && !engineeringCheck->isChecked()) return false;
  return !firstAttemptsCheck->isChecked() || attempt == 1;
}

#ifdef QVT_HAS_QT_CHARTS
// For each chart the order is series, axes, attachment, view: Qt Charts accepts an attachment only
// when both the series and the axis already belong to the chart.
void StatisticsWindow::BuildCharts() {
  QChart* runChart = MakeChart(QStringLiteral("Run chart"));
  readingsSeries_ = new QLineSeries(runChart);
  readingsSeries_->setName(QStringLiteral("Reading"));
  readingsSeries_->setColor(kReadingColour);
  readingsSeries_->setUseOpenGL(false);
  runChart->addSeries(readingsSeries_);
  runHiSeries_ = LimitSeries(runChart, QStringLiteral("Hi_Set"), kHiColour);
  runLoSeries_ = LimitSeries(runChart, QStringLiteral("Lo_Set"), kLoColour);
  runX_ = new QValueAxis(runChart);
  runX_->setLabelFormat(QStringLiteral("%d"));
  runX_->setTitleText(QStringLiteral("reading (device and loop, oldest first)"));
  runY_ = new QValueAxis(runChart);
  runChart->addAxis(runX_, Qt::AlignBottom);
  runChart->addAxis(runY_, Qt::AlignLeft);
  // A series follows an axis range only once attached, so the readings and both limits share the
  // same two axes and stay comparable.
  for (QLineSeries* s : {readingsSeries_, runHiSeries_, runLoSeries_}) {
    s->attachAxis(runX_);
    s->attachAxis(runY_);
  }
  runChartView = new QChartView(runChart, this);
  runChartView->setObjectName(QStringLiteral("RunChartView"));
  runChartView->setRenderHint(QPainter::Antialiasing, false);

  QChart* histogramChart = MakeChart(QStringLiteral("Histogram"));
  // This line is just the upper edge of the area, which fills down from it. The area is what gets
  // added to the chart and attached to the axes; DrawHistogram still only has to replace the
  // points of the line.
  barsSeries_ = new QLineSeries(histogramChart);
  auto* area = new QAreaSeries(barsSeries_);
  area->setName(QStringLiteral("Readings"));
  area->setColor(kBarColour);
  area->setBorderColor(kReadingColour);
  histogramChart->addSeries(area);
  histHiSeries_ = LimitSeries(histogramChart, QStringLiteral("Hi_Set"), kHiColour);
  histLoSeries_ = LimitSeries(histogramChart, QStringLiteral("Lo_Set"), kLoColour);
  histX_ = new QValueAxis(histogramChart);
  histY_ = new QValueAxis(histogramChart);
  histY_->setLabelFormat(QStringLiteral("%d"));
  histY_->setTitleText(QStringLiteral("count"));
  histogramChart->addAxis(histX_, Qt::AlignBottom);
  histogramChart->addAxis(histY_, Qt::AlignLeft);
  area->attachAxis(histX_);
  area->attachAxis(histY_);
  for (QLineSeries* s : {histHiSeries_, histLoSeries_}) {
    s->attachAxis(histX_);
    s->attachAxis(histY_);
  }
  histogramView = new QChartView(histogramChart, this);
  histogramView->setObjectName(QStringLiteral("HistogramView"));
}
#else
// Sets the same members as the Qt Charts version, because the draw methods use all of them without
// a null check. PlainChart brings its own axes, so nothing is attached here.
void StatisticsWindow::BuildCharts() {
  runChartView = new PlainChart(QStringLiteral("Run chart"), this);
  runChartView->setObjectName(QStringLiteral("RunChartView"));
  readingsSeries_ = runChartView->AddSeries();
  readingsSeries_->setName(QStringLiteral("Reading"));
  readingsSeries_->setColor(kReadingColour);
  runHiSeries_ = LimitSeries(runChartView, QStringLiteral("Hi_Set"), kHiColour);
  runLoSeries_ = LimitSeries(runChartView, QStringLiteral("Lo_Set"), kLoColour);
  runX_ = runChartView->AxisX();
  runX_->setTitleText(QStringLiteral("reading (device and loop, oldest first)"));
  runY_ = runChartView->AxisY();

  histogramView = new PlainChart(QStringLiteral("Histogram"), this);
  histogramView->setObjectName(QStringLiteral("HistogramView"));
  barsSeries_ = histogramView->AddSeries();
  barsSeries_->setName(QStringLiteral("Readings"));
  barsSeries_->setColor(kReadingColour);
  barsSeries_->setFill(kBarColour);
  histHiSeries_ = LimitSeries(histogramView, QStringLiteral("Hi_Set"), kHiColour);
  histLoSeries_ = LimitSeries(histogramView, QStringLiteral("Lo_Set"), kLoColour);
  histX_ = histogramView->AxisX();
  histY_ = histogramView->AxisY();
  histY_->setTitleText(QStringLiteral("count"));
}
#endif

// Copies the table and refills the step list but leaves the drawn readings and limits_ alone; they
// belong to the former selection until Reload or SelectStep runs.
void StatisticsWindow::SetProcedure(const QString& name, const ProcedureInfo& info,
                                    const StepTable& table) {
  procedureName_ = name;
  procedure_ = info;
  table_ = table;
  procedureLabel->setText(name.isEmpty() ? QStringLiteral("(procedure shown in the designer)") : name);
  stepCombo->clear();
  for (int step = 1; step <= table_.StepCount(); ++step) {
    QString text = QStringLiteral("%1  %2").arg(step).arg(table_.Cell(step, kFunction));
    const QString stepName = table_.Cell(step, kStepName).trimmed();
    // A cell may hold the literal text "(null)", which is treated like an empty name.
    if (!stepName.isEmpty() && stepName != QStringLiteral("(null)")) text += u' ' + stepName;
    stepCombo->addItem(text, step);
  }
  // The chosen step number is kept if the new table has it: step 7 becomes 5 in a table of five
  // steps. The inner max keeps the bounds in order for an empty table, since std::clamp is
  // undefined when the upper bound is below the lower.
  step_ = std::clamp(step_, 1, std::max(1, table_.StepCount()));
  stepCombo->setCurrentIndex(step_ - 1);
}

// Steps count from 1 and combo rows from 0. Setting the index emits no activated signal, hence the
// explicit Reload.
void StatisticsWindow::SelectStep(int step) {
  step_ = step;
  stepCombo->setCurrentIndex(step - 1);
  Reload();
}

void StatisticsWindow::SetRange(const QDateTime& fromUtc, const QDateTime& toUtc, bool live) {
  fromEdit->setDateTime(fromUtc.toLocalTime());
  toEdit->setDateTime(toUtc.toLocalTime());
  liveCheck->setChecked(live);
}

// The start is included and the end is not, so two ranges that meet at one moment do not both take
// the same run. While live there is no upper end.
bool StatisticsWindow::InRange(const QDateTime& startedUtc) const {
  if (startedUtc < fromEdit->dateTime().toUTC()) return false;
  return liveCheck->isChecked() || startedUtc < toEdit->dateTime().toUTC();
}

// The limits come first because their unit is needed to turn points and rows into readings. The
// old message is cleared so that a past store error does not outlive a good read.
void StatisticsWindow::Reload() {
  limits_ = LimitsOfStep(table_, step_);
  storeMessage_.clear();
  const QDateTime from = fromEdit->dateTime().toUTC();
  // Live: to the end of tomorrow, so a run that starts while the window is
  // open is inside the range.
  const QDateTime to = liveCheck->isChecked() ? clock_().toUTC().addDays(1) : toEdit->dateTime().toUTC();
  StepReadings readings;
  // Three cases follow: with no store function the session's rows are used silently, with a
  // function that gives null they are used and the summary says so, and otherwise the store is
  // read.
  ResultStore* store = store_ ? store_() : nullptr;
  if (store_ && !store)
    storeMessage_ = QStringLiteral("The result store cannot be used: this session's readings only.");
  if (store) {
    StoreStatus status;
    const std::vector<MeasuredPoint> points =
        store->MeasuredValues(procedure_.sha256Hex, step_, from, to,
                              RunSelection{firstAttemptsCheck->isChecked(), engineeringCheck->isChecked()}, &status);
    // A failed read does not end the method: its message goes under the summary, and whatever
    // points came back are still drawn.
    if (!status.ok) storeMessage_ = status.message;
    readings = CollectReadings(points, limits_.unit);
  } else if (sessionRows_) {
    for (const auto& [sha, row] : sessionRows_()) {
      if (sha != procedure_.sha256Hex || row.cells[kResultStep].trimmed().toInt() != step_) continue;
      // Rows without a reading are skipped before the conversion, so they add neither to the
      // values nor to the unusable count.
      if (!HasReading(row)) continue;
      if (const auto value = ReadingOfRow(row, limits_.unit))
        readings.values.push_back(*value);
      else
        readings.unusable += 1;
    }
  }
  ShowReadings(readings.values, readings.unusable);
}

// Applies the tests for procedure, step, range and reading, then appends without reading the
// store. The value is taken in the unit of the last Reload, the same as the readings already
// drawn.
void StatisticsWindow::RowArrived(const QByteArray& procedureSha256Hex,
                                  const QDateTime& runStartedUtc, const RunRow& row) {
  if (procedureSha256Hex != procedure_.sha256Hex) return;
  if (row.cells[kResultStep].trimmed().toInt() != step_ || !InRange(runStartedUtc)) return;
  if (!HasReading(row)) return;
  if (const auto value = ReadingOfRow(row, limits_.unit))
    values_.push_back(*value);
  else
    unusable_ += 1;
  Redraw();
}

// Replaces both members but not the limits, so the readings are drawn against those of the last
// Reload.
void StatisticsWindow::ShowReadings(const QList<double>& values, int unusable) {
  values_ = values;
  unusable_ = unusable;
  Redraw();
}

// The summary is computed first because SummaryText reads summary_, not the values.
void StatisticsWindow::Redraw() {
  summary_ = Summarize(values_, limits_.limits);
  DrawRunChart();
  DrawHistogram();
  summaryLabel->setText(SummaryText());
}

void StatisticsWindow::DrawRunChart() {
  QList<QPointF> points;
  points.reserve(values_.size());
  // Readings are numbered from 1 in the order they are held, so a row that arrives live becomes
  // the rightmost point.
  for (qsizetype i = 0; i < values_.size(); ++i) points.append(QPointF(double(i + 1), values_[i]));
  // One replace, not one append per point: the chart redraws once.
  readingsSeries_->replace(points);
  readingsSeries_->setPointsVisible(values_.size() <= 200);
  // With no reading or one, the axis still runs from 1 to 2, so it has a width and the limit lines
  // a length.
  const double lastX = std::max<double>(2, double(values_.size()));
  auto limitLine = [lastX](ChartSeries* series, const std::optional<double>& limit) {
    // An absent limit empties the series, which removes the line left by a step that had one.
    series->replace(limit ? QList<QPointF>{{1, *limit}, {lastX, *limit}} : QList<QPointF>{});
  };
  limitLine(runHiSeries_, limits_.limits.hi);
  limitLine(runLoSeries_, limits_.limits.lo);
  SetCountingRange(runX_, 1, lastX);
  const auto [low, high] = ValueRange(values_, limits_.limits);
  runY_->setRange(low, high);
  runY_->setTitleText(limits_.unit);
}

void StatisticsWindow::DrawHistogram() {
  const Histogram histogram = MakeHistogram(values_, limits_.limits, kHistogramBins);
  QList<QPointF> outline;
  // Two points for each bin plus one at either foot.
  outline.reserve(histogram.counts.size() * 2 + 2);
  // Starts at 1 so that the count axis keeps a height when all bins are empty.
  int tallest = 1;
  double x = histogram.first;
  outline.append({x, 0});
  // Each bin adds its left and right top corner, and the shared x makes the vertical edges. With
  // first 0, width 1 and counts 3 and 5 the outline is (0,0), (0,3), (1,3), (1,5), (2,5), (2,0).
  for (int count : histogram.counts) {
    outline.append({x, double(count)});
    x += histogram.width;
    outline.append({x, double(count)});
    tallest = std::max(tallest, count);
  }
  outline.append({x, 0});
  barsSeries_->replace(outline);
  // Leaves space above the tallest bar: a count of 10 gives 11.5. The limit lines end at the same
  // height as the axis, so they cross the whole chart.
  const double top = tallest * 1.1 + 0.5;
  auto limitLine = [top](ChartSeries* series, const std::optional<double>& limit) {
    series->replace(limit ? QList<QPointF>{{*limit, 0}, {*limit, top}} : QList<QPointF>{});
  };
  limitLine(histHiSeries_, limits_.limits.hi);
  limitLine(histLoSeries_, limits_.limits.lo);
  // After the loop x is the right edge of the last bin; one empty bin width is left free on either
  // side.
  histX_->setRange(histogram.first - histogram.width, x + histogram.width);
  histX_->setTitleText(limits_.unit);
  SetCountingRange(histY_, 0, top);
}

// Mean and deviation are left out when there are no readings, and a dash stands for a missing Cpk
// or limit. The limits appear as the step's own text rather than as reformatted numbers.
QString StatisticsWindow::SummaryText() const {
  QString text = QStringLiteral("n = %1").arg(summary_.count);
  if (summary_.count > 0) {
    text += QStringLiteral("    mean = %1 %2").arg(Number(summary_.mean), limits_.unit);
    text += QStringLiteral("    s = %1 %2").arg(Number(summary_.standardDeviation), limits_.unit);
  }
  text += QStringLiteral("    Cpk = ") +
          (summary_.cpk ? QString::number(*summary_.cpk, 'f', 3) : QStringLiteral("\u2013"));
  text += QStringLiteral("    Hi_Set ") + (limits_.hiText.isEmpty() ? QStringLiteral("\u2013") : limits_.hiText);
  text += QStringLiteral("    Lo_Set ") + (limits_.loText.isEmpty() ? QStringLiteral("\u2013") : limits_.loText);
  // These rows are not part of n, so the summary tells how many were dropped.
  if (unusable_ > 0) text += QStringLiteral("    (%1 over range or unusable, left out)").arg(unusable_);
  if (!storeMessage_.isEmpty()) text += QStringLiteral("\n") + storeMessage_;
  return text;
}

}  // namespace qvt
