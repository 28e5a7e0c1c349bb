/*
 * Decides, cell by cell, whether a step cell may be edited and which editor it gets. Both main
 * functions read the step's function from the table and look up the model, and hold no state, so
 * the answer has to be asked for again after a function, a unit or the model changes.
 * ProDesGridGetEditorType does not check whether the cell may be edited; that is left to
 * ProDesGridCanEditCell.
 */
#include "designer/CellEditors.h"

#include "designer/ModelCatalogue.h"

namespace qvt {

namespace {

// Lengths count characters, the decimal point included: "12.34" fills all five.
constexpr int kNumberLength = 5;
constexpr int kStepNameLength = 10;
constexpr int kMegaOhm50WLength = 4;
constexpr int kMegaOhm100WLength = 3;

CellEditorSpec List(QStringList items) { return {CellEditorKind::List, std::move(items), 0}; }
CellEditorSpec Decimal() { return {CellEditorKind::Decimal, {}, kNumberLength}; }
CellEditorSpec Whole(int length) { return {CellEditorKind::WholeNumber, {}, length}; }

const QStringList& OnOff() {
  static const QStringList items{words::kOn, words::kOff};
  return items;
}

// Steps other than IR take a decimal whatever the model. For IR the model decides first: QVT-4103
// gets four digits, while QVT-4203 gets three digits under M_ohm and a five-character decimal
// under G_ohm. An unknown model or unit gives the empty spec, which is kind None.
CellEditorSpec LimitEditor(const StepTable& table, int row, int column, const QByteArray& model) {
  if (table.Cell(row, kFunction) != words::kIr) return Decimal();
  const ModelInfo* info = FindModel(model);
  if (!info) return {};
  switch (info->irUnits) {
    case IrUnitChoice::MegaOhmOnly:
      return Whole(kMegaOhm50WLength);
    case IrUnitChoice::MegaOrGiga: {
      // Relies on each limit column being followed directly by its unit column.
      const QString unit = table.Cell(row, column + 1);
      if (unit == words::kMegaOhm) return Whole(kMegaOhm100WLength);
      if (unit == words::kGigaOhm) return Decimal();
      return {};
    }
    case IrUnitChoice::None:
      return {};
  }
  return {};
}

}  // namespace

// Goes by the column alone; the model and function, which can leave a Freq or unit cell without a
// list, are not looked at.
bool IsListColumn(int column) {
  switch (column) {
    case kFunction:
    case kFreq:
    case kHiUnit:
    case kLoUnit:
    case kRefUnit:
    case kArcMode:
    case kPassHold:
    case kFailMode:
    case kMaxHold:
    case kGround:
      return true;
    default:
      return false;
  }
}

CellEditorSpec ProDesGridGetEditorType(const StepTable& table, int row, int column,
                                       const QByteArray& modelName) {
  const QString function = table.Cell(row, kFunction);
  switch (column) {
    case kStep:
      return Whole(0);
    case kStepName:
      return {CellEditorKind::Text, {}, kStepNameLength};
    case kFunction:
      // A model outside the catalogue gives a list without items.
      return List(FunctionsOffered(modelName));
    case kFreq:
      if (function == words::kAcw || function == words::kGb)
        return List({QStringLiteral("50"), QStringLiteral("60")});
      return {};
    case kTestValue:
    case kRamp:
    case kTimer:
      return Decimal();
    case kHiSet:
    case kLoSet:
    case kRef:
      return LimitEditor(table, row, column, modelName);
    case kHiUnit:
    case kLoUnit:
    case kRefUnit:
      // Only the model counts here; that the step must also be IR is tested in
      // ProDesGridCanEditCell.
      if (OffersIrUnitChoice(modelName)) return List({words::kMegaOhm, words::kGigaOhm});
      return {};
    case kArcMode:
      return List({words::kOff, words::kContinue, words::kStop});
    case kArcValue:
      // The same condition opens the cell in ProDesGridCanEditCell, so the two have to change
      // together.
      return ArcValueInUse(table, row) ? Decimal() : CellEditorSpec{};
    case kPassHold:
    case kMaxHold:
    case kGround:
      return List(OnOff());
    case kFailMode:
      return List({words::kContinue, words::kHold, words::kStop});
    default:
      return {};
  }
}

bool ProDesGridCanEditCell(const StepTable& table, int row, int column,
                           const QByteArray& modelName) {
  if (!table.IsStepRow(row)) return false;
  const QString function = table.Cell(row, kFunction);
  switch (column) {
    case kStep:
    case kTestUnit:
      return false;
    case kFreq:
      return function == words::kAcw || function == words::kGb;
    case kHiUnit:
    case kLoUnit:
    case kRefUnit:
      return OffersIrUnitChoice(modelName) && function == words::kIr;
    case kRamp:
      return function != words::kGb;
    case kArcMode:
    case kGround:
      return function == words::kAcw || function == words::kDcw;
    case kArcValue:
      return ArcValueInUse(table, row);
    case kStepName:
    case kFunction:
    case kTestValue:
    case kHiSet:
    case kLoSet:
    case kRef:
    case kTimer:
    case kPassHold:
    case kFailMode:
    case kMaxHold:
      return true;
    default:
      return false;
  }
}

}  // namespace qvt
