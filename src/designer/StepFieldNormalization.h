#pragma once
// Brings the limit, time and ARC value fields of one step into the designer's
// number formats; applied field by field in column order by the procedure
// file writer and reader.

#include <QString>

namespace qvt {

struct StepNormalizationContext {
  QString function;       // column 2 of the step
  bool arcInUse = false;  // column 14 is neither "Off" nor empty
  double hiSet = 0;       // set while column 6 is normalised; read by 8, 10 and 15
};

// Columns 6, 8, 10, 15 (while the ARC value is in use), 12 (not for GB) and
// 13 are normalised; every other field comes back unchanged. A text with
// several points passes the digits-and-points test but is no number: it is
// replaced like any other non-numeric text. For a function word outside
// ACW/DCW/IR/GB only that replacement is made.
QString NormalizeStepField(int column, const QString& text, StepNormalizationContext& step);

}  // namespace qvt
