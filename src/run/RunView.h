#pragma once
// What the run control needs from the test page. The page implements it with
// widgets; tests record it.

#include <QString>

namespace qvt {

struct RunButtons {
  bool start = true;
  bool stop = false;
  bool save = true;
  bool clear = true;
  bool testMode = true;  // the "Test Mode" group with Single/Sequence and Loop

  bool operator==(const RunButtons&) const = default;
};

class RunView {
 public:
  virtual ~RunView() = default;
  virtual void ShowButtons(const RunButtons& buttons) = 0;
  // Red highlight while a run is active, yellow otherwise.
  virtual void SetRunSelection(bool running) = 0;
  // Makes the grid row current and highlights its columns 0 to 18.
  virtual void SelectResultRow(int row) = 0;
  virtual void SetStatusPanelEnabled(bool enabled) = 0;
  virtual void FocusResultGrid() = 0;
  virtual void FocusStatusPanel() = 0;
  virtual void FocusLoopEdit() = 0;
  virtual QString LoopText() const = 0;
  virtual void SetLoopText(const QString& text) = 0;
  // "Single" clears the grid at every fresh start; "Sequence" appends.
  virtual bool SingleMode() const = 0;
};

}  // namespace qvt
