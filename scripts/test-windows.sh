#!/usr/bin/env bash
# The Windows suite: builds the Windows programs (scripts/build-windows.sh),
# makes a fresh Wine prefix for this run, and runs the tests labelled
# "windows" of the Linux build folder (default: build) under Wine, each on
# its own Xvfb. The prefix is removed afterwards.
# Usage: scripts/test-windows.sh [LINUX_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build=${1:-build}
jobs=${VANTREL_JOBS:-4}
scripts/build-windows.sh build-windows > /dev/null

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
[ -x "$wine" ] && [ -x "$wineserver" ] || { echo "test-windows: wine64 is not installed" >&2; exit 1; }

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
started=$(date +%s)
# Without a display: making the prefix shows nothing.
env -u DISPLAY -u TZ "$wine" wineboot -i > "$work/wineboot.log" 2>&1 \
  || { cat "$work/wineboot.log"; exit 1; }
"$wineserver" -w
echo "test-windows: Wine prefix made in $(( $(date +%s) - started )) s"

export VANTREL_WINE=$wine VANTREL_WINESERVER=$wineserver
VANTREL_WINDOWS_BUILD=$(cd build-windows && pwd)
export VANTREL_WINDOWS_BUILD
cmake --build "$linux_build" -j "$jobs" --target windows_tests
(cd "$linux_build" && ctest --output-on-failure -L windows ${VANTREL_WINDOWS_TESTS:+-R "$VANTREL_WINDOWS_TESTS"})
