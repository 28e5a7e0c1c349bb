#pragma once
// The name a report file gets: "<DUT>_<date>_<time>.pdf", safe on every
// file system the station may write to.

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace qvt {

// Longest DUT part kept in a file name; the rest of the name adds 20.
inline constexpr int kReportNameDutLength = 100;

// "SN-0042_20250612_140307.pdf" for DUT "SN-0042" started at 14:03:07 on
// 12 June 2025 in `zone`. Characters a file name cannot hold (path
// separators, the reserved :*?"<>|, control characters) become "_"; runs of
// dots, leading dots and blanks and trailing dots and blanks are made
// harmless; an empty DUT gives "NoDUT".
QString ReportFileName(const QString& dutSerial, const QDateTime& started, const QTimeZone& zone);

// The same name with "_2", "_3", ... before ".pdf" for the n-th report of one
// batch that would otherwise take the same name (n = 1: unchanged).
QString NumberedReportFileName(const QString& fileName, int n);

}  // namespace qvt
