#pragma once
// Reading and writing the LCD and buzzer settings over the command channel.

#include "link/CommandChannel.h"
#include "link/UtilitySettings.h"

#include <vector>

namespace qvt {

enum class UtilityReadStatus {
  Complete,
  ReplyUnusable,  // `value`'s final reply could not be used; later values were not read
  LineClosed,     // the channel found the port closed (it has already said so)
};

struct UnusableReply {
  UtilityValue value = UtilityValue::Contrast;
  QByteArray reply;
};

struct UtilityReadResult {
  UtilityReadStatus status = UtilityReadStatus::Complete;
  UtilityValue value = UtilityValue::Contrast;
  QByteArray reply;
  // Sound replies that were no "ON" or "OFF": they keep what they held, and
  // the values after them are still read.
  std::vector<UnusableReply> skipped;
};

// Asks for the six values in table order, each up to five times until its
// reply is acceptable. Values read are written into `values` as they come; a
// value after an unusable number reply or a closed line keeps what it held,
// so the overlay never shows a value the instrument did not report.
UtilityReadResult ReadUtilitySettings(CommandChannel& channel, UtilitySettings& values);

// Writes and verifies the values with SetAndVerify, in the instrument's order.
// An unconfirmed value is not reported (ExchangeFailed is left to the caller).
// Returns false when the port was found closed, after which nothing more is sent.
bool ApplyUtilitySettings(CommandChannel& channel, const UtilitySettings& values);

}  // namespace qvt
