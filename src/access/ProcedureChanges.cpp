/*
 * Compares two step tables cell by cell and lists the differences in row order, then column order.
 * Steps are matched by position, so one inserted in the middle also changes the rows after it.
 */
#include "access/ProcedureChanges.h"

#include "designer/ProcedureFile.h"

#include <algorithm>

namespace qvt {

namespace {
// The file names four columns "Unit": each is named with the value it belongs to.
QString ColumnName(int column) {
  // A "Unit" column directly after "Hi_Set" becomes "Hi_Set Unit".
  const QString name = ProcedureFileColumnName(column);
  return name == u"Unit" && column > 0 ? ProcedureFileColumnName(column - 1) + u' ' + name : name;
}
}  // namespace

std::vector<FieldChange> ProcedureFieldChanges(const StepTable& before, const StepTable& after) {
  std::vector<FieldChange> changes;
  const int steps = std::max(before.StepCount(), after.StepCount());
  for (int row = 1; row <= steps; ++row)
    for (int column = 0; column < kStepColumnCount; ++column) {
      // A missing row reads as empty cells, so an added step's empty fields give no change.
      const QString oldValue = row <= before.StepCount() ? before.Cell(row, column) : QString();
      const QString newValue = row <= after.StepCount() ? after.Cell(row, column) : QString();
      if (oldValue != newValue) changes.push_back({row, ColumnName(column), oldValue, newValue});
    }
  return changes;
}

}  // namespace qvt
