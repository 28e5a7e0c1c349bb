#pragma once
// The real serial line of this platform: Qt Serial Port where Qt has it, the
// Win32 communications API on Windows.

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "link/Win32SerialLine.h"
namespace qvt {
using SystemSerialLine = Win32SerialLine;
}
#else
#include "link/QtSerialLine.h"
namespace qvt {
using SystemSerialLine = QtSerialLine;
}
#endif
