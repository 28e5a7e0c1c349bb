#pragma once
// Tells several followers of a run the same thing, in the order they were
// added: the result store first, so that a row is on record before anything
// shows it.

#include "run/RunJournal.h"

#include <vector>

namespace qvt {

class JournalFanOut final : public RunJournal {
 public:
  void Add(RunJournal* journal) {
    if (journal) journals_.push_back(journal);
  }
  void RunStarted(const RunOpening& opening) override {
    for (RunJournal* j : journals_) j->RunStarted(opening);
  }
  void RowFinished(const RunRow& row) override {
    for (RunJournal* j : journals_) j->RowFinished(row);
  }
  void RunEnded(const RunClosing& closing) override {
    for (RunJournal* j : journals_) j->RunEnded(closing);
  }
  void StepStarted(const StepUnderTest& position) override {
    for (RunJournal* j : journals_) j->StepStarted(position);
  }

 private:
  std::vector<RunJournal*> journals_;
};

}  // namespace qvt
