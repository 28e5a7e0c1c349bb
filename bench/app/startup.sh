#!/usr/bin/env bash
# startup.sh BUILD_DIR [PAIRS]: time from process start to the main window
# mapped on an X display, and peak memory (VmHWM) once shown, for qvt-4000
# and for a minimal Qt Widgets program. The runs are paired: each pair starts
# both programs one after the other (which one goes first alternates), and
# the figure is the median of the per-pair ratios with its spread, so a
# machine that gets busier or quieter during the run moves both alike.
# Needs Xvfb and xwininfo (scripts/install-deps.sh installs them). The
# program keeps one running copy per user: no other copy may run meanwhile.
set -euo pipefail
build=$(cd "$1" && pwd)
pairs=${2:-15}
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
  local start end pid hwm deadline
  start=$(date +%s%N)
  "$1" >/dev/null 2>"$home/stderr" &
  pid=$!
  deadline=$((start + 10000000000))
  # Poll every 10 ms for the mapped window (xdotool's --sync looks only twice a second).
  until xwininfo -name "$2" 2>/dev/null | grep -q IsViewable; do
    if [ "$(date +%s%N)" -gt "$deadline" ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "no window \"$2\" within 10 s: $(cat "$home/stderr")" >&2
      kill "$pid" 2>/dev/null || true
      exit 1
    fi
    sleep 0.01
  done
  end=$(date +%s%N)
  sleep 0.5
  hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$(( (end - start) / 1000 )) $hwm"
}

# median, lowest and highest of numbers on stdin
stats() { sort -g | awk '{a[NR]=$1} END {m = NR % 2 ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2; printf "%s %s %s\n", m, a[1], a[NR]}'; }

ratios=(); p_us=(); m_us=(); p_kb=(); m_kb=()
for i in $(seq "$pairs"); do
  if (( i % 2 )); then
    read -r mu mk < <(measure "$minimal" "Minimal Qt Window")
    read -r pu pk < <(measure "$program" "QVT-4000 Series")
  else
    read -r pu pk < <(measure "$program" "QVT-4000 Series")
    read -r mu mk < <(measure "$minimal" "Minimal Qt Window")
  fi
  p_us+=("$pu"); m_us+=("$mu"); p_kb+=("$pk"); m_kb+=("$mk")
  ratios+=("$(awk -v a="$pu" -v b="$mu" 'BEGIN {printf "%.4f", a / b}')")
done
read -r rm rlo rhi < <(printf '%s\n' "${ratios[@]}" | stats)
read -r pm _ _ < <(printf '%s\n' "${p_us[@]}" | stats)
read -r mm _ _ < <(printf '%s\n' "${m_us[@]}" | stats)
read -r pk _ _ < <(printf '%s\n' "${p_kb[@]}" | stats)
read -r mk _ _ < <(printf '%s\n' "${m_kb[@]}" | stats)
echo "pairs: $pairs"
awk -v pm="$pm" -v mm="$mm" 'BEGIN {printf "start-up to window shown (medians): qvt-4000 %.1f ms, minimal %.1f ms\n", pm / 1000, mm / 1000}'
awk -v m="$rm" -v lo="$rlo" -v hi="$rhi" 'BEGIN {printf "ratio per pair: median %.2f, spread %.2f-%.2f (target <= 1.3)\n", m, lo, hi}'
echo "peak memory (medians): qvt-4000 $((${pk%.*} / 1024)) MB, minimal $((${mk%.*} / 1024)) MB, difference $(((${pk%.*} - ${mk%.*}) / 1024)) MB (target <= 20 MB)"
