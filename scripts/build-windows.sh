#!/usr/bin/env bash
# Builds the Windows program, build-windows/vantrel-bench.exe, with the
# mingw-w64 cross compiler: installs what is missing (apt-get), builds the
# libraries from Debian's source packages once (scripts/build-windows-deps.sh),
# then the program.
# Usage: scripts/build-windows.sh [BUILD_DIR]   (default: build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh windows
dir=${1:-build-windows}
jobs=${VANTREL_JOBS:-4}
scripts/build-windows-deps.sh "$dir"
prefix=$(cd "$dir" && pwd)/deps/prefix
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DVANTREL_WIN_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTREL_TESTS=OFF -DVANTREL_BENCH=OFF > "$dir.configure.log" 2>&1 \
  || { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j "$jobs" >&2
echo "$dir/vantrel-bench.exe"
