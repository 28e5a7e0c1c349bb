#pragma once
// The described pacing of the instrument: fixed sleeps, not waiting for
// replies (the command channel's reply pacing, when switched on, waits on the
// line instead). Tests substitute a recording pacer so the pacing is asserted
// without the wait.

namespace qvt {

class Pacer {
 public:
  virtual ~Pacer() = default;
  virtual void Sleep(int milliseconds) = 0;
};

// Blocks the calling (GUI) thread, as the instrument expects.
class BlockingPacer final : public Pacer {
 public:
  void Sleep(int milliseconds) override;
};

}  // namespace qvt
