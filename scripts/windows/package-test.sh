#!/usr/bin/env bash
# The unpacked package under Wine against the Linux qvt-run:
#   package-test.sh WINDOWS_QVT_RUN LINUX_QVT_RUN QVT_SIM WORK_DIR
# (WINEPREFIX set, the package unpacked in it, no WINEPATH). --version and
# check answer alike; run against qvt-sim on COM5 sends the same lines in
# the same order as on Linux, and its certificate has its text.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
exe=$1
linux_run=$2
sim=$3
work=$4
rm -rf "$work"
mkdir -p "$work/windows" "$work/linux"
procedure="$here/tests/acceptance/data/journey_ProDes.txt"
sim_args=(--model QVT-4204 --serial PKG0000001 --firmware V3.02 --time-scale 0.05)
failures=0
fail() { echo "package test: $*" >&2; failures=$((failures + 1)); }
# Windows lines end in CR LF.
wine_run() { wine "$exe" "$@" 2>&1 | tr -d '\r'; }

version=$(cd "$work/windows" && wine_run --version)
[ "$version" = "$("$linux_run" --version)" ] || fail "--version says '$version'"

for firmware in V3.02 V2.01; do
  cp "$procedure" "$work/windows/journey_ProDes.txt"
  cp "$procedure" "$work/linux/journey_ProDes.txt"
  set +e
  windows=$(cd "$work/windows" && wine_run check journey_ProDes.txt --model QVT-4204 --firmware $firmware; echo "exit $?")
  linux=$(cd "$work/linux" && "$linux_run" check journey_ProDes.txt --model QVT-4204 --firmware $firmware 2>&1; echo "exit $?")
  set -e
  [ "$windows" = "$linux" ] || fail "check with $firmware differs:"$'\n'"$windows"$'\n'"--- Linux:"$'\n'"$linux"
done

# One simulator at a time; each logs what it received.
run_against_sim() {  # SIDE LINK -- qvt-run command...
  local side=$1 link=$2
  shift 3
  "$sim" --link "$link" --log "$work/$side/received.log" "${sim_args[@]}" >/dev/null &
  local sim_pid=$!
  for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.05; done
  set +e
  (cd "$work/$side" && "$@" >"$work/$side/run.out" 2>&1)
  echo $? >"$work/$side/run.exit"
  set -e
  kill "$sim_pid"
  wait "$sim_pid" 2>/dev/null || true
  cut -f2- "$work/$side/received.log" >"$work/$side/received.txt"
}
run_args=(run journey_ProDes.txt --loops 2 --dut PKG-DUT --report reports)
run_against_sim windows "$WINEPREFIX/dosdevices/com5" -- wine "$exe" "${run_args[@]}" --port 5
run_against_sim linux "$work/linux/COM1" -- "$linux_run" "${run_args[@]}" --device "$work/linux/COM1"
[ -s "$work/linux/received.txt" ] || fail "the Linux run sent nothing"
if ! diff -u "$work/linux/received.txt" "$work/windows/received.txt" >"$work/received.diff"; then
  fail "the Windows run sent other lines than the Linux run:"$'\n'"$(head -40 "$work/received.diff")"
fi
[ "$(cat "$work/windows/run.exit")" = "$(cat "$work/linux/run.exit")" ] ||
  fail "run ended with $(cat "$work/windows/run.exit") on Windows, $(cat "$work/linux/run.exit") on Linux"$'\n'"$(tr -d '\r' <"$work/windows/run.out" | tail -5)"

pdf=$(find "$work/windows/reports" -name '*.pdf' 2>/dev/null | head -1)
if [ -z "$pdf" ]; then
  fail "the Windows run wrote no certificate"
elif ! pdftotext "$pdf" - | grep -q "PKG-DUT"; then
  fail "the certificate written under Wine has no text"
fi

# No PostgreSQL driver in this build: a server store is refused before the
# port is opened (the simulator hears nothing), for run and forward alike.
mkdir -p "$work/refused"
touch "$work/refused/received.log"
cp "$procedure" "$work/refused/journey_ProDes.txt"
run_against_sim refused "$WINEPREFIX/dosdevices/com5" -- wine "$exe" "${run_args[@]}" --port 5 \
  --store postgresql://qvt@127.0.0.1:1/qvt
refused_out=$(tr -d '\r' <"$work/refused/run.out")
[ "$(cat "$work/refused/run.exit")" = 64 ] || fail "run with a server store ended with $(cat "$work/refused/run.exit"), not 64"
grep -q "no PostgreSQL driver" <<<"$refused_out" || fail "run with a server store did not say why:"$'\n'"$refused_out"
[ ! -s "$work/refused/received.txt" ] || fail "run with a server store sent the instrument:"$'\n'"$(head -5 "$work/refused/received.txt")"
set +e
forward_out=$(cd "$work/refused" && wine_run forward --store postgresql://qvt@127.0.0.1:1/qvt; echo "exit $?")
set -e
grep -q "no PostgreSQL driver" <<<"$forward_out" && grep -q "^exit 64$" <<<"$forward_out" ||
  fail "forward to a server store was not refused:"$'\n'"$forward_out"

if ((failures)); then
  echo "package test: $failures failure(s)" >&2
  exit 1
fi
echo "package test: passed (version, check, $(wc -l <"$work/linux/received.txt") lines sent alike, certificate text, server store refused)"
