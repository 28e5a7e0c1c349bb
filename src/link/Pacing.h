#pragma once
// How the command channel waits between a line and its reply. Described: the
// fixed sleeps the instrument is known to need, always the default. Reply:
// a line that expects a reply waits for that reply, with the fixed sleep as
// its deadline, so a quick instrument is not made to wait.

#include <QString>

#include <optional>

namespace qvt {

enum class Pacing { Described, Reply };

// "described" or "reply", as qvt-run takes and prints them.
QString PacingName(Pacing pacing);
std::optional<Pacing> PacingFromName(const QString& name);

}  // namespace qvt
