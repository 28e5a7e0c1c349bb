#pragma once
// The values written into a step: the default step, and what a change of the
// function, of an IR unit or of the arc mode writes into the rest of the row.
// None of these shows a message.

#include "designer/StepTable.h"

#include <QByteArray>
#include <QString>

namespace qvt {

// Columns 1..19 of `row` get the default ACW step; column 0 is kept.
void FillDefaultStep(StepTable& table, int row);

// Empties column 1 and columns 3..19, then writes the defaults of `function`
// for the family of `modelName`. Columns 0 and 2 are not touched: the new
// function word reaches column 2 through the editor.
void ApplyFunctionDefaults(StepTable& table, int row, const QString& function,
                           const QByteArray& modelName);

// `column` is 7, 9 or 11 and `unit` the new unit: rewrites the value cell to
// its left when the model offers the IR unit choice and the row is an IR step.
void ApplyUnitDefaults(StepTable& table, int row, int column, const QString& unit,
                       const QByteArray& modelName);

// Column 15 after ARC_Mode became `arcMode`: empty for "Off", the model's ARC
// default in the decimals of the row's Hi_Set for "Continue" and "Stop".
// Left unchanged for a model outside the catalogue or a Hi_Set that is no number.
void ApplyArcDefaults(StepTable& table, int row, const QString& arcMode,
                      const QByteArray& modelName);

}  // namespace qvt
