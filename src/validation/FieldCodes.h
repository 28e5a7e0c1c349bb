#pragma once
// Field codes: the index of FormState::EditField that names the one field
// awaiting its check. Code 8 (the ARC value) exists only while the row's ARC
// value is in use.

#include "common/FormState.h"
#include "designer/StepTable.h"

namespace qvt {

inline constexpr int kFirstFieldCode = 1;
inline constexpr int kLastFieldCode = 8;

// Column of a field code 1..8, or -1.
int ColumnOfFieldCode(int code);

// Field code a column can carry, whatever the row (15 gives 8), or 0.
int FieldCodeOfColumn(int column);

// Field code of a cell, 0 when the column carries none (column 15 carries
// code 8 only while ArcValueInUse for that row).
int FieldCodeOfCell(const StepTable& table, int row, int column);

// Arming by an edit or Enter: only `code` stays marked, for `row`.
void MarkFieldForCheck(FormState& state, int code, int row);

// All marks off (leaving the grid from a column without a field code).
void ClearFieldMarks(FormState& state);

}  // namespace qvt
