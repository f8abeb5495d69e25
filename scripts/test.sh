#!/usr/bin/env bash
# Sets up the machine, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite headless.
# Usage: bash scripts/test.sh [extra ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
BUILD="${QV_BUILD_DIR:-$ROOT/build-test}"
JOBS="$(nproc)"

bash scripts/install-deps.sh

# ccache hits across clones in different folders
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON
cmake --build "$BUILD" -j"$JOBS"

# No display and no sound card: one X server for the whole run, the null
# OpenAL backend and SDL's dummy audio driver.
export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Runs ctest under its own X server. LeakSanitizer checks for leaks at exit
# by stopping every thread from a helper thread; when a driver thread is just
# ending, that helper can crash ("LeakSanitizer has encountered a fatal
# error") after the test itself passed. Such runs say nothing about our code:
# when every failure of a run is of that kind, the failed tests run once more
# and their second result counts. Any other failure fails at once.
run_ctest() {
  if xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
       ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS" --timeout 600 "$@"; then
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
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    ctest --test-dir "$BUILD" --output-on-failure --timeout 600 --rerun-failed
}

run_ctest "$@"
# The renderer tests once more on a driver that offers only OpenGL 2.1 and
# GLSL 1.20, the least the player asks for.
MESA_GL_VERSION_OVERRIDE=2.1 MESA_GLSL_VERSION_OVERRIDE=120 run_ctest -R '^(GlRenderer|GlModel)'
# The streaming sound manager's threads and the cut-scene player's threads
# under ThreadSanitizer: a tree of its own holding only the sound and video
# library, what it stands on, and their tests.
cmake -S . -B "$ROOT/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TSAN=ON
cmake --build "$ROOT/build-tsan" -j"$JOBS" --target sound_tsan_tests movie_tsan_tests
TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1}" "$ROOT/build-tsan/tests/sound_tsan_tests"
# The movie tests that hold pictures and sound to wall-clock times are left
# out: under the sanitizer's slowdown they measure the machine, not races.
TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1}" "$ROOT/build-tsan/tests/movie_tsan_tests" \
  --gtest_filter="-MoviePlayback.PicturesFollowTheSound:MoviePlayback.WithoutSoundPicturesKeepTheirTimeStamps:MoviePlayback.PauseRedrawsThePictureAndPlaysSilence:MoviePlayback.SoundFormats:MoviePlayback.SubtitlesAreDrawnWithTheirPictures:MoviePlayback.VolumesAndMuteSetTheGain"
