#!/usr/bin/env bash
# Builds, starts qvt-sim on a pseudo-terminal and the program pointed at it.
# Connect with "Setting" -> "Serial Port" -> Ok. Extra arguments go to qvt-sim
# (for example --model QVT-4204 --firmware V2.01).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$here/build/run" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVT_BUILD_TESTS=OFF -DQVT_BUILD_BENCH=OFF
links=$(mktemp -d "${TMPDIR:-/tmp}/qvt-sim.XXXXXX")
"$here/build/run/tools/qvt-sim/qvt-sim" --link "$links/COM1" --time-scale 0.2 "$@" &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null; rm -rf "$links"' EXIT
for _ in $(seq 50); do [ -e "$links/COM1" ] && break; sleep 0.1; done
QVT_COM_PATTERN="$links/COM%d" "$here/build/run/src/app/qvt-4000"
