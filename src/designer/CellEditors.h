#pragma once
// Which cells of a step can be edited in edit mode, and with which editor:
// per-column metadata (kind, list items, maximum length) that the grid's
// delegate turns into widgets. The choices depend on the step's function,
// its unit cells and the connected model.

#include "designer/StepTable.h"

#include <QByteArray>
#include <QStringList>

namespace qvt {

enum class CellEditorKind {
  None,         // no editor is chosen: the grid's plain text editor, no limit
  Text,         // free text (the step name)
  WholeNumber,  // digits only
  Decimal,      // digits and one decimal point
  List,         // selection from `items` only
};

struct CellEditorSpec {
  CellEditorKind kind = CellEditorKind::None;
  QStringList items;  // List only, in the order shown
  int maxLength = 0;  // 0: no limit
  bool operator==(const CellEditorSpec&) const = default;
};

CellEditorSpec ProDesGridGetEditorType(const StepTable& table, int row, int column,
                                       const QByteArray& modelName);

// Edit-mode rule for step rows; the header row and columns 0 and 5 never.
bool ProDesGridCanEditCell(const StepTable& table, int row, int column,
                           const QByteArray& modelName);

// Columns whose editor is a list in every case it exists (2, 3, 7, 9, 11,
// 14, 16..19): preparing one renumbers column 0.
bool IsListColumn(int column);

}  // namespace qvt
