// Time to write the PDF certificate of a run of 100 and of 1000 rows, each
// against the same certificate with one row (the fixed cost: fonts, header,
// file), measured in alternating pairs.
//
//   bench_report [repeats] [--keep FILE]   (default 31 repeats; FILE: a 100 x 3
//   certificate with failed rows, stopped in loop 3, to look at)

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

// Paired runs: each certificate against the 1-row one written just before it.
struct Figures {
  std::vector<double> ms, ratios;
};

void Report(const char* what, const Figures& f, double targetMs) {
  std::printf("  %s: median %.1f ms, spread %.1f..%.1f ms (10th..90th %.1f..%.1f); ratio to 1 row %.2f (%.2f..%.2f)\n",
              what, Median(f.ms), *std::min_element(f.ms.begin(), f.ms.end()),
              *std::max_element(f.ms.begin(), f.ms.end()), Quantile(f.ms, 0.1), Quantile(f.ms, 0.9),
              Median(f.ratios), *std::min_element(f.ratios.begin(), f.ratios.end()),
              *std::max_element(f.ratios.begin(), f.ratios.end()));
  std::printf("    target <= %.0f ms: %s\n", targetMs, Median(f.ms) <= targetMs ? "met" : "NOT met");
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
  // Every certificate with its QR code, its record digest and the record
  // carried inside the file.
  const StoredRun hundred = testing::ReportRun(RunVerdict::Fail, 100, 1, {"FAIL(HI)", "PASS"});
  const StoredRun thousand = testing::ReportRun(RunVerdict::Fail, 100, 10, {"FAIL(HI)", "PASS"});
  const StoredRun one = testing::ReportRun(RunVerdict::Pass, 1, 1);
  ReportSettings settings;
  QTemporaryDir dir;
  const QString path = dir.filePath("bench.pdf");

  WriteMillis(path, thousand, settings);  // warm the font caches once
  Figures h, t;
  std::vector<double> oneMs;
  for (int i = 0; i < repeats; ++i) {
    double base = WriteMillis(path, one, settings);
    oneMs.push_back(base);
    const double full = WriteMillis(path, hundred, settings);
    h.ms.push_back(full);
    h.ratios.push_back(full / base);
    base = WriteMillis(path, one, settings);
    oneMs.push_back(base);
    const double big = WriteMillis(path, thousand, settings);
    t.ms.push_back(big);
    t.ratios.push_back(big / base);
  }
  std::printf("PDF certificate (%d repeats, each after a 1-row certificate; QR code and digest included)\n",
              repeats);
  std::printf("  1 row:      median %.1f ms\n", Median(oneMs));
  Report("100 rows", h, 40);
  Report("1000 rows", t, 150);
  if (!keep.isEmpty()) {
    // Failed rows early, so the first page shows how they are marked.
    // Stopped in loop 3, so page 1 also says what was not run.
    StoredRun long300 = testing::ReportRun(RunVerdict::Stop, 100, 3);
    const auto setVerdict = [&long300](size_t index, const QString& verdict) {
      RunRow& row = long300.rows[index];
      row.cells[kResultVerdict] = verdict;
      row = TypedRowFromCells(row.recordNo, row.cells);
    };
    setVerdict(4, QStringLiteral("FAIL(HI)"));
    setVerdict(10, QString());
    long300.rows.resize(240);
    setVerdict(239, QStringLiteral("STOP"));
    QFile::remove(keep);
    const ReportStatus status = WriteRunReport(keep, {long300}, settings);
    std::printf("  kept a certificate of a 100 x 3 run stopped in loop 3 in %s%s\n", qPrintable(keep), status.ok ? "" : " (failed)");
  }
  return 0;
}
