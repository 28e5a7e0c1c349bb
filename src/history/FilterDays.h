#pragma once
// The History's "From" and "To" days as times of the store: a day is the
// operator's local day, and "To" includes its day (runs started before the
// next day began).

#include <QDate>
#include <QDateTime>

namespace qvt {

QDateTime FromDayStartUtc(const QDate& day);
QDateTime ToDayEndUtc(const QDate& day);

}  // namespace qvt
