#pragma once
// What happens after a measured step: go on, hold for the operator, or end
// the run, from the step's Pass_Hold and Fail_Mode and whether it passed.

#include <QByteArray>

namespace qvt {

enum class StepReaction { GoOn, Hold, EndRun };

struct StepReactionRow {
  const char* passHold;
  const char* failMode;
  StepReaction passed;
  StepReaction notPassed;
};

// Pass_Hold and Fail_Mode are both empty for the last step of a procedure
// (and for a one-step procedure): it always goes on.
inline constexpr StepReactionRow kStepReactions[] = {
    {"Off", "Continue", StepReaction::GoOn, StepReaction::GoOn},
    {"Off", "Stop", StepReaction::GoOn, StepReaction::EndRun},
    {"Off", "Hold", StepReaction::GoOn, StepReaction::Hold},
    {"On", "Continue", StepReaction::Hold, StepReaction::GoOn},
    {"On", "Stop", StepReaction::Hold, StepReaction::EndRun},
    {"On", "Hold", StepReaction::Hold, StepReaction::Hold},
    {"", "", StepReaction::GoOn, StepReaction::GoOn},
};

// Only the exact verdict "PASS" counts as passed. A pair outside the table
// holds, so the operator decides rather than the program guessing.
StepReaction ReactionToStep(const QByteArray& passHold, const QByteArray& failMode,
                            const QByteArray& verdict);

enum class RunNext {
  NextStep,  // arm the timer; the tick runs CurStep + 1
  NextLoop,  // CurStep = 0, CurLoop + 1, then as NextStep
  Hold,      // wait for Start (resume) or Stop
  EndRun,    // the run is finished
};

struct RunPosition {
  int curStep = 1;
  int curLoop = 1;
  int lastStep = 1;  // number of designer steps
  int loop = 1;      // loop count of the run
  bool runFinished = false;
};

// A step or loop at or beyond the last counts as the last, so a loop count
// lowered below the current loop while the run was stopped still ends it.
RunNext DecideAfterStep(const QByteArray& passHold, const QByteArray& failMode,
                        const QByteArray& verdict, const RunPosition& position);

}  // namespace qvt
