#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a given time.
# Usage: bash scripts/fuzz.sh [SECONDS_PER_TARGET=60] [TARGET...]
# New inputs go to build-fuzz/corpus/NAME, inputs that stop a run (a crash,
# a broken check, undefined behaviour, a leak, a timeout) to
# build-fuzz/artifacts/NAME/; the committed seeds in tests/fuzz/corpus/NAME
# are read, never written. Every target runs, whatever an earlier one found;
# a line per target (executions, inputs a second, result) ends the output,
# and the exit status is 1 when any target stopped.
# QV_FUZZ_CPU=N pins each run to core N (taskset).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
SECONDS_PER="${1:-60}"; shift || true
BUILD="${QV_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
case "$BUILD" in /*) ;; *) BUILD="$PWD/$BUILD" ;; esac
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQV_BUILD_FUZZ=ON -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF -DQV_USE_PCH=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$ROOT"/tests/fuzz/fuzz_*.cpp; do n=$(basename "$f" .cpp); targets+=("${n#fuzz_}"); done
fi
pin=()
if [ -n "${QV_FUZZ_CPU:-}" ]; then pin=(taskset -c "$QV_FUZZ_CPU"); fi
# The game logic target plays the demo game of this build tree.
export QV_FUZZ_DEMO="${QV_FUZZ_DEMO:-$BUILD/demo/demo.qor}"

summary=()
failed=0
for t in "${targets[@]}"; do
  corpus="$BUILD/corpus/$t"
  artifacts="$BUILD/artifacts/$t"
  seeds="$ROOT/tests/fuzz/corpus/$t"
  log="$BUILD/logs/$t.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  echo "== fuzzing $t for ${SECONDS_PER}s"
  dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  rc=0
  # A target whose third-party library leaks on refused input names those
  # leaks in tests/fuzz/NAME-lsan.supp (a replay in the test suite whose
  # seeds reach such a leak runs with them too). Added to the LeakSanitizer
  # options given (a suppressions file named there is replaced); the path
  # in double quotes, which no checkout's path holds, as it may hold spaces
  # and colons.
  supp="$ROOT/tests/fuzz/$t-lsan.supp"
  lsan=()
  [ -f "$supp" ] && lsan=(env "LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=\"$supp\"")
  "${lsan[@]}" "${pin[@]}" "$BUILD/tests/fuzz/fuzz_$t" -max_total_time="$SECONDS_PER" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "${dirs[@]}" >"$log" 2>&1 || rc=$?
  tail -12 "$log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  pace=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ "$rc" -eq 0 ]; then
    result="clean"
  else
    failed=1
    # A run that ends without writing an input (killed from outside, or
    # stopped in its set-up) has no such line: sed then finds nothing and
    # succeeds, where grep's failure ended the script (pipefail) before the
    # summary.
    found=$(sed -n 's/.*Test unit written to \([^ ]*\).*/\1/p' "$log" | tail -1)
    kind=$(grep -m1 -o -E "SUMMARY: [A-Za-z]+: [a-z-]+|ERROR: libFuzzer: [a-z-]+|runtime error" "$log" || true)
    result="STOPPED (exit $rc${kind:+, $kind}${found:+, input $found})"
  fi
  summary+=("$(printf '%-18s %12s %10s  %s' "$t" "${runs:-?}" "${pace:-?}" "$result")")
done

echo
printf '%-18s %12s %10s  %s\n' "target" "executions" "inputs/s" "result"
for line in "${summary[@]}"; do echo "$line"; done
exit "$failed"
