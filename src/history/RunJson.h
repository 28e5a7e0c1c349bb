#pragma once
// A run as one JSON object: its fields (times in UTC with milliseconds, as
// stored), the procedure's step lines as they were tested, and "rows", an
// array of one object per result row. Each measured value is a reading,
// {"value": 0.5, "unit": "mA", "text": "0.500 mA"}; settings that are plain
// decimals and integers are JSON numbers, other values stay text, an empty
// field is null.

#include "run/RunRecord.h"

#include <QJsonObject>

namespace qvt {

QJsonObject RunJsonObject(const StoredRun& run);

}  // namespace qvt
