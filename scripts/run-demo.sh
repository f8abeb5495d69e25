#!/usr/bin/env bash
# Sets up the machine, builds the player, the container tool and the demo
# game (Release, in build/), and runs the demo in a window.
# Without a display (no DISPLAY set) the player runs on an X server of the
# script's own (Xvfb) for QV_TEST_FRAMES frames (default 120) and prints
# where it saved the pictures of its loading screen and of its first game
# frame (QV_TEST_SNAPSHOT, default demo-snapshots/).
# Each phase's time is printed as it ends, and a last line says how the run
# ended; the exit status is the player's.
# A TERM, INT or HUP (a Ctrl-C, the terminal closed) ends the run at any
# moment and leaves nothing running: once the player has been started it
# quits as at a quit (exit status 0); before, the script stops what it is
# doing (its start, the set-up, the build, the X server's start), says so in
# a line of its own and exits with the signal's code (130 for INT, 129 for
# HUP, 143 for TERM).
# QV_SKIP_BUILD=1 skips the set-up and the build and runs what the build
# folder (QV_BUILD_DIR, default build/) already holds: its player and demo.
set -euo pipefail

# A TERM, INT or HUP is only noted here (with the exit code it gives a
# command it ends: 128 + its number), from the first line on; the script
# acts on it where it waits or moves on to its next phase, and in its EXIT
# trap. The first one counts.
caught=""
caught_code=""
trap 'caught=${caught:-INT} caught_code=${caught_code:-130}' INT
trap 'caught=${caught:-HUP} caught_code=${caught_code:-129}' HUP
trap 'caught=${caught:-TERM} caught_code=${caught_code:-143}' TERM
# A reader of the script's output that stops (`| head -n 1`) does not end
# the script by the broken pipe's signal before it has ended the player and
# cleaned up; its lines are then dropped. The signal is caught, not ignored:
# the programs the script starts get it at its default, as an ignored one
# would not.
trap : PIPE
SECONDS=0

# Until the EXIT trap below is set, the script runs no other program and no
# subshell. Up to the player's start, no program whose work or result it
# depends on runs in its process group (bar the set-up of a user other than
# root, see below), and no subshell that does any work (no command
# substitution): a Ctrl-C or a hang-up reaches the terminal's whole process
# group, and would end such a program, or a subshell, which has no traps,
# halfway through its work; the script would then go on with a wrong
# result, or be ended by `set -e` without a word.

# What the script is doing, for the line that says a signal stopped it.
doing="the script's start"
# A line of the script's own; a terminal that is gone (the script was sent
# a hang-up) or a reader that stopped reading does not end the script
# before it has cleaned up.
say() {
  echo "$@" 2>/dev/null || true
}
# Runs the command "$@" in the foreground, its standard error the
# script's. A signal to the script's process group that ends it is the
# script's to deal with: the shell's word on it ("Terminated") is dropped.
quietly() {
  { "$@" 2>&3 3>&- {pipe}>&-; } 3>&2 2>/dev/null
}
# Pauses `$1` seconds: a read with a time-out from the pipe below, which
# nobody writes to, with no program started for it and no wait (the
# builtin) for one. (Bash 5.2 now and then loses the exit code of a job
# that a signal it traps ends while it is in a wait, as a Ctrl-C or a
# hang-up to the process group can: a wait for that job then never ends
# while another child runs. So the script is in a wait only to collect a
# job that it has seen end.) A caught signal does not cut the pause short.
pipe=""
pause() {
  read -r -t "$1" -u "$pipe" 2>/dev/null || true
}

# Every program the script runs (a set-up or build step, the X server, the
# player, a folder made or removed; bar the set-up of a user other than
# root, see below) runs in the background in a session of its own
# (setsid): a Ctrl-C or a hang-up of the terminal, which reach the
# terminal's whole process group, reach this script alone, which decides
# what each program gets and in which order. A background job of a script
# is never a process group leader, so setsid does not fork: $! is the
# program itself, and its process id is its session's id.

