#pragma once
// The python3 that tests start for their helper scripts. Under Wine it is the
// Linux one of the machine, reached through the Z: drive; paths handed to it
// go through SimSidePath like the simulator's.

#include <QString>

namespace qvt::test {

inline QString HostPython() {
#ifdef Q_OS_WIN
  return QStringLiteral("Z:" QVT_HOST_PYTHON);
#else
  return QStringLiteral("python3");
#endif
}

}  // namespace qvt::test
