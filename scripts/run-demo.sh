#!/usr/bin/env bash
# Sets up the machine, builds the player, the container tool and the demo
# game (Release, in build/), and runs the demo in a window.
# Without a display (no DISPLAY set) the player runs under xvfb-run for
# QV_TEST_FRAMES frames (default 120) and prints where it saved the pictures
# of its loading screen and of its first game frame (QV_TEST_SNAPSHOT,
# default demo-snapshots/).
# Each phase's time is printed as it ends, and a last line says how the run
# ended; the exit status is the player's.
# QV_SKIP_BUILD=1 skips the set-up and the build and runs what the build
# folder (QV_BUILD_DIR, default build/) already holds: its player and demo.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
BUILD="${QV_BUILD_DIR:-$ROOT/build}"
# Compiles run two more than the cores, as in the test command.
JOBS="${QV_BUILD_JOBS:-$(($(nproc) + 2))}"

SECONDS=0
phase_start=0
# A line of the script's own; a terminal that is gone (the script was sent
# a hang-up) or a reader that stopped reading does not end the script
# before it has cleaned up.
say() {
  echo "$@" 2>/dev/null || true
}
phase() {
  say "run-demo.sh: $1 took $((SECONDS - phase_start)) s (total $SECONDS s)"
  phase_start=$SECONDS
}

if [ "${QV_SKIP_BUILD:-0}" = 1 ]; then
  for built in "$BUILD/player" "$BUILD/demo/demo.qor"; do
    if [ ! -e "$built" ]; then
      echo "run-demo.sh: QV_SKIP_BUILD=1, but $built has not been built" >&2
      exit 1
    fi
  done
else
  bash scripts/install-deps.sh
  phase "install-deps"

  # ccache hits across clones in different folders
  export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"

  # Built as the test command builds: clang (it compiles this code in about
  # two thirds of g++'s time), Ninja, unity batches (the sources of a target
  # compiled in batches, so that the shared headers are read and their
  # templates compiled once per batch, not once per file) and the compiler
  # cache.
  export CC="${CC:-clang}" CXX="${CXX:-clang++}"
  # A tree configured earlier with another generator (the Makefiles of
  # earlier versions of this script) or another compiler is made anew.
  if [ -f "$BUILD/CMakeCache.txt" ]; then
    compiler="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$BUILD/CMakeCache.txt")"
    if ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$BUILD/CMakeCache.txt" ||
       [ "$(basename "$compiler")" != "$(basename "$CXX")" ]; then
      rm -rf "$BUILD"
    fi
  fi
  cmake -G Ninja -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF \
    -DCMAKE_UNITY_BUILD=ON
  phase "configure"
  cmake --build "$BUILD" -j"$JOBS" --target player qortool demo
  phase "build"
fi

# Runs the player (the command "$@": the player, or xvfb-run around it) and
# hands a TERM, INT or HUP sent to this script on to the player as TERM, so
# that the player ends as it does when it gets the signal itself (exit 0)
# and the script still prints its last line; returns the command's exit code.
# With `own_session` the command runs in a session of its own (setsid): a
# Ctrl-C or a hang-up of the terminal, which reach the terminal's whole
# process group, then reach this script alone, which ends the player, and
# xvfb-run and its X server end after it in order (xvfb-run then stops its
# X server and removes its temporary folder). Whatever is left of that
# session once the command has ended is waited for (the X server stopping),
# and killed after 10 s.
player_job=""
signalled=0
own_session=0
stop_player() {
  signalled=1
  if [ "$(cat "/proc/$player_job/comm" 2>/dev/null)" = player ]; then
    kill -TERM "$player_job" 2>/dev/null || true
    return 0
  fi
  local stat pid comm ppid rest
  for stat in /proc/[0-9]*/stat; do
    read -r pid comm _ ppid rest <"$stat" 2>/dev/null || continue
    if [ "$ppid" = "$player_job" ] && [ "$comm" = "(player)" ]; then
      kill -TERM "$pid" 2>/dev/null || true
    fi
  done
  return 0
}
# The processes of the session `$1` that still run (not the ended ones
# that wait to be reaped).
session_processes() {
  local stat line fields
  for stat in /proc/[0-9]*/stat; do
    read -r line <"$stat" 2>/dev/null || continue
    read -r -a fields <<<"${line##*) }"
    if [ "${fields[3]:-}" = "$1" ] && [ "${fields[0]:-}" != Z ]; then
      stat=${stat#/proc/}
      echo "${stat%/stat}"
    fi
  done
}
end_session() {
  local left tries=100
  while left=$(session_processes "$1") && [ -n "$left" ] && [ $tries -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
  done
  if [ -n "$left" ]; then
    # shellcheck disable=SC2086
    kill -KILL $left 2>/dev/null || true
  fi
}
run_player() {
  if [ "$own_session" = 1 ]; then
    setsid -w "$@" &
  else
    "$@" &
  fi
  player_job=$!
  trap stop_player TERM INT HUP
  local code
  while :; do
    signalled=0
    code=0
    wait "$player_job" || code=$?
    # A wait cut short by a signal: the player is still ending.
    if [ "$signalled" = 1 ] && [ "$code" -gt 128 ]; then continue; fi
    break
  done
  if [ "$own_session" = 1 ]; then end_session "$player_job"; fi
  trap - TERM INT HUP
  return "$code"
}

# From here on a reader of the script's output that stops (`| head -n 1`)
# does not end the script by the broken pipe's signal before it has ended
# the player and cleaned up; its lines are then dropped. The signal is
# caught, not ignored: the programs the script starts (xvfb-run, its X
# server, the player) get it at its default, as an ignored one would not.
trap : PIPE
rc=0
if [ -n "${DISPLAY:-}" ]; then
  run_player "$BUILD/player" -w "$BUILD/demo/demo.qor" || rc=$?
  phase "player"
  if [ "$rc" -eq 0 ]; then
    say "run-demo.sh: done in $SECONDS s; the player quit normally"
  else
    say "run-demo.sh: the player ended with exit code $rc after $SECONDS s"
  fi
  exit "$rc"
fi
export QV_TEST_FRAMES="${QV_TEST_FRAMES:-120}" QV_TEST_SNAPSHOT="${QV_TEST_SNAPSHOT:-$ROOT/demo-snapshots}"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
own_session=1
# The X server runs without resets (-noreset): by default it resets when
# its last client leaves, and a connection that arrives during the reset
# is dropped (the player opens and closes connections as it starts).
run_player xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
  "$BUILD/player" -w --no-dialogs "$BUILD/demo/demo.qor" || rc=$?
phase "player"
if [ "$rc" -eq 0 ]; then
  say "run-demo.sh: done in $SECONDS s; pictures in $QV_TEST_SNAPSHOT"
else
  say "run-demo.sh: the player ended with exit code $rc after $SECONDS s"
fi
exit "$rc"
