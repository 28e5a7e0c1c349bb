#pragma once
// Which message reports a column's violation. Chosen by function, family and
// firmware, and for some columns by which cross-field rule failed, never by
// which bound was crossed; shared by the first report and its repetitions.

#include "validation/CellVerdict.h"
#include "validation/CrossFieldRules.h"

namespace qvt {

ValidationMessageKeys TestValueMessage(const QString& function, const RuleContext& context);
ValidationMessageKeys HiSetMessage(const QString& function, ModelFamily family,
                                   RampTimerBreach rampTimer, bool arcBreach);
ValidationMessageKeys LoSetMessage(const QString& function, ModelFamily family);
ValidationMessageKeys RefMessage(const QString& function, ModelFamily family);
ValidationMessageKeys RampMessage(RampTimerBreach rampTimer);
ValidationMessageKeys TimerMessage(const QString& function, bool fwExtendedRange,
                                   RampTimerBreach rampTimer);
ValidationMessageKeys ArcValueMessage(const QString& function, ModelFamily family);

}  // namespace qvt
