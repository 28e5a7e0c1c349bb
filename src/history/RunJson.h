#pragma once
// A run as one JSON object: its fields, the procedure's step lines as they
// were tested, and "rows", an array of one object per result row. Integers
// and plain decimal values are JSON numbers, other readings stay text, an
// empty field is null.

#include "run/RunRecord.h"

#include <QJsonObject>

namespace qvt {

QJsonObject RunJsonObject(const StoredRun& run);

}  // namespace qvt
