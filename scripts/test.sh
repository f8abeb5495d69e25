#!/usr/bin/env bash
# Sets up the machine, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite headless.
# Usage: bash scripts/test.sh [extra ctest arguments]
set -euo pipefail
started_in=$PWD
# `cd` takes the paths below as they are (a CDPATH would send the one into
# the checkout elsewhere, a scripts/ folder it names).
unset CDPATH
cd -P "$(dirname "$0")/.."
ROOT="$PWD"

# The build folder's rules, which the run command shares: the lines and
# steps they need. The short commands and the steps run as they are (the
# run command runs each in a session of its own).
script_name=test.sh
waits_until="it has ended"
say() { echo "$@"; }
fail() {
  echo "$@" >&2
  exit 1
}
failed() {
  echo "test.sh: $1 failed with exit code $2" >&2
  exit "$2"
}
code=0
run_alone() {
  code=0
  "$@" || code=$?
  return "$code"
}
step() { "$@"; }
# shellcheck source=scripts/build-folder.sh
source scripts/build-folder.sh

# The build folders, when relative, lie in the checkout; a relative TMPDIR
# is taken against the folder the script was started in and made absolute
# for the tests, which run in folders of their own.
BUILD="${QV_BUILD_DIR:-$ROOT/build-test}"
absolute_path BUILD "$ROOT"
TSAN_BUILD="$ROOT/build-tsan"
if [ -n "${TMPDIR:-}" ]; then
  absolute_path TMPDIR "$started_in"
  export TMPDIR
fi
JOBS="$(nproc)"
# Compiles run two more than the cores, as Ninja's own default does: a
# compile waits on the disk now and then, and on cores shared with other
# work more compiles get more of the cores' time.
BUILD_JOBS="${QV_BUILD_JOBS:-$((JOBS + 2))}"

# Each phase's time, printed as it ends.
SECONDS=0
phase_start=0
phase() {
  echo "test.sh: $1 took $((SECONDS - phase_start)) s (total $SECONDS s)"
  phase_start=$SECONDS
}

# The sanitizer trees are built with clang: it compiles this code with
# AddressSanitizer about four times faster than g++ (the run command builds
# the player's Release tree with clang too). Ninja, and no benchmark program:
# the bench has a Release build of its own.
export CC="${CC:-clang}" CXX="${CXX:-clang++}"
# A checkout or a build folder that the build cannot take, or that is not a
# folder of its own, is refused before any work (scripts/build-folder.sh).
check_cmake_path "$ROOT"
check_build_folder "$BUILD"
build_path=$tree_path
check_build_folder "$TSAN_BUILD"
# (QV_BUILD_DIR may name build-tsan itself.)
trees=("$BUILD")
if [ "$tree_path" != "$build_path" ]; then trees+=("$TSAN_BUILD"); fi

bash scripts/install-deps.sh
phase "install-deps"

export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"

# One test command at a time builds and tests in the two trees: a second
# one waits for the first (the lock is on each tree's folder and goes with
# this process and anything of it that outlives it).
# Only this script holds the locks: the programs it starts (a test that
# leaves a process behind) get none of them.
locks=()
for tree in "${trees[@]}"; do
  lock_build_folder "$tree"
  locks+=("$build_lock")
done
# Runs the program "$@" without the descriptors of the locks.
unlocked() (
  for lock in "${locks[@]}"; do
    exec {lock}<&-
  done
  exec "$@"
)
# What the trees hold is looked at again under the locks; a tree of another
# generator or compiler that these scripts made is made anew (emptied: its
# folder holds the lock).
for tree in "${trees[@]}"; do
  prepare_build_folder "$tree"
done
# Configures the tree `$1` with the arguments that follow; a configure that
# did not end well is redone afresh (see begin_configure).
configure() {
  local tree=$1
  shift
  begin_configure "$tree" test.configured
  cmake -G Ninja -S . -B "$tree" "${fresh[@]}" "$@"
  end_configure "$tree" test.configured
}
# Line tables are all the sanitizers' reports need of debug information.
DEBUG_FLAGS="-O2 -gline-tables-only -DNDEBUG"
# Unity builds: the sources of a target are compiled in batches, so the
# shared headers are read and their templates compiled once per batch, not
# once per file (qv_unity_alone names the few files that must stay alone).
# QV_UNITY=OFF builds file by file, which suits editing one file at a time.
UNITY="${QV_UNITY:-ON}"
configure "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_BUILD_BENCH=OFF \
  -DCMAKE_UNITY_BUILD="$UNITY" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$DEBUG_FLAGS" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$DEBUG_FLAGS"
