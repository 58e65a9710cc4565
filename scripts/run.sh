#!/usr/bin/env bash
# Installs what is missing, builds, and runs the benchmark. Arguments are
# passed on to vantrel-bench. Without a usable X display (DISPLAY unset, its
# server not there, the program unable to open it, or no OpenGL there) the
# benchmark runs with --headless, and says so on stderr; so it does when that
# OpenGL offers no double-buffered RGBA mode, or it gives the program no
# OpenGL context (indirect rendering refused), or a memory limit leaves too
# little room for the OpenGL driver.
#
# Everything but the program's own output goes to stderr, so that
# `scripts/run.sh --json > result.json` keeps only the JSON on stdout.
#
# The program starts in the caller's folder: a relative --screenshot path is
# the caller's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" build >&2
# A fresh build folder is set up for the program alone; an existing one (for
# instance scripts/test.sh's) keeps its options.
if [ -f "$root/build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$root/build" > /dev/null
else
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_TESTS=OFF \
    -DVANTREL_BENCH=OFF > /dev/null
fi
cmake --build "$root/build" -j "$(nproc)" --target vantrel-bench >&2
program="$root/build/vantrel-bench"

# Options that need no window are passed on untouched.
for argument in "$@"; do
  case "$argument" in
    --headless | --help | --version) exec "$program" "$@" ;;
  esac
done

# True when $DISPLAY names a server that is listening: the local socket of
# ":N" / "unix:N", or TCP port 6000+N of "host:N".
display_present() {
  local display="${DISPLAY:-}"
  [ -n "$display" ] || return 1
  local host="${display%:*}" rest="${display##*:}"
  local number="${rest%%.*}"
  [[ "$number" =~ ^[0-9]+$ ]] || return 1
  if [ -z "$host" ] || [ "$host" = unix ]; then
    [ -S "/tmp/.X11-unix/X$number" ]
  else
    timeout 3 bash -c 'exec 3<>"/dev/tcp/$0/$1"' "$host" "$((6000 + number))" 2> /dev/null
  fi
}

if ! display_present; then
  if [ -z "${DISPLAY+set}" ]; then
    reason="no X display (DISPLAY is not set)"
  elif [ -z "$DISPLAY" ]; then
    reason="no X display (DISPLAY is empty)"
  else
    reason="no X server answers at DISPLAY=$DISPLAY"
  fi
  echo "run.sh: $reason; running with --headless" >&2
  exec "$program" --headless "$@"
fi

# A closed stdout could not be passed to tee, and the run would not even
# start; it is held by /dev/null opened for reading, so that the writes
# there fail and are reported after the run, as the program does for itself.
if ! (exec 3>&1) 2> /dev/null; then exec 1< /dev/null; fi

# The server is there but may still refuse us (e.g. no authorisation) or
# have no OpenGL, no double-buffered RGBA mode or no context for us there:
# the program then ends with status 1 and its message.
# When it has written nothing on stdout yet, the run is repeated headless.
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
# Runs the program with its stdout and stderr passed through and kept in
# $out and $err; returns the program's status. The program's writes to
# stdout reach only tee here, so output tee could not write (to stdout: a
# full disk, a reader gone; or to its copy in $out) gives status 1, as the
# program's own failed writes to stdout do; tee says why (on a pipe too,
# which it then keeps reading, so the program does not fail in its place).
attempt() {
  { { "$program" "$@" 2>&4 | tee --output-error=warn "$out"
      statuses=("${PIPESTATUS[@]}")
      [ "${statuses[0]}" -ne 0 ] || [ "${statuses[1]}" -eq 0 ] || exit 1
      exit "${statuses[0]}"; } 4>&1 1>&3 | tee "$err" >&2
    return "${PIPESTATUS[0]}"; } 3>&1
}
status=0
attempt "$@" || status=$?
if [ "$status" -eq 1 ] && [ ! -s "$out" ] &&
  grep -qE "cannot open the X display|no OpenGL \(GLX\) on the X display|offers no double-buffered RGBA mode|gives no OpenGL context|not enough memory for the OpenGL display" \
    "$err"; then
  echo "run.sh: the X display $DISPLAY cannot be used; running with --headless" >&2
  rm -f "$out" "$err"
  trap - EXIT
  exec "$program" --headless "$@"
fi
exit "$status"
