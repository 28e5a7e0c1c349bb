#pragma once
// The rule of each checked column: how the cell and the other cells of its
// row are read and rounded, when the value is not allowed, which message
// reports it and what is written back. Pure: a row snapshot in, a verdict out.

#include "validation/CellReading.h"
#include "validation/CellVerdict.h"

#include <QString>

namespace qvt {

// At most 10 characters; upper-cased, a letter A-Z first, then A-Z, 0-9 or "_".
bool IsValidStepName(const QString& name);

CellVerdict CheckStepName(const StepRowCells& cells, const RuleContext& context);   // code 1
CellVerdict CheckTestValue(const StepRowCells& cells, const RuleContext& context);  // code 2
CellVerdict CheckHiSet(const StepRowCells& cells, const RuleContext& context);      // code 3
CellVerdict CheckLoSet(const StepRowCells& cells, const RuleContext& context);      // code 4
CellVerdict CheckRef(const StepRowCells& cells, const RuleContext& context);        // code 5
CellVerdict CheckRamp(const StepRowCells& cells, const RuleContext& context);       // code 6
CellVerdict CheckTimer(const StepRowCells& cells, const RuleContext& context);      // code 7
CellVerdict CheckArcValue(const StepRowCells& cells, const RuleContext& context);   // code 8

// The rule of field code 1..8; any other code is valid and writes nothing.
CellVerdict RunColumnRule(int code, const StepRowCells& cells, const RuleContext& context);

// The message of a repeated report for the cell last found invalid
// (column 1, 4, 6, 8, 10, 12, 13 or 15), chosen from the row as it is now.
struct ReReportMessage {
  ValidationMessageKeys message;
  std::optional<CellReadFailure> unreadable;  // a cell the choice reads is no number
};
ReReportMessage ChooseReReportMessage(int column, const StepRowCells& cells,
                                      const RuleContext& context);

}  // namespace qvt
