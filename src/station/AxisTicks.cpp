/*
 * Picks a round tick step for a chart axis and lists the ticks inside a range. A step from
 * NiceTickStep or CountingTickStep can go to TicksBetween, which rounds by TickDecimals.
 */
#include "station/AxisTicks.h"

#include <algorithm>
#include <cmath>

namespace qvt {

double NiceTickStep(double span, int maxTicks) {
  if (!(span > 0) || !std::isfinite(span) || maxTicks < 1) return 1;
  const double rough = span / maxTicks;
  // A span of 7 with maxTicks 5 gives rough 1.4 and power 1; factor 1 falls short, so the step is
  // 2.
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (double factor : {1.0, 2.0, 5.0, 10.0})
    if (factor * power >= rough * (1 - 1e-9)) return factor * power;
  return 10 * power;
}

double CountingTickStep(double span, int maxTicks) {
  return std::max(1.0, std::round(NiceTickStep(span, maxTicks)));
}

QList<double> TicksBetween(double low, double high, double step) {
  QList<double> ticks;
  if (!(step > 0) || !(high >= low) || !std::isfinite(low) || !std::isfinite(high)) return ticks;
  const double slack = step * 1e-9;
  // 12 * 0.05 is 0.6000000000000001: each tick is rounded to its label's digits.
  const double scale = std::pow(10.0, TickDecimals(step) + 2);
  // Multiplying a whole k by step avoids the error that repeated adding would pile up; the cap of
  // 1000 bounds a tiny step.
  for (double k = std::ceil((low - slack) / step); k * step <= high + slack && ticks.size() < 1000; k += 1) {
    const double tick = std::round(k * step * scale) / scale;
    ticks.append(tick == 0 ? 0.0 : tick);
  }
  return ticks;
}

int TickDecimals(double step) {
  if (!(step > 0) || step >= 1) return 0;
  return std::clamp(int(std::ceil(-std::log10(step) - 1e-9)), 0, 12);
}

}  // namespace qvt
