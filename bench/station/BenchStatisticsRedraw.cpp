// Redrawing the statistics window: summary, run chart, histogram and the
// paint of both charts, for 10,000 readings against 100 (the baseline), in
// alternating pairs. Prints the median time of each, the median of the
// ratios and the spread (lowest and highest sample).

#include "designer/StepDefaults.h"
#include "designer/StepTable.h"
#include "run/RunRecord.h"
#include "station_ui/StatisticsWindow.h"

#include <QApplication>
#include <QChartView>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qvt;

namespace {

constexpr int kPairs = 31;

QList<double> Readings(int count) {
  QRandomGenerator random(17);
  QList<double> values;
  values.reserve(count);
  for (int i = 0; i < count; ++i) values.append(0.5 + (random.generateDouble() - 0.5) * 0.1);
  return values;
}

double RedrawMs(StatisticsWindow& window, const QList<double>& values) {
  QElapsedTimer clock;
  clock.start();
  window.ShowReadings(values, 0);
  // The charts lay out their series from the event loop; the redraw is done
  // when that has run and both charts are painted.
  QCoreApplication::processEvents();
  window.runChartView->viewport()->repaint();
  window.histogramView->viewport()->repaint();
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  StepTable steps;
  steps.SetRowCount(2);
  FillDefaultStep(steps, 1);
  steps.RenumberSteps();
  StatisticsWindow window({}, [] { return QDateTime::currentDateTimeUtc(); });
  window.SetProcedure(QStringLiteral("bench"), DescribeProcedure(steps, {}), steps);
  window.Reload();
  window.show();
  QCoreApplication::processEvents();

  const QList<double> many = Readings(10000);
  const QList<double> few = Readings(100);
  RedrawMs(window, many);  // warm-up
  RedrawMs(window, few);
  std::vector<double> manyMs, fewMs, ratios;
  for (int i = 0; i < kPairs; ++i) {
    fewMs.push_back(RedrawMs(window, few));
    manyMs.push_back(RedrawMs(window, many));
    ratios.push_back(manyMs.back() / fewMs.back());
  }
  std::printf("statistics redraw, %d alternating pairs, window %dx%d\n", kPairs, window.width(),
              window.height());
  std::printf("  100 readings:    median %.2f ms (%.2f .. %.2f)\n", Median(fewMs),
              *std::min_element(fewMs.begin(), fewMs.end()), *std::max_element(fewMs.begin(), fewMs.end()));
  std::printf("  10000 readings:  median %.2f ms (%.2f .. %.2f)  target < 100 ms\n", Median(manyMs),
              *std::min_element(manyMs.begin(), manyMs.end()), *std::max_element(manyMs.begin(), manyMs.end()));
  std::printf("  ratio 10000/100: median %.2f (%.2f .. %.2f)\n", Median(ratios),
              *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
  return Median(manyMs) < 100.0 ? 0 : 1;
}
