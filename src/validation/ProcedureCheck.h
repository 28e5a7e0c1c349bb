#pragma once
// Every checked cell of every step at once, for a procedure that did not come
// through the grid (a file from version control, a line controller's job).
// Each cell the designer lets the user edit is checked as if it had just been
// edited and left, in column order, with the designer's own column rules and
// message texts. The canonical texts a passing check writes back go into a
// working copy, so later cells of the row see what the grid would show; an
// invalid cell keeps its text, so every cell is judged on the row as written.

#include "designer/StepTable.h"
#include "validation/CellVerdict.h"

#include <QString>

#include <vector>

namespace qvt {

struct CellProblem {
  int row = 0;     // the step
  int column = 0;  // the cell
  // What the designer's warning box says on the first report: "Step", the
  // row and the rule's text (a bad step name stands alone), or the
  // conversion error of a cell that is no number.
  QString message;
  bool operator==(const CellProblem&) const = default;
};

std::vector<CellProblem> CheckProcedureCells(const StepTable& table, const QByteArray& modelName,
                                             const RuleContext& context);

}  // namespace qvt
