#pragma once
// Told of a run as it happens, so that every result is on record the moment
// its verdict is decided. The run control calls it; the result store (and
// anything else that follows runs) implements it. Each call returns before
// the run goes on, so an implementation that commits durably inside
// RowFinished has the row safe before the next step starts.

#include "run/RunRecord.h"

namespace qvt {

// Where a run stands when one of its steps starts: step of steps, loop of
// loops, all counted from 1.
struct StepUnderTest {
  int step = 1;
  int stepCount = 1;
  int loop = 1;
  int loopCount = 1;
};

class RunJournal {
 public:
  virtual ~RunJournal() = default;
  // A fresh Start (not a resumed hold). The run control fills in mode, loops
  // and start time; the rest comes from the station (see RunContextSource).
  virtual void RunStarted(const RunOpening& opening) = 0;
  // A row whose verdict is decided: PASS, FAIL, FAIL(code), STOP, or empty
  // when the measurement never arrived.
  virtual void RowFinished(const RunRow& row) = 0;
  virtual void RunEnded(const RunClosing& closing) = 0;
  // A step of the open run is being started (also the next step of a
  // resumed hold), before its first exchange. Only for showing where the
  // run stands: nothing is on record of it. A follower that forwards to
  // others must forward this too.
  virtual void StepStarted(const StepUnderTest& /*position*/) {}
};

// Supplies what the run control itself does not know about a run: station,
// instrument, procedure, operator and device.
class RunContextSource {
 public:
  virtual ~RunContextSource() = default;
  virtual RunOpening CurrentContext() const = 0;
};

}  // namespace qvt
