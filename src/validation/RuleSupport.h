#pragma once
// Small pieces the column rules share; not part of the layer's interface.

#include "validation/CellVerdict.h"

#include <utility>

namespace qvt::rules {

inline CellVerdict Valid(std::vector<CellWrite> writes = {}) {
  return {CellVerdictKind::Valid, std::move(writes), {}, std::nullopt};
}

inline CellVerdict Invalid(ValidationMessageKeys message, std::vector<CellWrite> writes = {}) {
  return {CellVerdictKind::Invalid, std::move(writes), std::move(message), std::nullopt};
}

inline CellVerdict ImmediateEnd(std::vector<CellWrite> writes) {
  return {CellVerdictKind::ImmediateEnd, std::move(writes), {}, std::nullopt};
}

inline CellVerdict Unreadable(const StepRowReader& reader, std::vector<CellWrite> writes = {}) {
  return {CellVerdictKind::Unreadable, std::move(writes), {}, reader.Failure()};
}

// ACW and DCW limits are currents in mA; their decimals follow Hi_Set.
bool IsCurrentFunction(const QString& function);

// ARC_Mode is neither "Off" nor empty.
bool ArcInUse(const StepRowCells& cells);

// IR resistances held in G_ohm: 3 decimals below 10, else 2.
int GigaOhmDecimals(double value);

// The no-limit marker of a 100 W IR Hi_Set, in G_ohm.
inline constexpr double kIrNoLimitGigaOhm = 60;
// The no-limit marker of a 50 W IR Hi_Set, in M_ohm.
inline constexpr int kIrNoLimitMegaOhm = 10000;

}  // namespace qvt::rules
