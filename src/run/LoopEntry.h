#pragma once
// The Loop entry of the test page: 1 to 10000 runs of the procedure.

#include <QString>

namespace qvt {

inline constexpr int kMinLoop = 1;
inline constexpr int kMaxLoop = 10000;
inline const QString kDefaultLoopText = QStringLiteral("1");

enum class LoopCheck { Empty, InRange, OutOfRange };

// *loop receives the count when the text is in range.
LoopCheck CheckLoopText(const QString& text, int* loop);

}  // namespace qvt
