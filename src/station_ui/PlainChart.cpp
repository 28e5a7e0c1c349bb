/*
 * Draws a line chart with plain QPainter calls. Nothing is laid out in advance: the setters here
 * store a value and ask for a repaint, and paintEvent works out ticks, margins and plot area
 * afresh from what the axes and series then hold. The margins depend on the tick labels, so the
 * ticks come first, then grid, frame and labels, then the series clipped to the plot, and the
 * legend last. The name, colour, pen and fill setters in the header request no repaint, so their
 * changes show at the next one.
 */
#include "station_ui/PlainChart.h"

#include "station/AxisTicks.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qvt {

namespace {
constexpr int kMaxTicks = 8;
const QColor kGridColour(225, 225, 225);
const QColor kAxisColour(90, 90, 90);
}  // namespace

void PlainChartSeries::replace(const QList<QPointF>& points) {
  points_ = points;
  chart_.update();
}

void PlainChartSeries::setPointsVisible(bool visible) {
  pointsVisible_ = visible;
  chart_.update();
}

void PlainChartAxis::setRange(double low, double high) {
  low_ = low;
  // An equal or reversed pair becomes a span of 1, since toScreen divides by it: (5, 5) gives 5 to
  // 6.
  high_ = high > low ? high : low + 1;
  chart_.update();
}

void PlainChartAxis::setTitleText(const QString& title) {
  title_ = title;
  chart_.update();
}

void PlainChartAxis::setCounting(bool counting) {
  counting_ = counting;
  chart_.update();
}

QList<double> PlainChartAxis::Ticks() const {
  const double span = high_ - low_;
  return TicksBetween(low_, high_, counting_ ? CountingTickStep(span, kMaxTicks) : NiceTickStep(span, kMaxTicks));
}

QString PlainChartAxis::Label(double tick) const {
  if (counting_) return QString::number(std::llround(tick));
  // The step must be the one Ticks uses, so that the decimals suit the spacing of the ticks.
  return QString::number(tick, 'f', TickDecimals(NiceTickStep(high_ - low_, kMaxTicks)));
}

