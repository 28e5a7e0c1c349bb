/*
 * Splits a fault at its first colon only: "error:3:26" gives kind "error" and argument "3:26".
 */
#include "SimOptions.h"

namespace qvtsim {

Fault ParseFault(const QString& text) {
  Fault fault;
  const qsizetype colon = text.indexOf(u':');
  fault.kind = (colon < 0 ? text : text.left(colon)).trimmed().toLower();
  if (colon >= 0) fault.argument = text.mid(colon + 1).trimmed();
  return fault;
}

}  // namespace qvtsim
