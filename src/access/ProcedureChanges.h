#pragma once
// What a save changed in a procedure, field by field, for the audit trail.

#include "designer/StepTable.h"

#include <QString>

#include <vector>

namespace qvt {

struct FieldChange {
  int step = 0;       // from 1
  QString column;     // the procedure file's column name ("Test_Value", "Hi_Set Unit")
  QString oldValue;   // empty: the step was not there
  QString newValue;   // empty: the step is gone
};

// Every field that differs between the two tables, step by step (a step
// added or removed gives each of its fields).
std::vector<FieldChange> ProcedureFieldChanges(const StepTable& before, const StepTable& after);

}  // namespace qvt
