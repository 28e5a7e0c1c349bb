/*
 * Carries the LCD and buzzer settings over a command channel, one value at a time. Reading asks
 * for a value until its reply passes a test of form, then parses and stores it; a failed parse
 * either ends the run or, for a sound, is noted and passed over. Writing sends the prepared
 * exchanges in order. Both check after sending whether the line is still open and stop if it is
 * not, leaving the values already handled in place.
 */
#include "link/UtilitySettingsExchange.h"

namespace qvt {

namespace {

constexpr int kMaxQueriesPerValue = 5;

using ReplyTest = bool (*)(const QByteArray&);

// These tests look at form, not range. A contrast reply of "9" is numeric, so it is not asked for
// again; StoreReply then rejects it as above 8.
ReplyTest AcceptableReplyTest(UtilityValue value) {
  switch (value) {
    case UtilityValue::Contrast:
    case UtilityValue::Brightness:
      return IsLevelReplyAcceptable;
    case UtilityValue::PassSound:
    case UtilityValue::FailSound:
      return IsSoundReplyAcceptable;
    case UtilityValue::PassTime:
    case UtilityValue::FailTime:
      return IsTimeReplyAcceptable;
  }
  return IsLevelReplyAcceptable;
}

// False when the port turned out to be closed; *reply is then meaningless.
bool QueryUntilAcceptable(CommandChannel& channel, const UtilityCommand& command,
                          QByteArray* reply) {
  const ReplyTest acceptable = AcceptableReplyTest(command.value);
  for (int query = 0; query < kMaxQueriesPerValue; ++query) {
    channel.SendCommand(command.query);
    // Every further send would repeat the off-line message.
    if (!channel.Line().IsOpen()) return false;
    *reply = channel.ReadReply();
    // When no attempt passes, the last reply stays in *reply and the function still returns true;
    // StoreReply decides whether it can be used.
    if (acceptable(*reply)) break;
  }
  return true;
}

// Stores the parsed reply; false when it is unusable.
bool StoreReply(UtilityValue value, const QByteArray& reply, UtilitySettings& values) {
  switch (value) {
    case UtilityValue::Contrast:
    case UtilityValue::Brightness: {
      const bool contrast = value == UtilityValue::Contrast;
      const auto level = ParseLevelReply(reply, contrast ? kContrastLevels : kBrightnessLevels);
      if (!level) return false;
      (contrast ? values.contrast : values.brightness) = *level;
      return true;
    }
    case UtilityValue::PassSound:
    case UtilityValue::FailSound: {
      // An empty reply that survived all five queries is stored as on, so it does not end up in
      // the skipped list.
      const auto on = ParseSoundReply(reply);
      if (!on) return false;
      (value == UtilityValue::PassSound ? values.passSoundOn : values.failSoundOn) = *on;
      return true;
    }
    case UtilityValue::PassTime:
    case UtilityValue::FailTime: {
      const auto seconds = ParseTimeReply(reply);
      if (!seconds) return false;
      (value == UtilityValue::PassTime ? values.passTime : values.failTime) = *seconds;
      return true;
    }
  }
  // Reached only by a value outside the enumerators; it counts as unusable.
  return false;
}

bool IsSoundValue(UtilityValue value) {
  return value == UtilityValue::PassSound || value == UtilityValue::FailSound;
}

}  // namespace

UtilityReadResult ReadUtilitySettings(CommandChannel& channel, UtilitySettings& values) {
  UtilityReadResult result;
  for (const UtilityCommand& command : UtilityCommands()) {
    QByteArray reply;
    if (!QueryUntilAcceptable(channel, command, &reply)) {
      result.status = UtilityReadStatus::LineClosed;
      result.value = command.value;
      return result;
    }
    // Each value is stored at once, so an early return leaves the earlier ones updated and the
    // later ones as they were.
    if (StoreReply(command.value, reply, values)) continue;
    // A sound word is only shown, never converted: nothing stops the
    // numbers after it from being read.
    if (IsSoundValue(command.value)) {
      result.skipped.push_back({command.value, reply});
      continue;
    }
    result.status = UtilityReadStatus::ReplyUnusable;
    result.value = command.value;
    result.reply = reply;
    return result;
  }
  return result;
}

bool ApplyUtilitySettings(CommandChannel& channel, const UtilitySettings& values) {
  for (const UtilityExchange& exchange : UtilityExchanges(values)) {
    // The outcome of the verification is not looked at here: a value that was not confirmed does
    // not hold back those after it.
    channel.SetAndVerify(exchange.setCommand, exchange.query, exchange.expected);
    if (!channel.Line().IsOpen()) return false;
  }
  return true;
}

}  // namespace qvt
