#!/usr/bin/env bash
# Runs one fuzz target with libFuzzer for the given number of seconds.
#   scripts/fuzz.sh TARGET SECONDS
# New interesting inputs go to build-fuzz/corpus/TARGET; crashes to build-fuzz/artifacts/.
# Copy an input that found a fault into fuzz/corpus/TARGET/ once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz.sh TARGET SECONDS}
seconds=${2:?usage: scripts/fuzz.sh TARGET SECONDS}
build=build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANE_FUZZ=ON -DCORVANE_SANITIZE=ON -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF >/dev/null
cmake --build "$build" --target "fuzz_$target"
mkdir -p "$build/corpus/$target" "$build/artifacts"
"$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 \
  "$build/corpus/$target" "fuzz/corpus/$target"
