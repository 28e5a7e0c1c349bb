// The "MEAS?" reply cut into result cells, for every model, row function and
// current decimals. Input: model digit, function digit, decimals digit, then
// the reply as received (38 characters when the instrument is well).

#include "FuzzSelectors.h"
#include "run/MeasurementReply.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qvt::fuzz::Input input(data, size);
  const QByteArray model = qvt::fuzz::kModelNames[input.Next(qvt::fuzz::kModelCount)];
  const QByteArray function = qvt::fuzz::kFunctions[input.Next(qvt::fuzz::kFunctionCount)];
  const int decimals = static_cast<int>(input.Next(5));
  const QByteArray reply = input.Rest();

  const qvt::MeasurementCells cells = qvt::ParseMeasurement(reply, function, model, decimals);
  // A cell is cut from the reply and at most reformatted to a few decimals
  // (and a code wrapped as FAIL(..)): nothing may come out much longer than
  // what came in.
  const qsizetype bound = reply.size() + 16;
  if (cells.verdict && cells.verdict->size() > bound) __builtin_trap();
  for (const auto& cell : cells.measured)
    if (cell && cell->size() > bound) __builtin_trap();
  return 0;
}