phase "configure"
cmake --build "$BUILD" -j"$BUILD_JOBS"
phase "build"

# No display and no sound card: one X server for the whole run, the null
# OpenAL backend and SDL's dummy audio driver.
# The server runs without resets (-noreset): by default it resets whenever
# its last client leaves, and a reset drops every connection that has not
# finished its greeting yet. With tests starting and ending players and GL
# windows side by side, a player that connected just after another test's
# last client left was refused ("x11 not available") now and then.
XVFB_ARGS="-screen 0 1280x1024x24 -nolisten tcp -noreset"
export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Each ctest test (a shard, or one long run of the player) may take up to
# 40 minutes: the bound only ends a hung test. The longest take 3-5 minutes
# on 8 busy cores and several times that on 2 cores shared with other work.
# A step of a test that hangs fails sooner, at the tests' own bound on a
# single wait (10 minutes, tests/support/hangBound.h), naming the step; a
# whole test runs many such steps, so its bound is well above that one.
TEST_TIMEOUT=2400
# ctest runs two tests per core: many of them spend their time waiting on
# what plays in real time (cut-scenes, sounds, the player's own frames), and
# none holds what it checks to the machine's pace, so a busier machine only
# makes the run take longer.
TEST_JOBS=$((JOBS * 2))
# Runs ctest under its own X server. LeakSanitizer checks for leaks at exit
# by stopping every thread from a helper thread; when a driver thread is just
# ending, that helper can crash ("LeakSanitizer has encountered a fatal
# error") after the test itself passed. Such runs say nothing about our code:
# when every failure of a run is of that kind, the failed tests run once more
# and their second result counts. Any other failure fails at once.
run_ctest() {
  if unlocked xvfb-run -a -s "$XVFB_ARGS" \
       ctest --test-dir "$BUILD" --output-on-failure -j"$TEST_JOBS" --timeout "$TEST_TIMEOUT" "$@"; then
    return 0
  fi
  local failed="$BUILD/Testing/Temporary/LastTestsFailed.log"
  local log="$BUILD/Testing/Temporary/LastTest.log"
  [ -s "$failed" ] && [ -s "$log" ] || return 1
  local crashed
  crashed="$(awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3 }
                  /LeakSanitizer has encountered a fatal error/ && name != "" { print name; name = "" }' "$log" | sort -u)"
  local name
  while IFS=: read -r _ name; do
    grep -qxF "$name" <<<"$crashed" || return 1
  done <"$failed"
  echo "Only the leak checker's own crash failed these tests; running them once more:"
  cut -d: -f2 "$failed"
  unlocked xvfb-run -a -s "$XVFB_ARGS" \
    ctest --test-dir "$BUILD" --output-on-failure --timeout "$TEST_TIMEOUT" --rerun-failed
}

run_ctest "$@"
phase "ctest"
# The renderer tests once more on a driver that offers only OpenGL 2.1 and
# GLSL 1.20, the least the player asks for.
GTEST_FILTER='GlRenderer*:GlModel*' MESA_GL_VERSION_OVERRIDE=2.1 MESA_GLSL_VERSION_OVERRIDE=120 \
  run_ctest -R '^(graphicslib_gl_tests|qscommon_gl_tests|modellib_tests)/'
phase "OpenGL 2.1 rerun"
# The streaming sound manager's threads and the cut-scene player's threads
# under ThreadSanitizer: a tree of its own in which only the sound and video
# library, what it stands on, and their two test programs are built.
configure "$TSAN_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TSAN=ON -DQV_BUILD_BENCH=OFF \
  -DCMAKE_UNITY_BUILD="$UNITY" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$DEBUG_FLAGS" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$DEBUG_FLAGS"
cmake --build "$TSAN_BUILD" -j"$BUILD_JOBS" --target sound_tsan_tests movie_tsan_tests
phase "ThreadSanitizer build"
# Both programs carry the suppressions of tests/mmedialib/tsan.supp: what
# the uninstrumented audio and codec libraries do among their own threads.
# ctest runs them in shards, side by side.
TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1}" \
  unlocked ctest --test-dir "$TSAN_BUILD" -R '^(sound|movie)_tsan_tests/' --no-tests=error --output-on-failure \
  -j"$TEST_JOBS" --timeout "$TEST_TIMEOUT"
phase "ThreadSanitizer run"
