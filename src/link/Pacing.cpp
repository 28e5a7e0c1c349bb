/*
 * Converts a pacing to its name and back; names match exactly, so "Reply" in capitals gives
 * nullopt.
 */
#include "link/Pacing.h"

namespace qvt {

QString PacingName(Pacing pacing) {
  return pacing == Pacing::Reply ? QStringLiteral("reply") : QStringLiteral("described");
}

std::optional<Pacing> PacingFromName(const QString& name) {
  if (name == QStringLiteral("described")) return Pacing::Described;
  if (name == QStringLiteral("reply")) return Pacing::Reply;
  return std::nullopt;
}

}  // namespace qvt
