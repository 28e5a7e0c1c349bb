// The replies to the LCD and buzzer queries, first as one reply given to the
// acceptance tests (which decide whether a query is repeated), the parsers and
// the warning that quotes an unusable reply; then as the instrument's answers
// to a whole read of the six values over the command channel. There a record
// separator (0x1E) starts the answer to the next query and a unit separator
// (0x1F) cuts an answer into the pieces one read of the port returns.

#include "FuzzSelectors.h"
#include "link/UtilitySettingsExchange.h"
#include "support/RecordingPacer.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedLine.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

bool TimeInRange(double seconds) {
  return std::isfinite(seconds) && seconds >= 0 && seconds <= qvt::kBuzzTimeMax;
}

void CheckOneReply(const QByteArray& reply) {
  qvt::IsLevelReplyAcceptable(reply);
  qvt::IsSoundReplyAcceptable(reply);
  qvt::IsTimeReplyAcceptable(reply);
  // Whatever the instrument says, a value that is taken is one the overlay can show.
  for (const int levels : {qvt::kContrastLevels, qvt::kBrightnessLevels}) {
    const std::optional<int> level = qvt::ParseLevelReply(reply, levels);
    if (level && (*level < 1 || *level > levels)) __builtin_trap();
  }
  qvt::ParseSoundReply(reply);
  const std::optional<double> seconds = qvt::ParseTimeReply(reply);
  if (seconds && !TimeInRange(*seconds)) __builtin_trap();
  for (const qvt::UtilityCommand& command : qvt::UtilityCommands())
    if (qvt::UnusableReplyMessage(command.value, reply).isEmpty()) __builtin_trap();
}

void ReadOverChannel(const QByteArray& text) {
  qvt::test::ScriptedLine line;
  qvt::test::RecordingPacer pacer;
  qvt::test::ScriptedDialogs dialogs;
  qvt::FormState state;
  state.Connected = true;
  qvt::CommandChannel channel(line, pacer, dialogs, state, [&state] { state.Connected = false; });
  line.responder = qvt::fuzz::AnswersInTurn(text);

  qvt::UtilitySettings values;
  const qvt::UtilityReadResult result = qvt::ReadUtilitySettings(channel, values);
  if (result.status == qvt::UtilityReadStatus::ReplyUnusable)
    qvt::UnusableReplyMessage(result.value, result.reply);
  for (const qvt::UnusableReply& skipped : result.skipped) qvt::UnusableReplyMessage(skipped.value, skipped.reply);

  if (values.contrast < 1 || values.contrast > qvt::kContrastLevels) __builtin_trap();
  if (values.brightness < 1 || values.brightness > qvt::kBrightnessLevels) __builtin_trap();
  if (!TimeInRange(values.passTime) || !TimeInRange(values.failTime)) __builtin_trap();
  // Six values, each asked at most five times: a talkative instrument must
  // not keep the read going.
  if (line.written.size() > 30) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  CheckOneReply(text);
  ReadOverChannel(text);
  return 0;
}
