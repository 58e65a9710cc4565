#!/usr/bin/env bash
# Installs what is missing, builds, and runs the benchmark. Arguments are
# passed on to vantrel-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_TESTS=OFF -DVANTREL_BENCH=OFF > /dev/null
cmake --build build -j "$(nproc)" --target vantrel-bench
exec build/vantrel-bench "$@"
