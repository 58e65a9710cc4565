#!/usr/bin/env bash
# The measurement scripts in bench/ refuse what they cannot measure before
# starting anything, with a message and a non-zero status: a build folder
# without the programs, a pass count the program does not take, a bad
# repetition count, and a missing tool. The two comparisons, given one pass
# and one pair, measure: both of their times are read and are above zero.
# Needs the normal build in build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build"
work=$(mktemp -d /tmp/vantrel-bench-scripts-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "bench_scripts_test: $*" >&2; exit 1; }
[ -x "$build/vantrel-bench" ] && [ -x "$build/bench/reference_loop" ] ||
  fail "needs vantrel-bench and bench/reference_loop in $build"

# expect STATUS TEXT COMMAND...: COMMAND ends with STATUS (or any non-zero
# status for "nonzero") and TEXT on its stderr.
expect() {
  local want=$1 text=$2 status=0
  shift 2
  timeout 60 "$@" > "$work/out" 2> "$work/err" < /dev/null || status=$?
  if [ "$want" = nonzero ]; then
    [ "$status" -ne 0 ] || fail "$* ended with status 0"
  else
    [ "$status" -eq "$want" ] || fail "$* ended with status $status, not $want ($(cat "$work/err"))"
  fi
  grep -qF -- "$text" "$work/err" || fail "$* did not say '$text' on stderr: $(cat "$work/err")"
}

missing="$work/no build"
for script in compare_reference compare_windowed count_calls memory_profile; do
  expect nonzero "missing $missing/vantrel-bench" "$root/bench/$script" "$missing" 1 1
  expect 2 "--passes takes a whole number from 1 to 2000000: 12x" "$root/bench/$script" "$build" 12x 1
done
expect nonzero "missing $missing/tests/display_probe" "$root/bench/display_cpu" "$missing"

for script in compare_reference compare_windowed; do
  for runs in 0 x -1; do
    expect 2 "RUNS must be a whole number from 1: '$runs'" "$root/bench/$script" "$build" 1 "$runs"
  done
done
expect 2 "DISPLAY_NUMBER must be a whole number: 'x'" "$root/bench/compare_windowed" "$build" 1 1 x
expect 2 "INTERVAL must be a number of seconds: 'soon'" "$root/bench/memory_profile" "$build" 1 soon
for ms in abc 0; do
  expect 2 "MS must be a whole number from 1: '$ms'" "$root/bench/display_cpu" "$build" 1 "$ms" 1
done
expect 2 "SECONDS and SETTLE must be numbers of seconds: 'x'" "$root/bench/display_cpu" "$build" x 15 1
expect 2 "SECONDS and SETTLE must be numbers of seconds: '-1'" "$root/bench/display_cpu" "$build" 1 15 -1

# Tools looked up on PATH: none there.
expect 1 "missing valgrind" env PATH=/nonexistent /bin/bash "$root/bench/count_calls" "$build" 1
expect 1 "missing Xvfb" env PATH=/nonexistent /bin/bash "$root/bench/compare_windowed" "$build" 1 1 1
# /usr/bin/time hidden behind an empty file, where a mount namespace of our
# own can be had.
if unshare -m true 2> /dev/null; then
  : > "$work/empty"
  expect 1 "missing /usr/bin/time" unshare -m /bin/bash -c \
    'mount --bind "$1" /usr/bin/time && exec "$2" "$3" 1 1' _ "$work/empty" "$root/bench/memory_profile" "$build"
fi
# pair_times OUTPUT: the two times of "pair 1: <name> X s, <name> Y s, ratio Q",
# when both are above zero and the ratio is a number.
pair_times() {
  awk '/^pair 1: / { a = $4; b = $7; q = $10; if (a > 0 && b > 0 && q ~ /^[0-9]+\.[0-9]+$/) { print a, b; ok = 1 } }
       END { exit !ok }' <<< "$1"
}
out=$(timeout 120 "$root/bench/compare_reference" "$build" 1 1 2>&1 < /dev/null) ||
  fail "compare_reference $build 1 1 failed: $out"
pair_times "$out" > /dev/null || fail "compare_reference read no times: $out"
display=$(( $$ % 100 + 150 ))
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
out=$(timeout 180 "$root/bench/compare_windowed" "$build" 1 1 "$display" 2>&1 < /dev/null) ||
  fail "compare_windowed $build 1 1 $display failed: $out"
pair_times "$out" > /dev/null || fail "compare_windowed read no times: $out"
echo "bench_scripts_test: passed"
