#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   1. the normal build: unit tests, then the GUI tests (each starts its own Xvfb),
#      then scripts/run.sh itself and the failure paths of the bench/ scripts;
#      then the Windows build, cross-compiled, and its suite under Wine
#      (scripts/test-windows.sh);
#   2. an AddressSanitizer + UndefinedBehaviorSanitizer build: unit tests;
#   3. a ThreadSanitizer build: the thread tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

jobs=${VANTREL_JOBS:-$(nproc)}  # VANTREL_JOBS caps parallel build and test jobs on a shared machine
build() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > "$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; exit 1; }
  cmake --build "$dir" -j "$jobs"
}

mkdir -p build
build build -DVANTREL_TESTS=ON -DVANTREL_BENCH=ON
(cd build && ctest --output-on-failure -j "$jobs" -L unit)
(cd build && ctest --output-on-failure -L gui)
tests/scripts/run_script_test.sh
tests/scripts/bench_scripts_test.sh

# The Windows build: cross-compiled, then its suite under Wine.
if [ "${VANTREL_SKIP_WINDOWS:-0}" != 1 ]; then
  VANTREL_JOBS=$jobs scripts/test-windows.sh build
fi

if [ "${VANTREL_SKIP_SANITIZERS:-0}" != 1 ]; then
  build build-asan -DVANTREL_SANITIZE=address,undefined -DVANTREL_BENCH=OFF
  (cd build-asan && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j "$jobs" -L unit)
  build build-tsan -DVANTREL_SANITIZE=thread -DVANTREL_BENCH=OFF
  (cd build-tsan && ctest --output-on-failure -j "$jobs" -L threads)
fi
echo "All test stages passed."
