/*
 * Maps field codes to grid columns and back through one table, and keeps the edit marks in
 * FormState. Marking clears the old marks first, so at most one field waits for its check.
 */
#include "validation/FieldCodes.h"

#include <algorithm>

namespace qvt {

namespace {

constexpr int kColumnOfCode[kLastFieldCode + 1] = {-1,   kStepName, kTestValue, kHiSet,   kLoSet,
                                                   kRef, kRamp,     kTimer,     kArcValue};

}  // namespace

int ColumnOfFieldCode(int code) {
  // Also guards the table index; entry 0 is only a placeholder, as codes start at 1.
  if (code < kFirstFieldCode || code > kLastFieldCode) return -1;
  return kColumnOfCode[code];
}

int FieldCodeOfColumn(int column) {
  for (int code = kFirstFieldCode; code <= kLastFieldCode; ++code)
    if (kColumnOfCode[code] == column) return code;
  return 0;
}

int FieldCodeOfCell(const StepTable& table, int row, int column) {
  if (column == kArcValue && !ArcValueInUse(table, row)) return 0;
  return FieldCodeOfColumn(column);
}

void MarkFieldForCheck(FormState& state, int code, int row) {
  // An unknown code leaves the earlier mark and EditRow untouched.
  if (code < kFirstFieldCode || code > kLastFieldCode) return;
  ClearFieldMarks(state);
  state.EditField[static_cast<size_t>(code)] = true;
  state.EditRow = row;
}

void ClearFieldMarks(FormState& state) {
  std::fill(state.EditField.begin(), state.EditField.end(), false);
}

}  // namespace qvt
