#!/usr/bin/env bash
# check_startup.sh BUILD_DIR [RUNS]: wall time and peak memory (max RSS) of
# "qvt-run check" on a valid 100-step file, paired with a minimal QtCore
# program reading the same file, alternating in the same run. Prints the
# medians, the median of the per-pair ratios and the spread of the ratios.
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-31}
program="$build/src/cli/qvt-run"
minimal="$build/bench/cli/bench_minimal_core"
writer="$build/bench/cli/bench_write_procedure"
for b in "$program" "$minimal" "$writer"; do [ -x "$b" ] || { echo "missing $b (build it first)" >&2; exit 1; }; done
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/bench100_ProDes.txt"
"$writer" "$file"
"$program" check "$file" --model QVT-4104 || { echo "the bench file does not pass the check" >&2; exit 1; }

measure() {  # command... -> "ms kB"
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(cat "$work/rss")"
}

p_us=(); p_kb=(); m_us=(); m_kb=(); ratios=()
for _ in $(seq "$runs"); do
  read -r mu mk < <(measure "$minimal" "$file")
  read -r pu pk < <(measure "$program" check "$file" --model QVT-4104)
  m_us+=("$mu"); m_kb+=("$mk"); p_us+=("$pu"); p_kb+=("$pk")
  ratios+=("$(awk -v a="$pu" -v b="$mu" 'BEGIN {printf "%.4f", a / b}')")
done

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
quantile() { sort -g | awk -v q="$1" '{a[NR]=$1} END {i=int(q*(NR-1))+1; print a[i]}'; }
pm=$(printf '%s\n' "${p_us[@]}" | median); mm=$(printf '%s\n' "${m_us[@]}" | median)
pk=$(printf '%s\n' "${p_kb[@]}" | median); mk=$(printf '%s\n' "${m_kb[@]}" | median)
rm_=$(printf '%s\n' "${ratios[@]}" | median)
rlo=$(printf '%s\n' "${ratios[@]}" | quantile 0.1); rhi=$(printf '%s\n' "${ratios[@]}" | quantile 0.9)
echo "pairs: $runs (qvt-run check on 100 steps vs minimal QtCore program)"
echo "wall time: qvt-run $(awk -v u="$pm" 'BEGIN {printf "%.1f", u / 1000}') ms, minimal $(awk -v u="$mm" 'BEGIN {printf "%.1f", u / 1000}') ms (target <= 50 ms)"
echo "ratio per pair: median $rm_, 10th-90th percentile $rlo .. $rhi"
echo "peak memory: qvt-run $(awk -v k="$pk" 'BEGIN {printf "%.1f", k / 1024}') MB, minimal $(awk -v k="$mk" 'BEGIN {printf "%.1f", k / 1024}') MB (target <= 25 MB)"
