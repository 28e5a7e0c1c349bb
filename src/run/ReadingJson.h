#pragma once
// A reading as JSON, the same in the history's export and in qvt-run's
// rows: {"value": 0.5, "unit": "mA", "text": "0.500 mA"}. The text keeps the
// instrument's resolution, which a JSON number cannot; an over-range reading
// has "value": null; a row without the reading gives null.

#include "run/Reading.h"

#include <QJsonValue>

#include <optional>

namespace qvt {

QJsonValue ReadingJson(const std::optional<Reading>& reading);

}  // namespace qvt
