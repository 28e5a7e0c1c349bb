#pragma once
// Stored rows back into a result table, as the grid held them: the history
// shows a run in the result grid and exports it through the result file
// writer, so both look exactly like the live grid and Save.

#include "run/ResultTable.h"
#include "run/RunRecord.h"

namespace qvt {

// Appends the rows after the table's last filled row (the empty row a fresh
// table starts with is used first), as "Sequence" appends runs in the grid.
void AppendRunRows(ResultTable& table, const std::vector<RunRow>& rows);

}  // namespace qvt
