// Result table at scale: a run of 10000 loops of 100 steps fills one million
// rows. Prints the heap bytes per row, the cost of appending a row at a
// million rows against at ten, and the result-file writer against a plain
// buffered write of the same bytes, all in the same run.

#include "designer/StepDefaults.h"
#include "run/ResultColumns.h"
#include "run/ResultFile.h"
#include "run/ResultTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>
#include <vector>

using namespace qvt;

namespace {

constexpr int kSteps = 100;
constexpr int kLoops = 10000;
constexpr int kRows = kSteps * kLoops;
constexpr int kBatch = 1000;
constexpr int kBatchRepeats = 25;

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

std::vector<ResultSettings> StepSettings() {
  StepTable steps;
  steps.SetRowCount(kSteps + 1);
  for (int r = 1; r <= kSteps; ++r) FillDefaultStep(steps, r);
  steps.RenumberSteps();
  std::vector<ResultSettings> settings;
  for (int r = 1; r <= kSteps; ++r) settings.push_back(ResultSettingsOfStep(steps, r));
  return settings;
}

// What one step of a run does to the table: a new row, its settings, then
// the parsed measurement.
void AppendRow(ResultTable& table, int row, const std::vector<ResultSettings>& settings) {
  table.SetRowCount(row + 1);
  const int step = (row - 1) % kSteps;
  table.FillStepColumns(row, (row - 1) / kSteps + 1, settings[static_cast<std::size_t>(step)]);
  table.SetMeasuredCells(row, {QByteArrayView("1.500 kV"), QByteArrayView("0.123 mA"),
                               QByteArrayView("1.0 S"),
                               QByteArrayView((row % 7) ? "PASS" : "FAIL(HI)")});
}

// Median nanoseconds per row of a batch of appends starting after `startRows`.
double AppendNanosPerRow(ResultTable& table, int startRows, const std::vector<ResultSettings>& settings) {
  std::vector<double> samples;
  for (int repeat = 0; repeat < kBatchRepeats; ++repeat) {
    table.SetRowCount(startRows + 1);
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= kBatch; ++i) AppendRow(table, startRows + i, settings);
    samples.push_back(static_cast<double>(clock.nsecsElapsed()) / kBatch);
  }
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// Swallows what is written, to time the formatting alone.
class NullDevice final : public QIODevice {
 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char*, qint64 size) override { return size; }
};

double Seconds(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e9; }

// Timings on a shared machine vary; each figure is the fastest of three.
template <typename Run>
double Fastest(Run run) {
  double best = run();
  for (int i = 1; i < 3; ++i) best = std::min(best, run());
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::vector<ResultSettings> settings = StepSettings();

  ResultTable small;
  for (int r = 1; r <= 10; ++r) AppendRow(small, r, settings);
  const double smallNs = AppendNanosPerRow(small, 10, settings);

  const std::size_t heapBefore = HeapInUse();
  auto table = std::make_unique<ResultTable>();
  QElapsedTimer fillClock;
  fillClock.start();
  for (int r = 1; r <= kRows; ++r) AppendRow(*table, r, settings);
  const double fillSeconds = Seconds(fillClock);
  const std::size_t heapAfter = HeapInUse();
  const double bytesPerRow = static_cast<double>(heapAfter - heapBefore) / kRows;
  const double largeNs = AppendNanosPerRow(*table, kRows, settings);
  table->SetRowCount(kRows + 1);

  QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-run-XXXXXX"));
  const QString resultPath = dir.filePath(QStringLiteral("bench_TestMeasResult.txt"));
  const ResultFileHeader header{QDateTime::currentDateTime(), resultPath,
                                QByteArrayLiteral("Version:1.250612"), QString()};
  NullDevice discard;
  discard.open(QIODevice::WriteOnly);
  const double formatSeconds = Fastest([&] {
    QElapsedTimer clock;
    clock.start();
    StreamResultFile(discard, *table, header);
    return Seconds(clock);
  });
  if (qEnvironmentVariableIsSet("QVT_BENCH_FORMAT_ONLY")) {
    for (int i = 0; i < 10; ++i) StreamResultFile(discard, *table, header);
    return 0;
  }

  QString reason;
  bool written = true;
  const double writerSeconds = Fastest([&] {
    QElapsedTimer clock;
    clock.start();
    written = written && WriteResultFile(resultPath, *table, header, &reason);
    return Seconds(clock);
  });

  QFile result(resultPath);
  if (!written || !result.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "result file not written: %s\n", qPrintable(reason));
    return 1;
  }
  const QByteArray bytes = result.readAll();
  result.close();

  // The same bytes through a plain buffered file, in 256 KiB pieces, with and
  // without the flush to disk that a safe save ends with.
  auto plainWrite = [&](bool sync) {
    QFile plain(dir.filePath(sync ? QStringLiteral("plain-sync.txt") : QStringLiteral("plain.txt")));
    plain.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QElapsedTimer clock;
    clock.start();
    constexpr qsizetype kPiece = 256 * 1024;
    for (qsizetype at = 0; at < bytes.size(); at += kPiece)
      plain.write(bytes.constData() + at, std::min(kPiece, bytes.size() - at));
    plain.flush();
    if (sync) ::fsync(plain.handle());
    plain.close();
    return Seconds(clock);
  };
  // And the same bytes through the same safe save, so the difference is the
  // formatting and nothing else.
  auto safeWrite = [&] {
    QSaveFile safe(dir.filePath(QStringLiteral("safe.txt")));
    QElapsedTimer clock;
    clock.start();
    safe.open(QIODevice::WriteOnly);
    constexpr qsizetype kPiece = 256 * 1024;
    for (qsizetype at = 0; at < bytes.size(); at += kPiece)
      safe.write(bytes.constData() + at, std::min(kPiece, bytes.size() - at));
    safe.commit();
    return Seconds(clock);
  };
  const double plainSeconds = Fastest([&] { return plainWrite(false); });
  const double plainSyncSeconds = Fastest([&] { return plainWrite(true); });
  const double safeSeconds = Fastest(safeWrite);

  std::printf("rows                          %d (%d loops of %d steps)\n", kRows, kLoops, kSteps);
  std::printf("fill time                     %.2f s\n", fillSeconds);
  std::printf("heap bytes per row            %.1f (target <= 160)\n", bytesPerRow);
  std::printf("append at 10 rows             %.0f ns/row\n", smallNs);
  std::printf("append at 1M rows             %.0f ns/row\n", largeNs);
  std::printf("append ratio 1M / 10          %.2f (target <= 2)\n", largeNs / smallNs);
  std::printf("result file                   %lld bytes\n", static_cast<long long>(bytes.size()));
  std::printf("formatting alone              %.3f s\n", formatSeconds);
  std::printf("writer (QSaveFile, streaming) %.3f s\n", writerSeconds);
  std::printf("plain buffered write          %.3f s\n", plainSeconds);
  std::printf("plain buffered write + fsync  %.3f s\n", plainSyncSeconds);
  std::printf("same bytes through QSaveFile   %.3f s\n", safeSeconds);
  std::printf("writer / plain                %.2f (target <= 1.5)\n", writerSeconds / plainSeconds);
  std::printf("writer / plain + fsync        %.2f\n", writerSeconds / plainSyncSeconds);
  std::printf("writer / same bytes QSaveFile %.2f\n", writerSeconds / safeSeconds);
  return 0;
}
