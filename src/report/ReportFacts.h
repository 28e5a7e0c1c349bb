#pragma once
// What page 1 of a certificate says about the run as a whole: how much was
// designed and measured, what was not run, and which rows failed, so a long
// record shows its gaps and failures without reading every page.

#include "run/RunRecord.h"

#include <QString>
#include <QStringList>

namespace qvt {

struct RunCompleteness {
  int stepsDesigned = 0;  // steps of the procedure (0: unknown)
  int loops = 0;
  int rowsDesigned = 0;  // steps x loops
  int rowsMeasured = 0;
  int rowsNotRun = 0;
  QString notRunText;  // "steps 3–4 of loop 1 not run; loops 2–3 not run", or "none"
};

// Steps come from the procedure's step lines (one per step), or from the
// highest step number in the rows when those are not on record.
RunCompleteness CompletenessOf(const StoredRun& run);

// "5 steps × 2 loops = 10 rows".
QString DesignedText(const RunCompleteness& completeness);

// One line per failed row: "Loop 1, step 3 (ACW Hipot3): 5.210 mA against
// Hi_Set 5.000 mA, Lo_Set 0.100 mA: FAIL(HI)". At most `limit` lines; the
// count of the rest goes into `leftOut`.
QStringList FailureSummary(const StoredRun& run, int limit, int* leftOut);

}  // namespace qvt
