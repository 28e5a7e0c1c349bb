#pragma once
// A load on the scripted line: records what the loader asks of the widgets.

#include "designer/StepDefaults.h"
#include "designer/StepTable.h"
#include "link/CommandChannel.h"
#include "loader/ProcedureLoader.h"
#include "support/RecordingPacer.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedLine.h"

#include <QStringList>

namespace qvt::test {

class RecordingProgress final : public LoadProgress {
 public:
  void LoadStarting() override { events << QStringLiteral("start"); }
  void StepStarting(int step) override { events << QStringLiteral("step %1").arg(step); }
  void HidePanel() override { events << QStringLiteral("hide"); }
  void SelectFailedField(int row, int column, int resultColumn) override {
    events << QStringLiteral("select %1,%2 result %3").arg(row).arg(column).arg(resultColumn);
  }
  void LoadEnded(bool failed) override { events << (failed ? QStringLiteral("failed") : QStringLiteral("done")); }
  QStringList events;
};

struct LoaderFixture {
  explicit LoaderFixture(const QByteArray& model = "QVT-4101") {
    state.ModelName = model;
    line.responder = [this](const QByteArray& written) -> QByteArrayList {
      if (replies.contains(written)) return {replies.value(written) + "\r\n"};
      return {};
    };
  }

  // Sets a step row from the 20 cells of a list (column 0 first).
  void SetRow(int row, const QStringList& cells) {
    if (table.RowCount() <= row) table.SetRowCount(row + 1);
    for (int c = 0; c < kStepColumnCount; ++c) table.SetCell(row, c, c < cells.size() ? cells[c] : QString());
  }

  void Load() { LoadProcedure(context); }

  ScriptedLine line;
  RecordingPacer pacer;
  ScriptedDialogs dialogs;
  FormState state;
  int offlineCalls = 0;
  CommandChannel channel{line, pacer, dialogs, state, [this] {
    ++offlineCalls;
    state.Connected = false;  // as the window's GoOffline does
  }};
  StepTable table;
  RecordingProgress progress;
  LoaderContext context{channel, table, state, dialogs, progress};
  QHash<QByteArray, QByteArray> replies;  // exact line -> reply
};

// The step of the worked example: QVT-4101, ACW, AC1, 60 Hz, 1.500 kV, 0.500 mA ...
inline QStringList WorkedExampleStep() {
  return {"1",   "AC1", "ACW", "60",  "1.500", "KV",  "0.500", "mA", "0.000",    "mA",
          "0.000", "mA", "0.1", "1.0", "Off",  "",    "Off",   "Continue", "Off", "Off"};
}

// The exchanges of the worked example with the replies of an instrument that
// takes every value and holds a high limit of 0.500 mA.
inline QList<QPair<QByteArray, QByteArray>> WorkedExampleTrace() {
  return {
      {"MANU:STEP 001;:MANU:STEP?", "001"},
      {"MANU:NAME AC1;:MANU:NAME?", "AC1"},
      {"MANU:EDIT:MODE ACW;:MANU:EDIT:MODE?", "ACW"},
      {"MANU:ACW:FREQ 60;:MANU:ACW:FREQ?", "60 Hz"},
      {"MANU:ACW:VOLT 1.50005;:MANU:ACW:VOLT?", "1.500kV"},
      {"MANU:ACW:CHIS?", "0.500mA"},
      {"MANU:RTIM 0.1;:MANU:RTIM?", "000.1 S"},
      {"MANU:ACW:TTIM 0.5;:MANU:ACW:TTIM?", "000.5 S"},
      {"MANU:ACW:CLOS 0.000;:MANU:ACW:CLOS?", "0.000mA"},
      {"MANU:ACW:REF 0.000;:MANU:ACW:REF?", "0.000mA"},
      {"MANU:ACW:ARCC 1.000;:MANU:ACW:ARCC?", "1.000mA"},
      {"MANU:ACW:CHIS 0.50005;:MANU:ACW:CHIS?", "0.500mA"},
      {"MANU:ACW:CLOS 0.000;:MANU:ACW:CLOS?", "0.000mA"},
      {"MANU:ACW:REF 0.000;:MANU:ACW:REF?", "0.000mA"},
      {"MANU:RTIM 0.10005;:MANU:RTIM?", "000.1 S"},
      {"MANU:ACW:TTIM 1.00005;:MANU:ACW:TTIM?", "001.0 S"},
      {"MANU:UTIL:ARCM OFF;:MANU:UTIL:ARCM?", "ARC OFF"},
      {"MANU:UTIL:PASS OFF;:MANU:UTIL:PASS?", "OFF"},
      {"MANU:UTIL:FAIL CONT;:MANU:UTIL:FAIL?", "CONTINUE"},
      {"MANU:UTIL:MAXH OFF;:MANU:UTIL:MAXH?", "OFF"},
      {"MANU:UTIL:GROUNDMODE OFF;:MANU:UTIL:GROUNDMODE?", "OFF"},
  };
}

}  // namespace qvt::test
