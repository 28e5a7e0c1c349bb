#pragma once
// Mean, spread and capability of the readings of one step, and the bins of
// its histogram. Plain functions over plain numbers.

#include <QList>

#include <optional>
#include <span>

namespace qvt {

struct Limits {
  std::optional<double> lo;  // a Lo_Set of 0 is no lower limit
  std::optional<double> hi;  // a Hi_Set of 0 is no upper limit
};

// From the step's Hi_Set and Lo_Set numbers (0 or nothing means not set).
Limits LimitsFromSettings(std::optional<double> hiSet, std::optional<double> loSet);

struct Summary {
  int count = 0;
  double mean = 0;
  double standardDeviation = 0;  // sample (n - 1); 0 below two readings
  // min(hi - mean, mean - lo) / 3 s over the limits that are set; nothing
  // without a limit, below two readings, or with no spread at all.
  std::optional<double> cpk;
};

Summary Summarize(std::span<const double> values, const Limits& limits);

struct Histogram {
  double first = 0;  // lower edge of bin 0
  double width = 1;  // every bin is this wide
  QList<int> counts;
};

// `binCount` equal bins over the readings and the limits that are set, so the
// limits always fall inside the drawn range. A value on an inner edge counts
// in the upper bin; the top edge belongs to the last bin.
Histogram MakeHistogram(std::span<const double> values, const Limits& limits, int binCount);

}  // namespace qvt
