#pragma once
// Runs as CSV: a header line of field names, then one line per result row
// with its run's fields in front. A run without rows still gets one line, so
// an export never drops a run.

#include "run/RunRecord.h"

#include <QByteArray>

namespace qvt {

QByteArray RunCsvHeaderLine();
QByteArray RunCsvLines(const StoredRun& run);

}  // namespace qvt
