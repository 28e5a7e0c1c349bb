/*
 * Turns local calendar days into UTC bounds, the end bound being exclusive.
 */
#include "history/FilterDays.h"

namespace qvt {

QDateTime FromDayStartUtc(const QDate& day) { return day.startOfDay().toUTC(); }
QDateTime ToDayEndUtc(const QDate& day) { return day.addDays(1).startOfDay().toUTC(); }

}  // namespace qvt
