#!/usr/bin/env bash
# Sets up the machine, builds the player and the demo game (Release, in
# build/), and runs the demo in a window.
# Without a display (no DISPLAY set) the player runs under xvfb-run for
# QV_TEST_FRAMES frames (default 120) and prints where it saved the pictures
# of its loading screen and of its first game frame (QV_TEST_SNAPSHOT,
# default demo-snapshots/).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
BUILD="${QV_BUILD_DIR:-$ROOT/build}"

bash scripts/install-deps.sh
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF
cmake --build "$BUILD" -j"$(nproc)" --target player demo

if [ -n "${DISPLAY:-}" ]; then
  exec "$BUILD/player" -w "$BUILD/demo/demo.qor"
fi
export QV_TEST_FRAMES="${QV_TEST_FRAMES:-120}" QV_TEST_SNAPSHOT="${QV_TEST_SNAPSHOT:-$ROOT/demo-snapshots}"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  "$BUILD/player" -w --no-dialogs "$BUILD/demo/demo.qor"
