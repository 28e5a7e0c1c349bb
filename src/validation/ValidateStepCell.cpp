#include "validation/ValidateStepCell.h"

#include "validation/CellReading.h"
#include "validation/CellVerdict.h"
#include "validation/ColumnRules.h"
#include "validation/FieldCodes.h"

namespace qvt {

namespace {

class StepCellCheck {
 public:
  StepCellCheck(StepTable& table, FormState& state, Dialogs& dialogs, StepCellHost& host)
      : table_(table),
        state_(state),
        dialogs_(dialogs),
        host_(host),
        context_(RuleContextFor(state.ModelName, state.FwExtendedRange, state.CommaDecimalLocale)) {
  }

  void Run() {
    const int code = LowestMarkedField();
    if (code != 0) {
      CheckCell(code);
    } else if (state_.ErrPending) {
      ReReport();
    }
  }

 private:
  int LowestMarkedField() const {
    for (int code = kFirstFieldCode; code <= kLastFieldCode; ++code)
      if (state_.EditField[static_cast<size_t>(code)]) return code;
    return 0;
  }

  void CheckCell(int code) {
    const int row = state_.EditRow;
    const int column = ColumnOfFieldCode(code);
    state_.ErrRow = 0;
    state_.ErrField = 0;
    state_.ErrPending = false;
    state_.CheckReentry = false;
    if (!table_.IsStepRow(row)) {
      // The marked row is gone (rows deleted since the edit): nothing to check.
      EndCheck(code);
      return;
    }

    const CellVerdict verdict = RunColumnRule(code, RowCells(table_, row), context_);
    Apply(row, verdict.writes);
    switch (verdict.kind) {
      case CellVerdictKind::ImmediateEnd:
        // The marker is in the cell; the mark stays, so the next call looks again.
        return;
      case CellVerdictKind::Unreadable:
        ReportUnreadable(row, *verdict.unreadable);
        return;
      case CellVerdictKind::Invalid: {
        const QString text = ValidationMessageText(verdict.message);
        // A bad name is shown alone the first time and stays in its cell.
        const bool isName = code == 1;
        state_.CheckReentry = true;
        dialogs_.ShowWarning(isName ? text : ComposeStepMessage(row, text), state_.MsgCaption);
        host_.SelectCell(row, column);
        if (!isName) EmptyCell(row, column);
        state_.ErrRow = row;
        state_.ErrField = column;
        state_.ErrPending = true;
        host_.FocusGrid();
        state_.InputError = true;
        break;
      }
      case CellVerdictKind::Valid:
        state_.InputError = false;
        break;
    }
    EndCheck(code);
  }

  void EndCheck(int code) {
    state_.EditField[static_cast<size_t>(code)] = false;
    state_.EditRow = 0;
    state_.CheckReentry = false;
    host_.SetRowInsertDelete(!state_.InputError);
  }

  void ReReport() {
    const int row = state_.ErrRow;
    const int column = state_.ErrField;
    if (!table_.IsStepRow(row) || FieldCodeOfColumn(column) == 0) {
      // The enforced cell no longer exists: there is nothing left to correct.
      state_.ErrPending = false;
      return;
    }
    const ReReportMessage choice = ChooseReReportMessage(column, RowCells(table_, row), context_);
    if (choice.unreadable) {
      ReportUnreadable(row, *choice.unreadable);
      return;
    }
    state_.CheckReentry = true;
    dialogs_.ShowWarning(ComposeStepMessage(row, ValidationMessageText(choice.message)),
                         state_.MsgCaption);
    host_.SelectCell(row, column);
    EmptyCell(row, column);
    host_.FocusGrid();
    state_.InputError = true;
    state_.CheckReentry = false;
    host_.SetRowInsertDelete(false);
  }

  // A cell that is no number stops the check like a failed conversion would;
  // the mark stays so that the next call tries again. Until then the step
  // counts as wrong: Save and row insertion/deletion stay off, and the
  // cursor goes to the cell so the text can be corrected.
  void ReportUnreadable(int row, const CellReadFailure& failure) {
    state_.CheckReentry = true;
    dialogs_.ShowNotice(ConversionErrorText(failure));
    host_.SelectCell(row, failure.column);
    host_.FocusGrid();
    state_.InputError = true;
    state_.CheckReentry = false;
    host_.SetRowInsertDelete(false);
  }

  void Apply(int row, const std::vector<CellWrite>& writes) {
    if (writes.empty()) return;
    for (const CellWrite& write : writes) table_.SetCell(row, write.column, write.text);
    host_.RowCellsChanged(row);
  }

  void EmptyCell(int row, int column) { Apply(row, {{column, QString()}}); }

  StepTable& table_;
  FormState& state_;
  Dialogs& dialogs_;
  StepCellHost& host_;
  const RuleContext context_;
};

}  // namespace

void ValidateStepCell(StepTable& table, FormState& state, Dialogs& dialogs, StepCellHost& host) {
  // CheckReentry is only ever set inside a check, while its box is open or it
  // moves the cursor. A call arriving then comes from the grid losing the
  // focus to that box; running it would check the same cell again and stack
  // a second box on the first.
  if (state.CheckReentry) return;
  StepCellCheck(table, state, dialogs, host).Run();
}

}  // namespace qvt
