#!/usr/bin/env bash
# Cross-builds the program, qvt-run and the tests for Windows x64 with
# MinGW-w64 and writes build/windows/dist/qvt-4000-windows-x64.zip.
#
# qtbase for MinGW: the ready tarball when its checksum is right
# (QVT_WIN_QTBASE_TARBALL, by default ../shared/win/ beside the clone), a
# copy unpacked or built before in the cache, or else built here from
# Debian's qt6-base source (35 minutes on two cores).
# QVT_BUILD_JOBS caps the parallel compile jobs (default: cores, at most 4).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build/windows"
jobs=${QVT_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}
(( jobs > 4 )) && jobs=4

"$here/scripts/install-deps.sh" --windows

qt=$("$here/scripts/windows/qtbase.sh")
echo "== Windows Qt: $qt"

echo "== cross-build (-j $jobs)"
cmake -S "$here" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_PREFIX_PATH="$qt" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine \
  -DCMAKE_BUILD_TYPE=Release -DQVT_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"

"$here/scripts/windows/package.sh" "$build" "$qt"
