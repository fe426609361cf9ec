#!/usr/bin/env bash
# Configures and builds SonoDesk in build/ (incremental after the first time).
#   build.sh                 everything: the programs, the tests and the benchmarks
#   build.sh TARGET...       only those targets and what they need
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build --parallel "$(nproc)" "${targets[@]}"
