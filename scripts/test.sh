#!/usr/bin/env bash
# Builds and runs the whole suite, then again with AddressSanitizer and
# UndefinedBehaviorSanitizer. Installs missing dependencies first.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc 2>/dev/null || echo 2)
(( jobs > 4 )) && jobs=4

echo "== plain build"
"$here/scripts/build.sh" "$here/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$here/build/test" --output-on-failure -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
"$here/scripts/build.sh" "$here/build/asan" -DCMAKE_BUILD_TYPE=Debug -DQVT_SANITIZE=ON -DQVT_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$here/build/asan" --output-on-failure -j "$jobs"
