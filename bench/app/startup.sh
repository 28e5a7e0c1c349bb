#!/usr/bin/env bash
# startup.sh BUILD_DIR [RUNS]: time from process start to the main window
# mapped on an X display, and peak memory (VmHWM) once shown, for qvt-4000 and
# for a minimal Qt Widgets program, alternating in the same run. Needs Xvfb and
# xwininfo (scripts/install-deps.sh installs them).
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-7}
program="$build/src/app/qvt-4000"
minimal="$build/bench/app/bench_minimal_window"
for b in "$program" "$minimal"; do [ -x "$b" ] || { echo "missing $b (build it first)" >&2; exit 1; }; done

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1400x800x24 >/dev/null 2>&1 &
xvfb=$!
home=$(mktemp -d)
runtime=$(mktemp -d)
chmod 700 "$runtime"
trap 'kill $xvfb 2>/dev/null; rm -rf "$home" "$runtime"' EXIT
export DISPLAY=$display HOME=$home XDG_RUNTIME_DIR=$runtime
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

measure() {  # binary title -> "ms kB"
  local start end pid hwm
  start=$(date +%s%N)
  "$1" >/dev/null 2>&1 &
  pid=$!
  # Poll every 10 ms for the mapped window (xdotool's --sync looks only twice a second).
  until xwininfo -name "$2" 2>/dev/null | grep -q IsViewable; do sleep 0.01; done
  end=$(date +%s%N)
  sleep 0.5
  hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$(( (end - start) / 1000000 )) $hwm"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

p_ms=(); p_kb=(); m_ms=(); m_kb=()
for _ in $(seq "$runs"); do
  read -r ms kb < <(measure "$minimal" "Minimal Qt Window"); m_ms+=("$ms"); m_kb+=("$kb")
  read -r ms kb < <(measure "$program" "QVT-4000 Series"); p_ms+=("$ms"); p_kb+=("$kb")
done
pm=$(printf '%s\n' "${p_ms[@]}" | median); mm=$(printf '%s\n' "${m_ms[@]}" | median)
pk=$(printf '%s\n' "${p_kb[@]}" | median); mk=$(printf '%s\n' "${m_kb[@]}" | median)
echo "runs: $runs (medians)"
echo "start-up to window shown: qvt-4000 ${pm} ms, minimal ${mm} ms, ratio $(awk -v a="$pm" -v b="$mm" 'BEGIN {printf "%.2f", a / b}') (target <= 1.5)"
echo "peak memory: qvt-4000 $((pk / 1024)) MB, minimal $((mk / 1024)) MB, difference $(((pk - mk) / 1024)) MB (target <= 20 MB)"
