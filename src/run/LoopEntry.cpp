#include "run/LoopEntry.h"

#include "common/TextUtils.h"

namespace qvt {

LoopCheck CheckLoopText(const QString& text, int* loop) {
  if (text.isEmpty()) return LoopCheck::Empty;
  int value = 0;
  // Anything that is no whole number is out of range as much as 0 is.
  if (!ParseWholeNumber(TrimText(text), &value) || value < kMinLoop || value > kMaxLoop)
    return LoopCheck::OutOfRange;
  if (loop) *loop = value;
  return LoopCheck::InRange;
}

}  // namespace qvt
