#pragma once
// The nine instrument models: family, functions offered (in the order the
// Function list shows them), IR limit units and ARC default current.

#include <QByteArray>
#include <QStringList>

namespace qvt {

enum class ModelFamily { None, W50, W100 };

enum class IrUnitChoice {
  None,        // no IR function
  MegaOhmOnly, // whole numbers of M_ohm, no unit cell to choose
  MegaOrGiga,  // each limit has its own unit cell, "M_ohm" or "G_ohm"
};

struct ModelInfo {
  const char* name;
  ModelFamily family;
  QStringList functions;
  IrUnitChoice irUnits;
  int arcDefaultMilliAmp;
};

// Exact text equality with the catalogue names; nullptr for any other name.
const ModelInfo* FindModel(const QByteArray& modelName);

// Convenience reads that treat a name outside the catalogue as having nothing.
ModelFamily FamilyOf(const QByteArray& modelName);
QStringList FunctionsOffered(const QByteArray& modelName);
bool OffersIrUnitChoice(const QByteArray& modelName);

// All nine, in catalogue order.
const QList<ModelInfo>& AllModels();

}  // namespace qvt
