/*
 * Turns the circumstances of a breach into message keys without testing any cell value. Where
 * several rules can fail at once, the order of the tests decides which one is reported. An empty
 * result means that no message fits the function or family.
 */
#include "validation/RuleMessages.h"

#include "designer/StepTable.h"

namespace qvt {

using M = ValidationMessage;

namespace {

ValidationMessageKeys RampTimerMessage(RampTimerBreach rampTimer) {
  switch (rampTimer) {
    case RampTimerBreach::Family50W:
      return {M::RT1};
    case RampTimerBreach::Family100W:
      return {M::RT2};
    case RampTimerBreach::None:
      break;
  }
  return {};
}

}  // namespace

ValidationMessageKeys TestValueMessage(const QString& function, const RuleContext& context) {
  const bool extended = context.fwExtendedRange;
  if (function == words::kAcw) return {extended ? M::V2 : M::V1};
  if (function == words::kDcw) {
    // Only DCW ranges depend on the family, so only here does an unknown family need texts of its
    // own.
    switch (context.family) {
      case ModelFamily::W50:
        return {extended ? M::V5 : M::V3};
      case ModelFamily::W100:
        return {extended ? M::V6 : M::V4};
      case ModelFamily::None:
        return {extended ? M::DcwRangeNoFamilyExtended : M::DcwRangeNoFamily};
    }
  }
  if (function == words::kIr) return {M::V7};
  if (function == words::kGb) return {M::V8};
  return {};
}

// A Ramp+Timer breach hides an ARC breach, and both hide the plain range message. So an ACW step
// that breaks all three on a 50 W model reports RT1, not A1 or H1. A family other than W100 gets
// the W50 texts.
ValidationMessageKeys HiSetMessage(const QString& function, ModelFamily family,
                                   RampTimerBreach rampTimer, bool arcBreach) {
  const bool w100 = family == ModelFamily::W100;
  if (function == words::kAcw) {
    if (rampTimer != RampTimerBreach::None) return RampTimerMessage(rampTimer);
    if (arcBreach) return {w100 ? M::A3 : M::A1};
    return {w100 ? M::H3 : M::H1};
  }
  if (function == words::kDcw) {
    if (arcBreach) return {w100 ? M::A4 : M::A2};
    return {w100 ? M::H4 : M::H2};
  }
  if (function == words::kIr) return {w100 ? M::H6 : M::H5};
  if (function == words::kGb) return {M::H7};
  return {};
}

// L1 also serves IR without a known family, as well as the other functions.
ValidationMessageKeys LoSetMessage(const QString& function, ModelFamily family) {
  if (function == words::kIr && family == ModelFamily::W50) return {M::L2};
  if (function == words::kIr && family == ModelFamily::W100) return {M::L3};
  return {M::L1};
}

// IR with a known family yields two keys, in this order; the other cases yield one.
ValidationMessageKeys RefMessage(const QString& function, ModelFamily family) {
  if (function == words::kIr && family == ModelFamily::W50) return {M::R1, M::R3};
  if (function == words::kIr && family == ModelFamily::W100) return {M::R1, M::R4};
  if (function == words::kGb) return {M::R2};
  return {M::R1};
}

ValidationMessageKeys RampMessage(RampTimerBreach rampTimer) {
  if (rampTimer != RampTimerBreach::None) return RampTimerMessage(rampTimer);
  return {M::P1};
}

ValidationMessageKeys TimerMessage(const QString& function, bool fwExtendedRange,
                                   RampTimerBreach rampTimer) {
  // IR comes first because the Ramp+Timer limit concerns ACW alone; firmware matters only for IR.
  if (function == words::kIr) return {fwExtendedRange ? M::T1 : M::T2};
  if (rampTimer != RampTimerBreach::None) return RampTimerMessage(rampTimer);
  return {M::T1};
}

ValidationMessageKeys ArcValueMessage(const QString& function, ModelFamily family) {
  // Any function other than DCW gets the ACW text, so callers should ask only for steps whose ARC
  // value applies.
  const bool dcw = function == words::kDcw;
  switch (family) {
    case ModelFamily::W50:
      return {dcw ? M::A2 : M::A1};
    case ModelFamily::W100:
      return {dcw ? M::A4 : M::A3};
    case ModelFamily::None:
      break;
  }
  return {};
}

}  // namespace qvt
