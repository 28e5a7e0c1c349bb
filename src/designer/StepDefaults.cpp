/*
 * Overwrites the cells of one step row in place when a step is created or when its function, an IR
 * unit or its arc mode changes. Fixed rows of text supply the defaults, picked by function word
 * and, for IR, also by model family. The public functions first check that the row is a step row
 * and otherwise change nothing. The three Apply functions do not store the changed word itself,
 * which is left to the caller.
 */
#include "designer/StepDefaults.h"

#include "designer/ModelCatalogue.h"
#include "designer/NumberText.h"

#include <array>

namespace qvt {

namespace {

// Columns 1..19; index 0 of each array is column 1.
using StepFields = std::array<const char*, kStepColumnCount - 1>;

// clang-format off
//                              1    2      3     4        5     6        7       8        9       10       11      12     13     14     15   16     17          18     19
const StepFields kDefaultStep = {"", "ACW", "50", "0.100", "KV", "1.000", "mA",   "0.000", "mA",   "0.000", "mA",   "0.1", "1.0", "Off", "", "Off", "Continue", "Off", "Off"};
// The blank in the function slot is never written: ApplyFunctionDefaults passes includeFunction as
// false, so WriteFields skips that entry. The other blanks are written and mark fields that the
// function does not use.
const StepFields kAcwDefaults = {"", "",    "50", "0.100", "KV", "1.000", "mA",   "0.000", "mA",   "0.000", "mA",   "0.1", "1.0", "Off", "", "Off", "Continue", "Off", "Off"};
const StepFields kDcwDefaults = {"", "",    "",   "0.100", "KV", "1.000", "mA",   "0.000", "mA",   "0.000", "mA",   "0.1", "1.0", "Off", "", "Off", "Continue", "Off", "Off"};
const StepFields kIr50Defaults = {"", "",   "",   "0.100", "KV", "9999",  "M_ohm", "1",    "M_ohm", "0",     "M_ohm", "0.1", "1.0", "",   "", "Off", "Continue", "Off", ""};
const StepFields kIr100Defaults = {"", "",  "",   "0.100", "KV", "50.00", "G_ohm", "1",    "M_ohm", "0",     "M_ohm", "0.1", "1.0", "",   "", "Off", "Continue", "Off", ""};
const StepFields kGbDefaults = {"", "",     "50", "3.00",  "A",  "100.0", "m_ohm", "0.0",  "m_ohm", "0.0",   "m_ohm", "",    "1.0", "",   "", "Off", "Continue", "Off", ""};
// clang-format on

void WriteFields(StepTable& table, int row, const StepFields& fields, bool includeFunction) {
  for (int c = 1; c < kStepColumnCount; ++c) {
    if (c == kFunction && !includeFunction) continue;
    table.SetCell(row, c, QString::fromLatin1(fields[static_cast<size_t>(c - 1)]));
  }
}

// The result points into the static rows above, so nobody owns or frees it. Only IR looks at the
// family.
const StepFields* FunctionDefaults(const QString& function, ModelFamily family) {
  if (function == words::kAcw) return &kAcwDefaults;
  if (function == words::kDcw) return &kDcwDefaults;
  if (function == words::kGb) return &kGbDefaults;
  if (function == words::kIr) return family == ModelFamily::W100 ? &kIr100Defaults : &kIr50Defaults;
  return nullptr;
}

}  // namespace

void FillDefaultStep(StepTable& table, int row) {
  if (!table.IsStepRow(row)) return;
  WriteFields(table, row, kDefaultStep, true);
}

void ApplyFunctionDefaults(StepTable& table, int row, const QString& function,
                           const QByteArray& modelName) {
  if (!table.IsStepRow(row)) return;
  for (int c = 1; c < kStepColumnCount; ++c)
    if (c != kFunction) table.SetCell(row, c, QString());
  // An unknown function word (never offered by a list) leaves the row emptied.
  if (const StepFields* fields = FunctionDefaults(function, FamilyOf(modelName)))
    WriteFields(table, row, *fields, false);
}

void ApplyUnitDefaults(StepTable& table, int row, int column, const QString& unit,
                       const QByteArray& modelName) {
  if (!table.IsStepRow(row) || !OffersIrUnitChoice(modelName)) return;
  // The function is read from the row itself, so the cell must already hold "IR" when a unit
  // changes.
  if (table.Cell(row, kFunction) != words::kIr) return;
  const bool mega = unit == words::kMegaOhm;
  if (!mega && unit != words::kGigaOhm) return;
  switch (column) {
    case kHiUnit:
      // The old value is replaced, not converted: going from G_ohm to M_ohm turns a Hi_Set of
      // "50.00" into "999".
      table.SetCell(row, kHiSet, mega ? QStringLiteral("999") : QStringLiteral("50.00"));
      break;
    case kLoUnit:
      table.SetCell(row, kLoSet, mega ? QStringLiteral("1") : QStringLiteral("1.000"));
      break;
    case kRefUnit:
      table.SetCell(row, kRef, mega ? QStringLiteral("0") : QStringLiteral("0.000"));
      break;
    default:
      break;
  }
}

void ApplyArcDefaults(StepTable& table, int row, const QString& arcMode,
                      const QByteArray& modelName) {
  if (!table.IsStepRow(row)) return;
  if (arcMode == words::kOff) {
    table.SetCell(row, kArcValue, QString());
    return;
  }
  // An empty or unknown mode stops here and keeps the old ARC value; only "Off" clears it.
  if (arcMode != words::kContinue && arcMode != words::kStop) return;
  const ModelInfo* model = FindModel(modelName);
  if (!model) return;
  double hiSet = 0;
  // Hi_Set has to be read first because its size decides how many decimals the ARC default is
  // printed with.
  if (!ReadCellNumber(table.Cell(row, kHiSet), &hiSet)) return;
  table.SetCell(row, kArcValue,
                FormatCellNumber(model->arcDefaultMilliAmp, CurrentDecimals(hiSet)));
}

}  // namespace qvt
