#pragma once
// Where a chart axis puts its ticks: a step of 1, 2 or 5 times a power of ten,
// and on an axis that counts (readings, histogram counts) never less than 1,
// so that a count of one is labelled 0 and 1 and not 0, 0, 1, 1, 1.

#include <QList>

namespace qvt {

// The smallest 1/2/5 step that gives no more than maxTicks ticks on span.
double NiceTickStep(double span, int maxTicks);
// The same, at least 1 and whole.
double CountingTickStep(double span, int maxTicks);
// The multiples of step from low to high, both ends included when they fall on one.
QList<double> TicksBetween(double low, double high, double step);
// How many decimals a label of a tick at this step needs.
int TickDecimals(double step);

}  // namespace qvt
