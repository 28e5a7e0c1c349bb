#include "access/ProcedureChanges.h"

#include "designer/ProcedureFile.h"

#include <algorithm>

namespace qvt {

std::vector<FieldChange> ProcedureFieldChanges(const StepTable& before, const StepTable& after) {
  std::vector<FieldChange> changes;
  const int steps = std::max(before.StepCount(), after.StepCount());
  for (int row = 1; row <= steps; ++row)
    for (int column = 0; column < kStepColumnCount; ++column) {
      const QString oldValue = row <= before.StepCount() ? before.Cell(row, column) : QString();
      const QString newValue = row <= after.StepCount() ? after.Cell(row, column) : QString();
      if (oldValue != newValue) changes.push_back({row, ProcedureFileColumnName(column), oldValue, newValue});
    }
  return changes;
}

}  // namespace qvt
