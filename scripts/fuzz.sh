#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a given time.
# Usage: bash scripts/fuzz.sh [SECONDS_PER_TARGET=60] [TARGET...]
# New inputs go to build-fuzz/corpus/NAME; the committed seeds in
# tests/fuzz/corpus/NAME are read, never written.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER="${1:-60}"; shift || true
BUILD="${QV_FUZZ_BUILD_DIR:-$PWD/build-fuzz}"
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQV_BUILD_FUZZ=ON -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF -DQV_USE_PCH=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in tests/fuzz/fuzz_*.cpp; do n=$(basename "$f" .cpp); targets+=("${n#fuzz_}"); done
fi
for t in "${targets[@]}"; do
  mkdir -p "$BUILD/corpus/$t" "tests/fuzz/corpus/$t"
  echo "== fuzzing $t for ${SECONDS_PER}s"
  "$BUILD/tests/fuzz/fuzz_$t" -max_total_time="$SECONDS_PER" -print_final_stats=1 \
    "$BUILD/corpus/$t" "tests/fuzz/corpus/$t" 2>&1 | tail -12
done
