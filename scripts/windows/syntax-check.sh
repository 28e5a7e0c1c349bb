#!/usr/bin/env bash
# The cheap Windows gate when no MinGW qtbase is at hand: every source of the
# program compiled for Windows with -fsyntax-only and the warnings as errors,
# against the Qt headers of this machine (Qt's headers are the same on every
# platform; _WIN32 from the MinGW compiler selects our Windows branches).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${QVT_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}
(( jobs > 4 )) && jobs=4
qt_include=$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt6)
flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -DUNICODE -D_UNICODE
       -DQVT_PROGRAM_VERSION=\"0\" -DQVT_INSTALLED_PROGRAM=\"qvt-4000\"
       -I"$here/src" -isystem "$qt_include")
for module in QtCore QtGui QtWidgets QtNetwork QtSql QtPrintSupport; do flags+=(-isystem "$qt_include/$module"); done
# Sources that only the Linux build compiles.
linux_only='src/link/QtSerialLine.cpp'
cd "$here"
# Files that include their moc output are checked without it.
find src -name '*.cpp' | grep -vxF "$linux_only" | sort |
  xargs -P "$jobs" -I{} sh -c 'x86_64-w64-mingw32-g++-posix "$@" -DQ_MOC_OUTPUT_REVISION=68 {} || { echo "FAILED: {}" >&2; exit 255; }' _ "${flags[@]}"
echo "== Windows syntax check: $(find src -name '*.cpp' | grep -vxcF "$linux_only") sources clean"
