#!/usr/bin/env bash
# Runs the Windows test programs of build/windows under Wine, in a fresh
# prefix, against the Linux qvt-sim (the end-to-end tests reach it through
# links in the prefix's dosdevices folder), then tests the package: unpacked
# into another fresh prefix, qvt-run.exe --version, check, and run against
# qvt-sim on COM5 must send what the Linux qvt-run sends.
# Needs scripts/windows-build.sh first. QVT_LINUX_BUILD: the Linux build
# with qvt-sim and qvt-run (default build/test; built here when missing).
# --package-only: only the package test.
set -euo pipefail
package_only=0
status=0
[ "${1:-}" = "--package-only" ] && package_only=1
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build/windows"
linux=${QVT_LINUX_BUILD:-$here/build/test}
jobs=${QVT_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}
(( jobs > 4 )) && jobs=4
# Wine's start-up is heavy: two test programs at a time is what a 2-core
# machine bears, and a program that fails once gets one more run (a fresh
# prefix is slow at first). A program that does not end within its time is a
# failure (ctest's timeout), never a pass.
wine_jobs=${QVT_WINE_JOBS:-2}
qt=$("$here/scripts/windows/qtbase.sh")
[ -f "$build/dist/qvt-4000-windows-x64.zip" ] || { echo "run scripts/windows-build.sh first" >&2; exit 1; }

if [ ! -x "$linux/tools/qvt-sim/qvt-sim" ] || [ ! -x "$linux/src/cli/qvt-run" ]; then
  cmake -S "$here" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$linux" -j "$jobs" --target qvt-sim qvt-run >/dev/null
sim="$linux/tools/qvt-sim/qvt-sim"
work="$build/wine"
mkdir -p "$work"

if (( ! package_only )); then
echo "== Windows test programs under Wine (-j $wine_jobs)"
. "$here/scripts/windows/wine-prefix.sh" "$work/tests-prefix"
export WINEPATH="$qt/bin;/usr/x86_64-w64-mingw32/lib;/usr/lib/gcc/x86_64-w64-mingw32/12-posix"
export QVT_SIM_BINARY="$sim" QVT_WINE_DOSDEVICES="$WINEPREFIX/dosdevices"

# One wine server for the whole run, not one racing start per test program;
# its service and desktop processes are started here by a first Qt program,
# so that they do not hold a test's output pipe open and keep ctest waiting.
wineserver -p >/dev/null 2>&1
wine "$build/tests/common/test_common_ui.exe" >/dev/null 2>&1 </dev/null || true
ctest --test-dir "$build" -j "$wine_jobs" --output-on-failure --repeat until-pass:2 \
  --timeout 300 || status=1
# A simulator whose test program died never sees its stop file, and Wine
# gives it no parent to follow: the ones on this prefix's links end here.
pkill -TERM -f -- "--link $WINEPREFIX/dosdevices/com" || true
wineserver -k || true
fi

echo "== the package in a fresh prefix"
. "$here/scripts/windows/wine-prefix.sh" "$work/package-prefix"
unset WINEPATH
install="$WINEPREFIX/drive_c/QVT-4000"
mkdir -p "$install"
unzip -q "$build/dist/qvt-4000-windows-x64.zip" -d "$install"
exe='C:\QVT-4000\qvt-4000\qvt-run.exe'
"$here/scripts/windows/package-test.sh" "$exe" "$linux/src/cli/qvt-run" "$sim" "$work/package" || status=1
wineserver -k || true
exit $status
