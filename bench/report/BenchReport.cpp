// Time to write the PDF certificate of a 100-step run, against the same
// certificate with one row (the fixed cost: fonts, header, file), measured
// in alternating pairs.
//
//   bench_report [repeats] [--keep FILE]   (default 31 repeats; FILE: a 100 x 3
//   certificate with failed rows, to look at)

#include "ReportFixture.h"

#include "report/RunReport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qvt;

namespace {

double WriteMillis(const QString& path, const StoredRun& run, const ReportSettings& settings) {
  QElapsedTimer clock;
  clock.start();
  const ReportStatus status = WriteRunReport(path, {run}, settings);
  const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  if (!status.ok) {
    std::fprintf(stderr, "%s\n", qPrintable(status.message));
    std::exit(1);
  }
  return ms;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  int repeats = 31;
  QString keep;
  const QStringList args = QCoreApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--keep") && i + 1 < args.size())
      keep = args[++i];
    else
      repeats = std::max(3, args[i].toInt());
  }
  const StoredRun hundred = testing::ReportRun(RunVerdict::Fail, 100, 1, {"FAIL(HI)", "PASS"});
  const StoredRun one = testing::ReportRun(RunVerdict::Pass, 1, 1);
  ReportSettings settings;
  QTemporaryDir dir;
  const QString path = dir.filePath("bench.pdf");

  WriteMillis(path, hundred, settings);  // warm the font caches once
  std::vector<double> hundredMs, oneMs, ratios;
  for (int i = 0; i < repeats; ++i) {
    const double base = WriteMillis(path, one, settings);
    const double full = WriteMillis(path, hundred, settings);
    oneMs.push_back(base);
    hundredMs.push_back(full);
    ratios.push_back(full / base);
  }
  std::printf("PDF certificate, 100 steps x 1 loop (%d repeats, alternating with a 1-row certificate)\n",
              repeats);
  std::printf("  100 rows: median %.1f ms, spread %.1f..%.1f ms (10th..90th %.1f..%.1f)\n", Median(hundredMs),
              *std::min_element(hundredMs.begin(), hundredMs.end()),
              *std::max_element(hundredMs.begin(), hundredMs.end()), Quantile(hundredMs, 0.1),
              Quantile(hundredMs, 0.9));
  std::printf("  1 row:    median %.1f ms\n", Median(oneMs));
  std::printf("  ratio 100 rows / 1 row: median %.2f, spread %.2f..%.2f\n", Median(ratios),
              *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
  std::printf("  target: 100 rows <= 200 ms: %s\n", Median(hundredMs) <= 200 ? "met" : "NOT met");
  if (!keep.isEmpty()) {
    // Failed rows early, so the first page shows how they are marked.
    StoredRun long300 = testing::ReportRun(RunVerdict::Fail, 100, 3);
    long300.rows[4].cells[kResultVerdict] = QStringLiteral("FAIL(HI)");
    long300.rows[10].cells[kResultVerdict] = QString();
    QFile::remove(keep);
    const ReportStatus status = WriteRunReport(keep, {long300}, settings);
    std::printf("  kept a 100 x 3 certificate in %s%s\n", qPrintable(keep), status.ok ? "" : " (failed)");
  }
  return 0;
}
