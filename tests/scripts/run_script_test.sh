#!/usr/bin/env bash
# scripts/run.sh from another folder: the program starts in the caller's
# folder (a relative --screenshot lands there, not in the repository), and
# the program's status comes back through the script.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/vantrel-run-script-XXXXXX)
name="run-script-shot-$$.png"
trap 'rm -rf "$work"; rm -f "$root/$name"' EXIT
fail() { echo "run_script_test: $*" >&2; exit 1; }

cd "$work"
"$root/scripts/run.sh" --headless --passes 1 --screenshot "$name" > "$work/out" 2> "$work/err" \
  || fail "run.sh ended with status $? ($(tail -n 3 "$work/err"))"
[ -s "$work/$name" ] || fail "no screenshot in the caller's folder"
[ ! -e "$root/$name" ] || fail "the screenshot went to the repository"
grep -q '^Result: ' "$work/out" || fail "no result line on stdout"

status=0
"$root/scripts/run.sh" --passes 0 > /dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a bad argument gave status $status, not 2"
echo "run_script_test: passed"
