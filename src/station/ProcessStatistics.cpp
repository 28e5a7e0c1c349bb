/*
 * Computes the mean, spread and Cpk of a step's readings and sorts them into histogram bins.
 * Limits are optional throughout: LimitsFromSettings drops those that are not above zero, and
 * Summarize and MakeHistogram then use only the sides that are set.
 */
#include "station/ProcessStatistics.h"

#include <algorithm>
#include <cmath>

namespace qvt {

Limits LimitsFromSettings(std::optional<double> hiSet, std::optional<double> loSet) {
  Limits limits;
  if (hiSet && *hiSet > 0) limits.hi = hiSet;
  if (loSet && *loSet > 0) limits.lo = loSet;
  return limits;
}

Summary Summarize(std::span<const double> values, const Limits& limits) {
  Summary summary;
  summary.count = static_cast<int>(values.size());
  if (values.empty()) return summary;
  // Two passes: a sum of squares taken in one pass loses the spread of large
  // readings (a few G_ohm) that differ in their last digits.
  double sum = 0;
  for (double v : values) sum += v;
  summary.mean = sum / static_cast<double>(values.size());
  if (values.size() < 2) return summary;
  double squares = 0;
  for (double v : values) squares += (v - summary.mean) * (v - summary.mean);
  summary.standardDeviation = std::sqrt(squares / static_cast<double>(values.size() - 1));
  // No spread would mean dividing by zero below, and without a limit nearest would stay infinite.
  if (summary.standardDeviation <= 0 || (!limits.hi && !limits.lo)) return summary;
  double nearest = INFINITY;
  if (limits.hi) nearest = std::min(nearest, *limits.hi - summary.mean);
  if (limits.lo) nearest = std::min(nearest, summary.mean - *limits.lo);
  // Readings 1, 2, 3 have mean 2 and deviation 1; with limits 0.5 and 5 the nearer is 1.5 away, so
  // cpk is 0.5. A mean outside a limit makes it negative.
  summary.cpk = nearest / (3 * summary.standardDeviation);
  return summary;
}

Histogram MakeHistogram(std::span<const double> values, const Limits& limits, int binCount) {
  Histogram histogram;
  binCount = std::max(1, binCount);
  histogram.counts = QList<int>(binCount, 0);
  // With nothing to span, the bins stay at zero with the default edge and width.
  if (values.empty() && !limits.lo && !limits.hi) return histogram;
  double low = INFINITY;
  double high = -INFINITY;
  for (double v : values) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
  for (const auto& limit : {limits.lo, limits.hi}) {
    if (!limit) continue;
    low = std::min(low, *limit);
    high = std::max(high, *limit);
  }
  if (!(high > low)) {
    // One value and no other edge: a bin either side of it.
    const double half = low == 0 ? 0.5 : std::abs(low) * 0.05;
    low -= half;
    high += half;
  }
  histogram.first = low;
  histogram.width = (high - low) / binCount;
  for (double v : values) {
    int bin = static_cast<int>(std::floor((v - low) / histogram.width));
    // From 0 to 10 in 5 bins, a reading of 10 works out as bin 5, one past the end, and is put in
    // bin 4.
    bin = std::clamp(bin, 0, binCount - 1);
    histogram.counts[bin] += 1;
  }
  return histogram;
}

}  // namespace qvt