PlainChart::PlainChart(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
  // Qt no longer clears the background, so paintEvent has to fill the whole rectangle first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

PlainChart::~PlainChart() = default;

PlainChartSeries* PlainChart::AddSeries() {
  // Held by pointer, so the address handed out stays valid as the vector grows; the chart remains
  // the owner.
  series_.push_back(std::make_unique<PlainChartSeries>(*this));
  return series_.back().get();
}

void PlainChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QFontMetrics metrics(font());
  const int line = metrics.height();

  QFont titleFont = font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(font().pointSizeF() * 1.2);
  p.setFont(titleFont);
  const int titleHeight = QFontMetrics(titleFont).height() + 6;
  p.setPen(Qt::black);
  p.drawText(QRect(0, 4, width(), titleHeight), Qt::AlignCenter, title_);
  p.setFont(font());

  const QList<double> xTicks = x_.Ticks();
  const QList<double> yTicks = y_.Ticks();
  int yLabelWidth = 0;
  for (double t : yTicks) yLabelWidth = std::max(yLabelWidth, metrics.horizontalAdvance(y_.Label(t)));
  const int legendHeight = line + 10;
  const int left = 10 + (y_.title_.isEmpty() ? 0 : line + 4) + yLabelWidth + 6;
  const int bottom = height() - legendHeight - line - 6 - (x_.title_.isEmpty() ? 0 : line + 4);
  // At least 10 pixels each way, so a tiny widget still gets a plot of positive size.
  const QRectF plot(left, 4 + titleHeight + 4, std::max(10, width() - left - 18),
                    std::max(10, bottom - (8 + titleHeight)));
  // Screen y grows downwards, hence the subtraction: on an axis from 0 to 10 and a plot 200 high,
  // 2.5 lands 50 above the bottom.
  auto toScreen = [&](QPointF v) {
    const double fx = (v.x() - x_.low_) / (x_.high_ - x_.low_);
    const double fy = (v.y() - y_.low_) / (y_.high_ - y_.low_);
    return QPointF(plot.left() + fx * plot.width(), plot.bottom() - fy * plot.height());
  };

  p.setPen(QPen(kGridColour, 1));
  for (double t : xTicks) p.drawLine(toScreen({t, y_.low_}), toScreen({t, y_.high_}));
  for (double t : yTicks) p.drawLine(toScreen({x_.low_, t}), toScreen({x_.high_, t}));
  p.setPen(QPen(kAxisColour, 1));
  p.drawRect(plot);
  for (double t : xTicks) {
    const QPointF at = toScreen({t, y_.low_});
    p.drawText(QRectF(at.x() - 60, plot.bottom() + 3, 120, line), Qt::AlignHCenter | Qt::AlignTop, x_.Label(t));
  }
  for (double t : yTicks) {
    const QPointF at = toScreen({x_.low_, t});
    p.drawText(QRectF(plot.left() - 6 - yLabelWidth, at.y() - line / 2.0, yLabelWidth, line),
               Qt::AlignRight | Qt::AlignVCenter, y_.Label(t));
  }
  if (!x_.title_.isEmpty())
    p.drawText(QRectF(plot.left(), plot.bottom() + line + 6, plot.width(), line), Qt::AlignCenter, x_.title_);
  if (!y_.title_.isEmpty()) {
    p.save();
    p.translate(10, plot.center().y());
    // After the turn, local x runs up the screen, so the title's width is the plot's height.
    p.rotate(-90);
    p.drawText(QRectF(-plot.height() / 2, 0, plot.height(), line), Qt::AlignCenter, y_.title_);
    p.restore();
  }

  p.save();
  // Values beyond the axes are cut off here instead of running over the labels; the extra pixel
  // spares lines lying on the frame.
  p.setClipRect(plot.adjusted(-1, -1, 1, 1));
  for (const auto& series : series_) {
    if (series->points_.isEmpty()) continue;
    QPainterPath path(toScreen(series->points_.first()));
    for (qsizetype i = 1; i < series->points_.size(); ++i) path.lineTo(toScreen(series->points_[i]));
    if (series->fill_.isValid()) {
      // Joins the last point to the first; the pen below then draws that edge too.
      path.closeSubpath();
      p.fillPath(path, series->fill_);
    }
    p.setPen(series->pen_);
    // Drops the brush left by an earlier series' points, which would otherwise fill this path.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    if (series->pointsVisible_) {
      p.setBrush(series->pen_.color());
      for (const QPointF& v : series->points_) p.drawEllipse(toScreen(v), 2.5, 2.5);
    }
  }
  p.restore();

  // The legend: a swatch and the name of every named series.
  int legendWidth = 0;
  for (const auto& series : series_)
    if (!series->name_.isEmpty()) legendWidth += 28 + metrics.horizontalAdvance(series->name_) + 16;
  // The widths summed above must match the advance in the loop below; a legend wider than the
  // widget starts at the left edge.
  double x = std::max(0, (width() - legendWidth) / 2);
  const double y = height() - legendHeight + 2;
  for (const auto& series : series_) {
    if (series->name_.isEmpty()) continue;
    const QRectF swatch(x, y + line / 2.0 - 5, 22, 10);
    if (series->fill_.isValid()) {
      p.fillRect(swatch, series->fill_);
      p.setPen(QPen(series->pen_.color(), 1));
      p.drawRect(swatch);
    } else {
      p.setPen(series->pen_);
      p.drawLine(QPointF(swatch.left(), swatch.center().y()), QPointF(swatch.right(), swatch.center().y()));
    }
    p.setPen(Qt::black);
    p.drawText(QRectF(x + 28, y, 400, line), Qt::AlignLeft | Qt::AlignVCenter, series->name_);
    x += 28 + metrics.horizontalAdvance(series->name_) + 16;
  }
}

}  // namespace qvt
