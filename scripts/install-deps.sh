#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# clang-14 with libclang-rt-14-dev builds the sanitizer build, which links with
# lld; llvm-14 brings the symbolizer that turns its reports into file and
# line. Chromium runs the administration pages' tests headless.
# Quick and silent when everything is present already.
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libtomlplusplus-dev zlib1g-dev
  rapidjson-dev  # only a contender in the JSON benchmark, never linked
  libboost-dev libssl-dev ca-certificates
  clang-14 libclang-rt-14-dev llvm-14 lld
  chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
