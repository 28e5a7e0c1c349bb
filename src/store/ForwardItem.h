#pragma once
// One thing a station's store still owes the shared server: a run's opening
// and closing as they stand now, or one of its result rows.

#include "run/RunRecord.h"

#include <QString>

namespace qvt {

struct ForwardItem {
  enum class Kind { Run, Row };
  qint64 seq = 0;  // the order the station wrote them in
  Kind kind = Kind::Run;
  QString runUid;  // the run's identity on every store
  RunOpening opening;  // Run
  RunClosing closing;  // Run
  RunRow row;          // Row
};

}  // namespace qvt
