#pragma once
#include "common/Pacer.h"

#include <vector>

namespace qvt::test {

// Records the requested sleeps instead of sleeping.
class RecordingPacer final : public Pacer {
 public:
  void Sleep(int milliseconds) override { sleeps.push_back(milliseconds); }
  std::vector<int> sleeps;
};

}  // namespace qvt::test
