#pragma once
// The account the process really runs as, from the system (the real user
// id), never from the environment, which the caller can set to anything.

#include <QString>

namespace qvt {

// The account's name; "uid N" when the system knows no name for it.
QString ProcessAccountName();

}  // namespace qvt
