#pragma once
// What a column rule decides about the cell it checks, and what it needs to
// know about the instrument. The rules never touch the table: the caller
// applies `writes` and acts on the kind.

#include "designer/ModelCatalogue.h"
#include "validation/CellReading.h"
#include "validation/ValidationMessages.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace qvt {

struct RuleContext {
  ModelFamily family = ModelFamily::None;
  bool irUnitChoice = false;  // the three 100 W models with IR: a unit cell per limit
  bool fwExtendedRange = false;
  bool commaDecimalLocale = false;
};

RuleContext RuleContextFor(const QByteArray& modelName, bool fwExtendedRange,
                           bool commaDecimalLocale);

struct CellWrite {
  int column = 0;
  QString text;
  bool operator==(const CellWrite&) const = default;
};

enum class CellVerdictKind {
  Valid,         // write `writes` back
  Invalid,       // `message` reports it; `writes` made on the way still apply
  ImmediateEnd,  // IR Hi_Set above the family maximum: `writes` hold the no-limit marker
  Unreadable,    // a cell the rule reads is no number; `unreadable` names it
};

struct CellVerdict {
  CellVerdictKind kind = CellVerdictKind::Valid;
  std::vector<CellWrite> writes;
  ValidationMessageKeys message;
  std::optional<CellReadFailure> unreadable;
};

}  // namespace qvt
