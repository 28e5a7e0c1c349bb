#pragma once
// The per-column translation of a step into instrument exchanges: which
// command each designer column sends for each function, how its argument is
// built from the cell (nudged where the instrument would otherwise cut the
// value below its display text), and which reply proves it was taken.
//
// A procedure file is outside input, so every argument is checked against its
// column's kind before it may reach the line: a number, one of the column's
// words, or a step name. Nothing else is ever built into a command.

#include "designer/ModelCatalogue.h"
#include "designer/StepTable.h"
#include "loader/FieldExchange.h"

#include <QString>

#include <optional>

namespace qvt {

// What the translation of one column reads. Number cells (4, 6, 8, 10, 12, 13,
// 15) arrive already through NormalizeNumberText, so an empty one is "0".
struct ColumnInput {
  int row = 1;           // the step row; the step number must be this row's
  int column = 0;
  QString function;      // column 2
  QString value;         // V: the cell of `column` (an empty name arrives as "MANU_NAME ")
  // H: the Hi_Set number for ACW, DCW and GB, 0 for IR; nullopt when the
  // Hi_Set cell holds no number.
  std::optional<double> hiSet;
  QString testValue;     // column 4, normalised (GB voltage rule)
  QString ref;           // column 10, normalised (GB voltage rule)
  QString hiUnit;        // column 7
  QString loUnit;        // column 9
  QString refUnit;       // column 11
  QString arcMode;       // column 14
  const ModelInfo* model = nullptr;  // nullptr: a model outside the catalogue
};

// Name sent for an empty Step_Name cell (with its trailing blank).
inline const QString kDefaultStepName = QStringLiteral("MANU_NAME ");

// The setting command of a column for a function; empty when the column is
// not sent for that function (or the function is not one of the four).
QByteArray CommandNameFor(int column, const QString& function, const QString& arcMode);

// Builds the exchange of one column. An empty command name means nothing is
// sent; argumentRefused means the load must stop at this field.
FieldExchange TranslateColumn(const ColumnInput& input);

// The input of `column` of `row` as LoadStep reads it from the table: number
// cells normalised, an empty name replaced by the default name.
ColumnInput ReadColumnInput(const StepTable& table, int row, int column, const ModelInfo* model,
                            bool commaDecimalLocale);

// True for the numeric columns 4, 6, 8, 10, 12, 13 and 15.
bool IsNumberColumn(int column);

// True when a step of `function` always holds a word in the list column
// `column` (Freq. for ACW and GB, ARC_Mode and Ground for ACW and DCW, the
// hold and fail modes for all). Such a cell left empty is no unused field
// but a step the designer cannot have made.
bool ListColumnUsedBy(int column, const QString& function);

}  // namespace qvt