# Sets `stat` to the fields of /proc/PID/stat of the process `$1` after its
# name (state, parent, process group, session, ... start time at 19);
# false when there is no such process. A process may end while it is looked
# at: a file it no longer has is skipped without a word.
read_stat() {
  local line
  { read -r line <"/proc/$1/stat"; } 2>/dev/null || return 1
  read -r -a stat <<<"${line##*) }"
}
# Starts "$@" in the background in a session of its own; `job` is its
# process id, `job_start` its start time (a process id may be taken again
# once its process has ended).
start_job() {
  setsid "$@" {pipe}>&- &
  job=$!
  job_start=""
  if read_stat "$job"; then job_start=${stat[19]}; fi
}
# Waits up to `$3` seconds for the job `$1` (started at `$2`) to end: 0
# once it has ended (its exit code in `code`), else 1, after which the
# caller looks at `caught`.
code=0
await() {
  if read_stat "$1" && [ "${stat[0]}" != Z ] && [ "${stat[19]}" = "$2" ]; then
    pause "$3"
    if read_stat "$1" && [ "${stat[0]}" != Z ] && [ "${stat[19]}" = "$2" ]; then return 1; fi
  fi
  code=0
  wait "$1" || code=$?
  # A signal that came while the ended job was being reaped cut that wait
  # short; then a second one gives its exit code. (Once a wait has given
  # it, a second one gives it again, or 127: nothing to wait for.)
  if [ "$code" -gt 128 ]; then
    local again=0
    wait "$1" 2>/dev/null || again=$?
    if [ "$again" != 127 ]; then code=$again; fi
  fi
  # Bash gives -1, no exit code, for a job that a signal it traps ended as
  # well (now and then, when one signal reaches both, as a Ctrl-C does):
  # with a signal caught, the job is taken to have ended by it.
  if [ "$code" = -1 ] && [ -n "$caught" ]; then code=$caught_code; fi
}
# Runs the short command "$@" (a folder made or removed) in a session of its
# own, out of the reach of a signal to the script's process group, and
# waits for its end whatever comes meanwhile: its exit code, in `code` too.
# Its outcome is then known: a group's signal ends it only while its
# process is being made, before the command runs (128 + the signal's
# number; an INT, which a program started in the background ignores, does
# not).
run_alone() {
  start_job "$@"
  until await "$job" "$job_start" 0.05; do :; done
  return "$code"
}
# Sets `left` to the processes of the session of the job `$1` (started at
# `$2`) that still run (not the ended ones that wait to be reaped), the job
# itself among them while it has no session of its own yet (setsid has not
# made it; it would escape a look at the session alone).
session_processes() {
  local entry pid
  left=""
  if read_stat "$1" && [ "${stat[0]}" != Z ] && [ "${stat[19]}" = "$2" ] && [ "${stat[3]}" != "$1" ]; then
    left=" $1"
  fi
  for entry in /proc/[0-9]*; do
    pid=${entry#/proc/}
    if read_stat "$pid" && [ "${stat[3]}" = "$1" ] && [ "${stat[0]}" != Z ]; then left+=" $pid"; fi
  done
}
# Ends the session of the job `$1` (started at `$2`): with `$3` (TERM),
# each of its processes gets that signal first; then what is left of it is
# waited for (an X server stopping, the player's model reader) and killed
# after 10 s.
end_session() {
  local tries=100
  session_processes "$1" "$2"
  if [ -n "${3:-}" ] && [ -n "$left" ]; then
    # shellcheck disable=SC2086
    kill -"$3" $left 2>/dev/null || true
  fi
  while [ -n "$left" ] && [ $tries -gt 0 ]; do
    pause 0.1
    tries=$((tries - 1))
    session_processes "$1" "$2"
  done
  if [ -n "$left" ]; then
    # shellcheck disable=SC2086
    kill -KILL $left 2>/dev/null || true
    tries=10
    while [ -n "$left" ] && [ $tries -gt 0 ]; do
      pause 0.1
      tries=$((tries - 1))
      session_processes "$1" "$2"
    done
  fi
}

# What the EXIT trap ends and removes: the step under way, the player's
# session, the X server's session (each a job's process id and start time)
# and the X server's folder. A signal caught before the player was started
# stops the run here: the script says so and exits with the signal's code.
step_session=""
step_start=""
player_session=""
player_start=""
player_started=0
xserver=""
xserver_start=""
xdir=""
# shellcheck disable=SC2317 # run by the EXIT trap
clean_up() {
  local status=$?
  if [ -n "$step_session" ]; then end_session "$step_session" "$step_start" TERM; fi
  if [ -n "$player_session" ]; then end_session "$player_session" "$player_start" TERM; fi
  if [ -n "$xserver" ]; then end_session "$xserver" "$xserver_start" TERM; fi
  if [ -n "$xdir" ]; then
    # Once more should a second signal have ended it before it ran.
    run_alone rm -rf "$xdir" || if [ "$code" -gt 128 ]; then run_alone rm -rf "$xdir" || true; fi
  fi
  # No child of the script outlives it (each has ended by now; this only
  # collects them).
  wait 2>/dev/null || true
  if [ -n "$caught" ] && [ "$player_started" = 0 ]; then
    say "run-demo.sh: stopped by SIG$caught during $doing after $SECONDS s"
    status=$caught_code
  fi
  exit "$status"
}
trap clean_up EXIT

# The pauses' pipe: both its ends are the script's (opened for reading and
# writing; the process substitution's process only makes it and ends at
# once), and no program it starts inherits it.
if ! { exec {pipe}<> <(:); } 2>/dev/null; then
  say "run-demo.sh: no pipe can be made for the script's pauses"
  exit 1
fi

# Moves on to the phase `$1` (what a stop line names): a signal caught
# before stops the run first, naming the phase it came in.
enter() {
  if [ -n "$caught" ]; then exit; fi
  doing=$1
}
# Ends the phase whose time is printed as `$1`, moving on to the one named
# `$2` first (see enter), so that a stop line never names a phase whose
# time has been printed.
phase_start=0
phase() {
  if [ -n "${2:-}" ]; then enter "$2"; fi
  say "run-demo.sh: $1 took $((SECONDS - phase_start)) s (total $SECONDS s)"
  phase_start=$SECONDS
}

# The X server's cookie below comes from bash's own random source.
if ((BASH_VERSINFO[0] * 100 + BASH_VERSINFO[1] < 501)); then
  say "run-demo.sh: bash 5.1 or later is needed (this is $BASH_VERSION)"
  exit 1
fi

case $0 in
  */*) cd "${0%/*}/.." ;;
  *) cd .. ;;
esac
ROOT="$PWD"
BUILD="${QV_BUILD_DIR:-$ROOT/build}"
# The phase after the build: the player's start on a display, else the X
# server's.
if [ -n "${DISPLAY:-}" ]; then
  after_build="the player's start"
else
  after_build="the X server's start"
fi

# Runs the set-up or build step "$@" in a session of its own and returns
# its exit code. A signal meanwhile stops the run: each process of the
# step's session gets TERM (ninja, the compilers; apt-get), see clean_up.
step() {
  if [ -n "$caught" ]; then exit; fi
  start_job "$@"
  step_session=$job
  step_start=$job_start
  until await "$job" "$job_start" 0.2; do
    if [ -n "$caught" ]; then exit; fi
  done
  local status=$code
  end_session "$step_session" "$step_start"
  step_session=""
  return "$status"
}

if [ "${QV_SKIP_BUILD:-0}" = 1 ]; then
  for built in "$BUILD/player" "$BUILD/demo/demo.qor"; do
    if [ ! -e "$built" ]; then
      echo "run-demo.sh: QV_SKIP_BUILD=1, but $built has not been built" >&2
      exit 1
    fi
  done
else
  enter "the set-up"
  if [ "$EUID" -eq 0 ]; then
    step bash scripts/install-deps.sh
  else
    # Not root: sudo may ask for a password, which takes the terminal, so
    # the set-up runs in the foreground; a Ctrl-C then reaches it as well,
    # and the script stops once it has ended.
    quietly bash scripts/install-deps.sh
  fi
  phase "install-deps" "the build"

  # ccache hits across clones in different folders
  export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"

  # Compiles run two more than the cores, as in the test command: the
  # cores the script may run on (its affinity, as nproc counts them), from
  # the list of /proc/self/status ("0-3,8,10-11").
  cores=0
  { while read -r name value; do
      if [ "$name" = Cpus_allowed_list: ]; then
        for range in ${value//,/ }; do
          case $range in
            *-*) cores=$((cores + ${range#*-} - ${range%-*} + 1)) ;;
            *) cores=$((cores + 1)) ;;
          esac
        done
      fi
    done </proc/self/status; } 2>/dev/null || true
  if [ "$cores" -lt 1 ]; then cores=1; fi
  JOBS="${QV_BUILD_JOBS:-$((cores + 2))}"

  # Built as the test command builds: clang (it compiles this code in about
  # two thirds of g++'s time), Ninja, unity batches (the sources of a target
  # compiled in batches, so that the shared headers are read and their
  # templates compiled once per batch, not once per file) and the compiler
  # cache.
  export CC="${CC:-clang}" CXX="${CXX:-clang++}"
  # A tree configured earlier with another generator (the Makefiles of
  # earlier versions of this script) or another compiler is made anew.
  if [ -f "$BUILD/CMakeCache.txt" ]; then
    compiler=""
    generator=""
    { while IFS= read -r line || [ -n "$line" ]; do
        case $line in
          CMAKE_CXX_COMPILER:*=*) compiler=${line#*=} ;;
          CMAKE_GENERATOR:INTERNAL=*) generator=${line#*=} ;;
        esac
      done <"$BUILD/CMakeCache.txt"; } 2>/dev/null || true
    if [ "$generator" != Ninja ] || [ "${compiler##*/}" != "${CXX##*/}" ]; then
      step rm -rf "$BUILD"
    fi
  fi
  step cmake -G Ninja -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF \
    -DCMAKE_UNITY_BUILD=ON
  phase "configure" "the build"
  step cmake --build "$BUILD" -j"$JOBS" --target player qortool demo
  phase "build" "$after_build"
fi

# Starts the X server of a run without a display: Xvfb picks a free display
# itself (-displayfd: it writes the number once it takes clients, so runs
# side by side never race for one), lets in only clients that show the
# cookie of its authorisation file, and keeps its own lines in its folder.
# A signal during its start stops the run.
start_x_server() {
  enter "the X server's start"
  # A folder of the run's own: a name already taken is passed over, and
  # the EXIT trap removes only the folder the script made (mkdir runs out of
  # the reach of a Ctrl-C, so whether it made it is known, and the name is
  # kept as soon as it has).
  local folder
  until folder="${TMPDIR:-/tmp}/run-demo.$$.$RANDOM$RANDOM"; run_alone mkdir -m 700 "$folder" 2>/dev/null; do
    if [ -n "$caught" ]; then exit; fi
    if [ ! -e "$folder" ]; then
      # Once more for mkdir's word on why not (a folder it makes now is
      # the run's).
      if run_alone mkdir -m 700 "$folder"; then break; fi
      if [ -n "$caught" ]; then exit; fi
      say "run-demo.sh: no folder can be made in ${TMPDIR:-/tmp} for the X server"
      exit 1
    fi
  done
  xdir=$folder
  # The authorisation file: one entry for any display (family 0xFFFF,
  # address and display number empty) holding a random MIT-MAGIC-COOKIE-1
  # (16 bytes of bash's random source, from the kernel's); each field has a
  # big-endian 16-bit length.
  local cookie="" word _
  for _ in 1 2 3 4; do
    word=$SRANDOM
    printf -v cookie '%s\\x%02x\\x%02x\\x%02x\\x%02x' "$cookie" $((word >> 24 & 255)) $((word >> 16 & 255)) \
      $((word >> 8 & 255)) $((word & 255))
  done
  printf '\377\377\000\000\000\000\000\022MIT-MAGIC-COOKIE-1\000\020%b' "$cookie" >"$xdir/auth"
  if [ -n "$caught" ]; then exit; fi
  # Without resets (-noreset): by default Xvfb resets when its last client
  # leaves and drops a connection that arrives meanwhile (the player opens
  # and closes connections as it starts).
  start_job Xvfb -displayfd 3 -auth "$xdir/auth" -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$xdir/display" </dev/null >"$xdir/log" 2>&1
  xserver=$job
  xserver_start=$job_start
  local number
  until { read -r number <"$xdir/display"; } 2>/dev/null; do
    if [ -n "$caught" ]; then exit; fi
    if await "$job" "$job_start" 0.1; then
      # Ended by a signal to the script's process group while it was
      # being made, before it had a session of its own?
      if [ -n "$caught" ]; then exit; fi
      xserver=""
      echo "run-demo.sh: the X server (Xvfb) did not start (exit code $code):" >&2
      local line
      # Its lines go to the script's standard error (3); a terminal that is
      # gone meanwhile only loses them.
      { while IFS= read -r line || [ -n "$line" ]; do
          printf '%s\n' "$line" >&3
        done <"$xdir/log"; } 3>&2 2>/dev/null || true
      exit 1
    fi
  done
  export DISPLAY=":$number" XAUTHORITY="$xdir/auth"
}

# Runs the player "$@" in a session of its own and returns its exit code.
# A TERM, INT or HUP sent to the script meanwhile is handed on to the player
# as TERM, which it takes as a quit (exit code 0), once the player catches
# TERM: a player still in the dynamic loader or in its first steps would be
# killed by it. Should the player not catch it within 60 s of the signal, it
# gets TERM all the same. Whatever is left of its session (its model
# reader) is waited for once it has ended.
player_catches_term() {
  local comm name mask
  { read -r comm <"/proc/$1/comm"; } 2>/dev/null || return 1
  # Not the player yet: setsid, before it has started the player.
  [ "$comm" = "$player_name" ] || return 1
  { while read -r name mask; do
      # The caught signals' mask; SIGTERM (15) is its bit 14.
      if [ "$name" = SigCgt: ]; then return $((((16#$mask >> 14) & 1) == 0)); fi
    done <"/proc/$1/status"; } 2>/dev/null
  return 1
}
run_player() {
  enter "the player's start"
  player_name=${1##*/}
  player_name=${player_name:0:15}
  player_started=1
  start_job "$@"
  player_session=$job
  player_start=$job_start
  # Looked at 5 times a second, 10 times while a signal waits to be handed
  # on.
  local handed=0 since="" tick=0.2
  until await "$job" "$job_start" "$tick"; do
    if [ -n "$caught" ] && [ $handed = 0 ]; then
      since=${since:-$SECONDS}
      tick=0.1
      if player_catches_term "$job" || [ $((SECONDS - since)) -ge 60 ]; then
        kill -TERM "$job" 2>/dev/null || true
        handed=1
        tick=0.2
      fi
    fi
  done
  local status=$code
  end_session "$player_session" "$player_start"
  player_session=""
  # A signal to the script's whole process group that came while the
  # player's process was being made, before it had a session of its own,
  # ended it there (it was not handed on): the player had not started.
  if [ -n "$caught" ] && [ $handed = 0 ] && [ "$status" = "$caught_code" ]; then
    player_started=0
    exit
  fi
  return "$status"
}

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
start_x_server
run_player "$BUILD/player" -w --no-dialogs "$BUILD/demo/demo.qor" || rc=$?
phase "player"
end_session "$xserver" "$xserver_start" TERM
xserver=""
if [ "$rc" -eq 0 ]; then
  say "run-demo.sh: done in $SECONDS s; pictures in $QV_TEST_SNAPSHOT"
else
  say "run-demo.sh: the player ended with exit code $rc after $SECONDS s"
fi
exit "$rc"
