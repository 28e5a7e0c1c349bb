/*
 * Holds the fixed table of instrument models and answers questions about one of them by name.
 * Every lookup goes through FindModel, and the helpers turn its null result into an empty answer,
 * so callers can pass the empty name used before the first identification.
 */
#include "designer/ModelCatalogue.h"

namespace qvt {

namespace {

QList<ModelInfo> BuildCatalogue() {
  const QStringList acw{QStringLiteral("ACW")};
  const QStringList acwDcw{QStringLiteral("ACW"), QStringLiteral("DCW")};
  const QStringList acwDcwIr{QStringLiteral("ACW"), QStringLiteral("DCW"), QStringLiteral("IR")};
  const QStringList all{QStringLiteral("ACW"), QStringLiteral("DCW"), QStringLiteral("IR"),
                        QStringLiteral("GB")};
  using F = ModelFamily;
  using U = IrUnitChoice;
  // Values follow the field order of ModelInfo, the last being the default ARC current in mA.
  return {
      {"QVT-4101", F::W50, acw, U::None, 1},
      {"QVT-4102", F::W50, acwDcw, U::None, 1},
      {"QVT-4103", F::W50, acwDcwIr, U::MegaOhmOnly, 1},
      {"QVT-4104", F::W50, all, U::MegaOhmOnly, 1},
      {"QVT-4201B", F::W100, acw, U::None, 2},
      {"QVT-4202B", F::W100, acwDcw, U::None, 2},
      {"QVT-4203", F::W100, acwDcwIr, U::MegaOrGiga, 2},
      {"QVT-4203B", F::W100, acwDcwIr, U::MegaOrGiga, 2},
      {"QVT-4204", F::W100, all, U::MegaOrGiga, 2},
  };
}

}  // namespace

const QList<ModelInfo>& AllModels() {
  // Built on first use and not changed afterwards, so pointers handed out by FindModel stay valid.
  static const QList<ModelInfo> catalogue = BuildCatalogue();
  return catalogue;
}

// Case and suffix count: "QVT-4203" and "QVT-4203B" are separate entries, and "qvt-4203" finds
// nothing.
const ModelInfo* FindModel(const QByteArray& modelName) {
  for (const ModelInfo& info : AllModels())
    if (modelName == info.name) return &info;
  return nullptr;
}

ModelFamily FamilyOf(const QByteArray& modelName) {
  const ModelInfo* info = FindModel(modelName);
  return info ? info->family : ModelFamily::None;
}

QStringList FunctionsOffered(const QByteArray& modelName) {
  const ModelInfo* info = FindModel(modelName);
  return info ? info->functions : QStringList();
}

bool OffersIrUnitChoice(const QByteArray& modelName) {
  const ModelInfo* info = FindModel(modelName);
  return info && info->irUnits == IrUnitChoice::MegaOrGiga;
}

}  // namespace qvt
