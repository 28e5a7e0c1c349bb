// The instrument's reply to "SYST:ERR?" after a loaded step: the code read
// from it, the field the code names for each model, and the loader's check
// over the command channel, which repeats an unanswered query and takes the
// first reply. Input: a model digit, then the text. The text as a whole goes
// to the code reader; for the channel a record separator (0x1E) starts the
// answer to the next query and a unit separator (0x1F) cuts an answer into
// the pieces one read of the port returns.

#include "FuzzSelectors.h"
#include "loader/LoaderMessages.h"
#include "loader/ProcedureLoader.h"
#include "support/RecordingPacer.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedLine.h"

#include <cstddef>
#include <cstdint>

namespace {

class SilentProgress final : public qvt::LoadProgress {
 public:
  void LoadStarting() override {}
  void StepStarting(int) override {}
  void HidePanel() override {}
  void SelectFailedField(int, int, int) override {}
  void LoadEnded(bool) override {}
};

void CheckOverChannel(const QByteArray& model, const QByteArray& text) {
  qvt::test::ScriptedLine line;
  qvt::test::RecordingPacer pacer;
  qvt::test::ScriptedDialogs dialogs;
  qvt::FormState state;
  state.Connected = true;
  state.ModelName = model;
  qvt::CommandChannel channel(line, pacer, dialogs, state, [&state] { state.Connected = false; });
  line.responder = qvt::fuzz::AnswersInTurn(text);
  qvt::StepTable table;
  SilentProgress progress;
  qvt::LoaderContext context{channel, table, state, dialogs, progress};

  const bool clean = qvt::CheckInstrumentError(context, 1);
  // A reported error is always shown and always stops the load; no error
  // shows nothing.
  if (clean == state.ExchangeFailed) __builtin_trap();
  if (clean != dialogs.shown.empty()) __builtin_trap();
  // The query is repeated a fixed number of times, never for as long as the
  // instrument keeps talking.
  if (line.written.size() > 4) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qvt::fuzz::Input input(data, size);
  const QByteArray model = qvt::fuzz::kModelNames[input.Next(qvt::fuzz::kModelCount)];
  const QByteArray text = input.Rest();

  const int code = qvt::ParseInstrumentErrorCode(text);
  if (code < qvt::kUnreadableErrorCode) __builtin_trap();
  qvt::InstrumentErrorMessage(1, qvt::InstrumentErrorFieldText(code, model));

  CheckOverChannel(model, text);
  return 0;
}
