#!/usr/bin/env bash
# Configures, builds and runs the whole test suite in build/ (or the folder given);
# further arguments go to cmake (for example -DCMAKE_CXX_COMPILER=clang++-14).
# JOBS limits the parallel compile and test jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
jobs=${JOBS:-$(nproc)}
# Line tables only (-g1), compressed (-gz): stack traces from the sanitizers
# and from crashes still name files and lines, and the ~150 test programs take
# a twentieth of the disk that full debug information would.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -gz -DNDEBUG" "$@" >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
