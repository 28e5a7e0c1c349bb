#pragma once
// What the operator reads at a glance when a run ends: the overall verdict,
// the device, and for a failure the first step that failed and what failed.

#include "run/RunRecord.h"

#include <QString>

#include <optional>
#include <vector>

namespace qvt {

struct StepFailure {
  QString step;      // the step number as the grid shows it
  QString stepName;  // empty when the step has none
  QString what;      // "high", "low", "arc", ... or the instrument's own code
  QString detail;    // "25.3 mA > Hi_Set 20.0 mA", or empty
};

// What failed in one result row whose verdict is not "PASS": the code of
// "FAIL(code)" when the instrument gave one, otherwise the measured value
// held against the row's Hi_Set and Lo_Set.
StepFailure DescribeFailedRow(const RunRow& row);

// A row that neither passed nor was stopped.
bool IsFailedRow(const RunRow& row);

// The first row that neither passed nor was stopped; nothing when all passed.
std::optional<StepFailure> FirstFailure(const std::vector<RunRow>& rows);

// One line for the panel: "Step 2 Leak_1: high  25.3 mA > Hi_Set 20.0 mA".
QString FailureLine(const StepFailure& failure);

}  // namespace qvt
