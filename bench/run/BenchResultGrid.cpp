// The result grid at scale: appending a row to the view (model signals,
// header bookkeeping, scrolling to the new row and painting it) at ten rows
// against at a million.

#include "run/ResultColumns.h"
#include "run/ResultTable.h"
#include "run_ui/ResultGridModel.h"
#include "run_ui/ResultGridView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qvt;

namespace {

constexpr int kRows = 1000000;
constexpr int kBatch = 200;

// The table must grow before the cells are filled. Row 0 is not a result row, so writing row 10
// needs a count of 11.
void AppendRow(ResultTable& table, int row, const ResultSettings& settings) {
  table.SetRowCount(row + 1);
  table.FillStepColumns(row, row, settings);
  table.SetMeasuredCells(row, {QByteArrayView("1.500 kV"), QByteArrayView("0.123 mA"),
                               QByteArrayView("1.0 S"), QByteArrayView("PASS")});
}

// Median microseconds of one append as the run control does it, with the
// view following and painting.
double AppendMicros(ResultTable& table, ResultGridView& view, int startRows,
                    const ResultSettings& settings) {
  // The table keeps growing while it is measured: starting from 10 rows, the 200 samples cover
  // rows 11 to 210.
  std::vector<double> samples;
  for (int i = 1; i <= kBatch; ++i) {
    QElapsedTimer clock;
    clock.start();
    AppendRow(table, startRows + i, settings);
    view.SelectGridRow(startRows + i);
    // Paints at once, inside the timed stretch; a scheduled update could be merged with later
    // ones. The event pass after it picks up whatever was queued.
    view.viewport()->repaint();
    QCoreApplication::processEvents();
    samples.push_back(static_cast<double>(clock.nsecsElapsed()) / 1000.0);
  }
  std::sort(samples.begin(), samples.end());
  // With 200 samples this is the upper of the middle two, not their average.
  return samples[samples.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ResultSettings settings;
  settings[0] = QStringLiteral("1");
  // Settings are indexed one below their result column, hence the minus one.
  settings[kResultFunction - 1] = QStringLiteral("ACW");

  ResultTable small;
  ResultGridModel smallModel(small);
  ResultGridView smallView;
  smallView.setModel(&smallModel);
  smallView.ApplyLayout();
  smallView.resize(1244, 292);
  smallView.show();
  // Lets the window be shown and laid out before anything is timed.
  QCoreApplication::processEvents();
  for (int r = 1; r <= 10; ++r) AppendRow(small, r, settings);
  const double smallUs = AppendMicros(small, smallView, 10, settings);

  ResultTable large;
  ResultGridModel largeModel(large);
  ResultGridView largeView;
  largeView.setModel(&largeModel);
  largeView.ApplyLayout();
  largeView.resize(1244, 292);
  largeView.show();
  QCoreApplication::processEvents();
  QElapsedTimer fill;
  fill.start();
  // The model is attached, so its signals are part of the fill time, but no row is selected or
  // explicitly repainted here.
  for (int r = 1; r <= kRows; ++r) AppendRow(large, r, settings);
  const double fillSeconds = static_cast<double>(fill.nsecsElapsed()) / 1e9;
  const double largeUs = AppendMicros(large, largeView, kRows, settings);

  // Scrolling: jump through the whole grid a page at a time in big strides.
  QScrollBar* bar = largeView.verticalScrollBar();
  std::vector<double> scrolls;
  for (int i = 0; i < 200; ++i) {
    QElapsedTimer clock;
    clock.start();
    // The stride is a whole number: a maximum of 1000 gives steps of 5, ending at 995. The first
    // jump goes back to the top from the last appended row.
    bar->setValue((bar->maximum() / 200) * i);
    largeView.viewport()->repaint();
    QCoreApplication::processEvents();
    scrolls.push_back(static_cast<double>(clock.nsecsElapsed()) / 1000.0);
  }
  std::sort(scrolls.begin(), scrolls.end());

  // Qt does not paint a hidden widget, so the paint timings mean something only when this says
  // yes.
  std::printf("view shown                           %s\n", largeView.isVisible() ? "yes" : "no");
  std::printf("fill 1M rows with the view attached  %.2f s\n", fillSeconds);
  std::printf("append + select + paint at 10 rows   %.0f us\n", smallUs);
  std::printf("append + select + paint at 1M rows   %.0f us\n", largeUs);
  // Near 1 means an append costs about the same however many rows are already there.
  std::printf("ratio                                %.2f\n", largeUs / smallUs);
  std::printf("scroll + paint at 1M rows, median    %.0f us (slowest %.0f us)\n",
              scrolls[scrolls.size() / 2], scrolls.back());
  return 0;
}
