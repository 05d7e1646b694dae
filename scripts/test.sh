#!/usr/bin/env bash
# Configures, builds and runs the whole test suite in build/ (or the folder given);
# further arguments go to cmake (for example -DCMAKE_CXX_COMPILER=clang++-14).
# JOBS limits the parallel compile and test jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
jobs=${JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
