/*
 * Turns a measured step into the run's next move in two stages: the table match gives a reaction
 * to the verdict, and only GoOn goes on to look at the position. Neither function keeps state.
 */
#include "run/RunDecision.h"

namespace qvt {

StepReaction ReactionToStep(const QByteArray& passHold, const QByteArray& failMode,
                            const QByteArray& verdict) {
  const bool passed = verdict == "PASS";
  for (const StepReactionRow& row : kStepReactions) {
    if (passHold == row.passHold && failMode == row.failMode)
      return passed ? row.passed : row.notPassed;
  }
  return StepReaction::Hold;
}

RunNext DecideAfterStep(const QByteArray& passHold, const QByteArray& failMode,
                        const QByteArray& verdict, const RunPosition& position) {
  switch (ReactionToStep(passHold, failMode, verdict)) {
    case StepReaction::Hold:
      return RunNext::Hold;
    case StepReaction::EndRun:
      return RunNext::EndRun;
    case StepReaction::GoOn:
      break;
  }
  // With lastStep 3 and loop 2, step 3 of loop 1 gives NextLoop and step 3 of loop 2 gives EndRun.
  const bool lastStep = position.curStep >= position.lastStep;
  const bool lastLoop = position.curLoop >= position.loop;
  if (!lastStep) return RunNext::NextStep;
  // A finished run never starts another loop.
  if (lastLoop || position.runFinished) return RunNext::EndRun;
  return RunNext::NextLoop;
}

}  // namespace qvt
