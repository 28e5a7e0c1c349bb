/*
 * Stands in for the page behind RunView: a setter overwrites its public field with the latest
 * value, focus calls on the grid and loop edit are counted, and a test presets single and loopText
 * as the answers the run control reads back.
 */
#pragma once
// Records what the run control shows on the test page.

#include "run/RunView.h"

namespace qvt::test {

class RecordingRunView final : public RunView {
 public:
  void ShowButtons(const RunButtons& b) override { buttons = b; }
  void SetRunSelection(bool r) override { runningSelection = r; }
  void SelectResultRow(int row) override { selectedRow = row; }
  void SetStatusPanelEnabled(bool enabled) override { statusPanelEnabled = enabled; }
  void FocusResultGrid() override { ++gridFocus; }
  void FocusStatusPanel() override {}
  void FocusLoopEdit() override { ++loopFocus; }
  QString LoopText() const override { return loopText; }
  void SetLoopText(const QString& text) override { loopText = text; }
  bool SingleMode() const override { return single; }

  RunButtons buttons;
  bool runningSelection = false;
  // Starts at -1 so that selecting row 0 differs from no selection.
  int selectedRow = -1;
  bool statusPanelEnabled = true;
  int gridFocus = 0;
  int loopFocus = 0;
  QString loopText = QStringLiteral("1");
  bool single = false;
};

}  // namespace qvt::test
