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

home=$(mktemp -d)
runtime=$(mktemp -d)
chmod 700 "$runtime"
# The server picks a free display and writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 1400x800x24 3>"$home/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$home" "$runtime"' EXIT
for _ in $(seq 100); do [ -s "$home/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -n1 "$home/display") HOME=$home XDG_RUNTIME_DIR=$runtime
# The number comes a moment before the server takes connections.
for _ in $(seq 100); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.05; done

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

# median, lower and upper quartile, lowest and highest of numbers on stdin
stats() {
  sort -g | awk '
    function q(p,  i) { i = 1 + p * (NR - 1); return a[int(i)] + (i - int(i)) * (a[int(i) + 1] - a[int(i)]) }
    {a[NR] = $1}
    END {a[NR + 1] = a[NR]; printf "%s %s %s %s %s\n", q(0.5), q(0.25), q(0.75), a[1], a[NR]}'
}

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
read -r rm rq1 rq3 rlo rhi < <(printf '%s\n' "${ratios[@]}" | stats)
read -r pm _ < <(printf '%s\n' "${p_us[@]}" | stats)
read -r mm _ < <(printf '%s\n' "${m_us[@]}" | stats)
read -r pk _ < <(printf '%s\n' "${p_kb[@]}" | stats)
read -r mk _ < <(printf '%s\n' "${m_kb[@]}" | stats)
echo "pairs: $pairs"
awk -v pm="$pm" -v mm="$mm" 'BEGIN {printf "start-up to window shown (medians): qvt-4000 %.1f ms, minimal %.1f ms\n", pm / 1000, mm / 1000}'
awk -v m="$rm" -v q1="$rq1" -v q3="$rq3" -v lo="$rlo" -v hi="$rhi" \
  'BEGIN {printf "ratio per pair: median %.2f, quartiles %.2f-%.2f, all %.2f-%.2f (target <= 1.3)\n", m, q1, q3, lo, hi}'
echo "peak memory (medians): qvt-4000 $((${pk%.*} / 1024)) MB, minimal $((${mk%.*} / 1024)) MB, difference $(((${pk%.*} - ${mk%.*}) / 1024)) MB (target <= 20 MB)"
