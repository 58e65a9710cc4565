#!/usr/bin/env bash
# scripts/run.sh from another folder: the program starts in the caller's
# folder (a relative --screenshot lands there, not in the repository), no
# display or a display without usable OpenGL falls back to --headless, and the
# program's status comes back through the script.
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

# No display named: whether DISPLAY is unset or empty is said as it is.
for setting in "env -u DISPLAY" "env DISPLAY="; do
  $setting "$root/scripts/run.sh" --passes 1 > "$work/out" 2> "$work/err" \
    || fail "run.sh ($setting) ended with status $? ($(tail -n 3 "$work/err"))"
  grep -q '^Result: ' "$work/out" || fail "no result line from run.sh ($setting)"
done
grep -q '^run.sh: no X display (DISPLAY is empty); running with --headless$' "$work/err" ||
  fail "an empty DISPLAY was not named: $(grep run.sh "$work/err")"

# A display without OpenGL, or whose OpenGL offers no double-buffered RGBA
# mode (a 15-bit screen without the 32-bit visual that Composite adds), or
# that gives the program no OpenGL context (indirect rendering, which Xvfb
# refuses), or under a memory limit that leaves the OpenGL driver too little
# room, cannot show the window: the run is made headless. Each case is the
# server's options, then a setting of the program's environment or limits.
number=$((300 + $$ % 100))
for case in "1024x768x24 -extension GLX|" "1024x768x15 -extension Composite|" \
  "1024x768x24|LIBGL_ALWAYS_INDIRECT=1" "1024x768x24|ulimit -v 204800"; do
  server_options=${case%|*}
  setting=${case#*|}
  while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
  # shellcheck disable=SC2086 # the options are words
  Xvfb ":$number" -screen 0 $server_options -nolisten tcp > /dev/null 2>&1 &
  server=$!
  trap 'kill "$server" 2> /dev/null || true; rm -rf "$work"; rm -f "$root/$name"' EXIT
  for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X$number" ] && break; sleep 0.1; done
  if [[ $setting == ulimit* ]]; then
    limited=(bash -c "$setting && exec \"\$@\"" limited)
  else
    # shellcheck disable=SC2206 # the setting is one word or none
    limited=(env $setting)
  fi
  "${limited[@]}" env DISPLAY=":$number" timeout 120 "$root/scripts/run.sh" --passes 1 \
    > "$work/out" 2> "$work/err" ||
    fail "run.sh on Xvfb $server_options $setting ended with status $? ($(tail -n 3 "$work/err"))"
  grep -q '^Result: ' "$work/out" ||
    fail "no result line from the run on Xvfb $server_options $setting"
  grep -q 'running with --headless' "$work/err" ||
    fail "the fallback to --headless on Xvfb $server_options $setting was not said"
  kill "$server" 2> /dev/null
  wait "$server" 2> /dev/null || true
done

# In a window the script passes the program's stdout on itself: output it
# cannot write there (a full disk, a closed stdout) ends the run with status
# 1 and the reason on stderr, as the program's own failed writes to stdout
# do, after the run. The window takes two keys after the result; keys sent
# before it count as well.
while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp > /dev/null 2>&1 &
server=$!
trap 'kill "$server" 2> /dev/null || true; rm -rf "$work"; rm -f "$root/$name"' EXIT
for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X$number" ] && break; sleep 0.1; done
for stdout in /dev/full closed; do
  if [ "$stdout" = closed ]; then
    DISPLAY=":$number" "$root/scripts/run.sh" --json --passes 1 >&- 2> "$work/err" &
    reason="Bad file descriptor"
  else
    DISPLAY=":$number" "$root/scripts/run.sh" --json --passes 1 > "$stdout" 2> "$work/err" &
    reason="No space left on device"
  fi
  run=$!
  window_seen=no
  for _ in $(seq 240); do
    kill -0 "$run" 2> /dev/null || break
    window=$(DISPLAY=":$number" xdotool search --name '^Vantrel bench test$' 2> /dev/null |
      head -n 1) || true
    if [ -n "$window" ]; then
      window_seen=yes
      DISPLAY=":$number" xdotool key --window "$window" space 2> /dev/null || true
    fi
    sleep 0.5
  done
  kill -0 "$run" 2> /dev/null && fail "a windowed run with stdout $stdout did not end"
  [ "$window_seen" = yes ] || fail "stdout $stdout: the program did not run ($(tail -n 1 "$work/err"))"
  status=0
  wait "$run" || status=$?
  [ "$status" -eq 1 ] || fail "a windowed run with stdout $stdout gave status $status, not 1"
  grep -q "$reason" "$work/err" ||
    fail "stdout $stdout: the reason was not given: $(grep -v '^\[' "$work/err" | tail -n 3)"
  grep -q '^Result: \|"result"' "$work/err" && fail "stdout $stdout: the output went to stderr"
done
kill "$server" 2> /dev/null
wait "$server" 2> /dev/null || true

status=0
"$root/scripts/run.sh" --passes 0 > /dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a bad argument gave status $status, not 2"
echo "run_script_test: passed"
