#pragma once
// The one cell check of the designer grid: runs the rule of the field that is
// marked in EditField, writes the canonical texts back, and on a violation
// shows the warning, empties the cell and keeps the cursor on it until a later
// check passes. Every further call without a marked field repeats the report.
//
// The grid (designer_ui) implements StepCellHost; everything else the check
// needs is the table, the shared state and the dialog seam.

#include "common/Dialogs.h"
#include "common/FormState.h"
#include "designer/StepTable.h"

namespace qvt {

class StepCellHost {
 public:
  virtual ~StepCellHost() = default;
  // Selects the single cell and makes it the grid's current cell.
  virtual void SelectCell(int row, int column) = 0;
  // Gives the grid the keyboard focus.
  virtual void FocusGrid() = 0;
  // Navigation.AllowInsertRow and Navigation.AllowDeleteRow, always together.
  virtual void SetRowInsertDelete(bool enabled) = 0;
  // The check rewrote cells of `row` in the table; the grid repaints them.
  virtual void RowCellsChanged(int row) = 0;
};

// Called by ProDesGridClick (only while CheckReentry is false) and by
// ProDesGridExit (always). Reads and writes EditField, EditRow, ErrRow,
// ErrField, ErrPending, InputError and CheckReentry; reads ModelName,
// FwExtendedRange, CommaDecimalLocale and MsgCaption.
void ValidateStepCell(StepTable& table, FormState& state, Dialogs& dialogs, StepCellHost& host);

}  // namespace qvt
