#pragma once
// The procedure as runs are recorded under it: its step lines exactly as the
// procedure file writes them and their SHA-256, so that the statistics find
// every run of the same procedure whatever file it came from.

#include "designer/StepTable.h"
#include "run/RunRecord.h"

namespace qvt {

ProcedureInfo FingerprintProcedure(const StepTable& table);

}  // namespace qvt
