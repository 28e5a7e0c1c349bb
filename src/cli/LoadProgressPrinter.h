#pragma once
// The loading panel on a terminal: a bar with the steps done of all, the time
// so far and the time left, redrawn in place; plain lines when stderr is a
// pipe or a file, so a log holds one line per step and no control codes.

#include "loader/ProcedureLoader.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <functional>

namespace qvt::cli {

// "[#########-----------]  3/10 steps  0:04 elapsed  0:09 left"
QString FormatProgressBar(int done, int total, qint64 elapsedMs, int barWidth = 24);
// "m:ss", or "h:mm:ss" from an hour on.
QString FormatDuration(qint64 milliseconds);

class LoadProgressPrinter final : public LoadProgress {
 public:
  // stopRequested is asked between steps; the load ends there when it says yes.
  LoadProgressPrinter(int stepCount, bool terminal, std::function<bool()> stopRequested,
                      std::FILE* out = stderr);

  // Quiet: nothing is drawn or printed (the stop is still heard between steps).
  void SetQuiet(bool quiet) { quiet_ = quiet; }

  void LoadStarting() override;
  void StepStarting(int step) override;
  void HidePanel() override;
  void SelectFailedField(int row, int column, int resultColumn) override;
  void LoadEnded(bool failed) override;
  bool StopRequested() override;

 private:
  void Draw(int done);
  void EndBarLine();
  int stepCount_;
  bool terminal_;
  std::function<bool()> stopRequested_;
  std::FILE* out_;
  QElapsedTimer clock_;
  bool barShown_ = false;
  bool quiet_ = false;
};

}  // namespace qvt::cli
