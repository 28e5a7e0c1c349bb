#pragma once
// Loads the designed procedure into the instrument, step by step and field by
// field, each field read back and compared; the instrument's error queue is
// read after each step. The first field that cannot be verified (or cannot be
// sent as it stands) or the first reported error stops the whole load with a
// warning naming the step and the field.

#include "common/Dialogs.h"
#include "common/FormState.h"
#include "designer/StepTable.h"
#include "link/CommandChannel.h"

#include <vector>

namespace qvt {

// The widget side of a load: the progress panel, the page control, the
// selection of the failed cells. The loader calls these at the moments the
// procedure prescribes.
class LoadProgress {
 public:
  virtual ~LoadProgress() = default;
  // The load begins: the page control is disabled.
  virtual void LoadStarting() = 0;
  // Step n begins: the caption shows it and pending events run once.
  virtual void StepStarting(int step) = 0;
  // A failure is about to be reported: the progress panel is hidden.
  virtual void HidePanel() = 0;
  // A field failed: select designer cell (column, row) and the result cell of
  // the field (resultColumn) when the result row is filled.
  virtual void SelectFailedField(int row, int column, int resultColumn) = 0;
  // The load is over (failed or not): the page control is enabled again and,
  // after a failure, the active page returns to its idle state.
  virtual void LoadEnded(bool failed) = 0;
  // Asked once per step, after StepStarting: true ends the load there, as a
  // failed load without a message (a program told to quit between steps).
  virtual bool StopRequested() { return false; }
};

struct LoaderContext {
  CommandChannel& channel;
  const StepTable& table;
  FormState& state;
  Dialogs& dialogs;
  LoadProgress& progress;
};

// A field of a step that may not go to the instrument as it stands (not of
// its column's kind, a function the model does not offer, a text that would
// change the command line), with the warning the load shows for it.
struct UnsendableField {
  int row = 0;
  int column = 0;
  QString message;
};
std::vector<UnsendableField> FindUnsendableFields(const StepTable& table, const QByteArray& modelName,
                                                  bool commaDecimalLocale);

// Result in state.ExchangeFailed: false when every step loaded and verified.
void LoadProcedure(LoaderContext& context);
// One designer row; on failure sets ExchangeFailed, shows the warning and returns.
void LoadStep(LoaderContext& context, int row);
// Reads SYST:ERR? once; true when no error is reported.
bool CheckInstrumentError(LoaderContext& context, int row);

}  // namespace qvt
