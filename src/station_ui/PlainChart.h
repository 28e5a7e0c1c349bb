#pragma once
// A chart drawn with QPainter for a Qt without Qt Charts: a title, two value
// axes with ticks and grid, line series (plain or dashed, points optional),
// one filled outline and a legend below. Its series and axes answer the few
// calls the statistics window makes of Qt Charts' QLineSeries and
// QValueAxis, so that window draws the same figures on either.

#include <QColor>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

namespace qvt {

class PlainChart;

class PlainChartSeries {
 public:
  explicit PlainChartSeries(PlainChart& chart) : chart_(chart) {}
  void replace(const QList<QPointF>& points);
  const QList<QPointF>& points() const { return points_; }
  void setPointsVisible(bool visible);
  void setName(const QString& name) { name_ = name; }
  void setColor(const QColor& colour) { pen_.setColor(colour); }
  void setPen(const QPen& pen) { pen_ = pen; }
  // Drawn as a closed outline filled with this colour (the histogram's bars).
  void setFill(const QColor& colour) { fill_ = colour; }

 private:
  friend class PlainChart;
  PlainChart& chart_;
  QList<QPointF> points_;
  QString name_;
  QPen pen_{QColor(0, 0, 0), 2};
  QColor fill_;
  bool pointsVisible_ = false;
};

class PlainChartAxis {
 public:
  explicit PlainChartAxis(PlainChart& chart) : chart_(chart) {}
  void setRange(double low, double high);
  void setTitleText(const QString& title);
  // Whole steps of at least 1: the axis counts.
  void setCounting(bool counting);
  double min() const { return low_; }
  double max() const { return high_; }
  QList<double> Ticks() const;
  QString Label(double tick) const;

 private:
  friend class PlainChart;
  PlainChart& chart_;
  double low_ = 0;
  double high_ = 1;
  QString title_;
  bool counting_ = false;
};

class PlainChart final : public QWidget {
  Q_OBJECT
 public:
  explicit PlainChart(const QString& title, QWidget* parent = nullptr);
  ~PlainChart() override;

  PlainChartSeries* AddSeries();
  PlainChartAxis* AxisX() { return &x_; }
  PlainChartAxis* AxisY() { return &y_; }
  const std::vector<std::unique_ptr<PlainChartSeries>>& Series() const { return series_; }

  QSize sizeHint() const override { return {420, 360}; }
  QSize minimumSizeHint() const override { return {200, 160}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  PlainChartAxis x_{*this};
  PlainChartAxis y_{*this};
  std::vector<std::unique_ptr<PlainChartSeries>> series_;
};

}  // namespace qvt
