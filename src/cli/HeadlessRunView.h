#pragma once
// The test page for a run without a window: the loop count and the mode come
// from the command line; every change of the buttons is passed on, because
// that is where the run control shows that it ran on, held or ended.

#include "run/RunView.h"

#include <functional>

namespace qvt::cli {

class HeadlessRunView final : public RunView {
 public:
  HeadlessRunView(int loops, bool singleMode, std::function<void()> buttonsChanged)
      : loopText_(QString::number(loops)), single_(singleMode), buttonsChanged_(std::move(buttonsChanged)) {}

  void ShowButtons(const RunButtons&) override {
    if (buttonsChanged_) buttonsChanged_();
  }
  void SetRunSelection(bool) override {}
  void SelectResultRow(int) override {}
  void SetStatusPanelEnabled(bool) override {}
  void FocusResultGrid() override {}
  void FocusStatusPanel() override {}
  void FocusLoopEdit() override {}
  QString LoopText() const override { return loopText_; }
  void SetLoopText(const QString& text) override { loopText_ = text; }
  bool SingleMode() const override { return single_; }

 private:
  QString loopText_;
  bool single_;
  std::function<void()> buttonsChanged_;
};

}  // namespace qvt::cli
