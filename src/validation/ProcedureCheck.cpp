#include "validation/ProcedureCheck.h"

#include "designer/CellEditors.h"
#include "validation/CellReading.h"
#include "validation/ColumnRules.h"
#include "validation/FieldCodes.h"
#include "validation/ValidationMessages.h"

#include <algorithm>

namespace qvt {

namespace {

void CheckRow(StepTable& working, int row, const QByteArray& modelName, const RuleContext& context,
              std::vector<CellProblem>& problems) {
  for (int code = kFirstFieldCode; code <= kLastFieldCode; ++code) {
    const int column = ColumnOfFieldCode(code);
    if (FieldCodeOfCell(working, row, column) != code) continue;
    if (!ProDesGridCanEditCell(working, row, column, modelName)) continue;
    const CellVerdict verdict = RunColumnRule(code, RowCells(working, row), context);
    // Writes made on the way apply whatever the verdict (an IR limit turned
    // into G_ohm, the no-limit marker of an IR Hi_Set): the grid holds them too.
    for (const CellWrite& write : verdict.writes) working.SetCell(row, write.column, write.text);
    if (verdict.kind == CellVerdictKind::Unreadable) {
      // A cell that is no number stops every rule that reads it: named once.
      const CellProblem problem{row, verdict.unreadable->column, ConversionErrorText(*verdict.unreadable)};
      if (std::find(problems.begin(), problems.end(), problem) == problems.end())
        problems.push_back(problem);
    } else if (verdict.kind == CellVerdictKind::Invalid) {
      const QString text = ValidationMessageText(verdict.message);
      problems.push_back({row, column, code == 1 ? text : ComposeStepMessage(row, text)});
    }
  }
}

}  // namespace

std::vector<CellProblem> CheckProcedureCells(const StepTable& table, const QByteArray& modelName,
                                             const RuleContext& context) {
  StepTable working = table;
  std::vector<CellProblem> problems;
  for (int row = 1; row < working.RowCount(); ++row) CheckRow(working, row, modelName, context, problems);
  return problems;
}

}  // namespace qvt
