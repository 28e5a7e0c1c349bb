/*
 * Runs arbitrary bytes, empty input included, through the identification parser and the model
 * lookup, checking no result.
 */
#include "link/Identification.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray reply(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const qvt::Identity id = qvt::ParseIdentification(reply);
  qvt::FindAcceptedModel(id.model);
  return 0;
}
