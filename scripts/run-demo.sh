#!/usr/bin/env bash
# Sets up the machine, builds the player, the container tool and the demo
# game (Release, in build/), and runs the demo in a window.
# Without a display (no DISPLAY set) the player runs on an X server of the
# script's own (Xvfb) for QV_TEST_FRAMES frames (default 120) and saves the
# pictures of its loading screen, its intro and its first game frame in
# QV_TEST_SNAPSHOT (default demo-snapshots/); the intro movie keeps the
# wall clock, so on a busy machine it may drop the picture of one of its
# seconds (intro-1.png).
# Each phase's time is printed as it ends, and a last line says how the run
# ended; the exit status is the player's, or the failed step's.
# A TERM, INT or HUP (a Ctrl-C, the terminal closed) ends the run and leaves
# nothing running: once the player has been started it quits as at a quit
# (exit status 0); before, the script stops what it is doing (its start, the
# set-up, the build, the X server's start), says so in a line of its own and
# exits with the signal's code (130 for INT, 129 for HUP, 143 for TERM). A
# Ctrl-Z (TSTP; TTIN, TTOU) pauses the whole run, every program of it with
# the script, until it is continued (fg, bg).
# One run at a time builds in a build folder: a second one waits for it.
# The build folder is one of its own: the script refuses the checkout, a
# folder that holds it or a .git, and deletes nothing but a tree it made
# (scripts/build-folder.sh).
# QV_SKIP_BUILD=1 skips the set-up and the build and runs what the build
# folder (QV_BUILD_DIR, default build/) already holds: its player and demo.
set -euo pipefail

# The pauses' pipe (see pause), made before the traps below: bash 5.2 reads
# the text of a process substitution when it runs it, and a trap that ran
# meanwhile would be read as part of it (a syntax error that ends the
# shell). Both its ends are the script's (opened for reading and writing;
# the process substitution's process only makes it and ends at once), and
# no program it starts inherits it. A signal before the traps ends bash as
# any program that has not started anything yet.
if ! { exec {pipe}<> <(:); } 2>/dev/null; then
  echo "run-demo.sh: no pipe can be made for the script's pauses" >&2 || true
  exit 1
fi

# A TERM, INT or HUP is only noted here (with the exit code it gives a
# command it ends: 128 + its number); the script acts on it where it waits
# or moves on to its next phase, and in its EXIT trap. The first one counts.
caught=""
caught_code=""
# A pause of the run asked for (TSTP, TTIN, TTOU; see pause_run).
pause_wanted=""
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
# `cd` takes the paths below as they are.
unset CDPATH

# Up to the player's start, no program whose work or result the script
# depends on runs in its process group (bar the set-up of a user other than
# root, and the readlink of a run through a link, see below), and no
# subshell that does any work: a Ctrl-C or a hang-up reaches the terminal's
# whole process group, and would end such a program, or a subshell, which
# has no traps, halfway through its work.

# What the script is doing, for the line that says a signal stopped it.
doing="the script's start"
# A line of the script's own; a terminal that is gone (the script was sent
# a hang-up) or a reader that stopped reading does not end the script
# before it has cleaned up. A write that a pause of the run cut short (see
# pause_run) is made again once the run goes on.
say() {
  local tries=0
  until echo "$@" 2>/dev/null; do
    tries=$((tries + 1))
    if [ -n "$pause_wanted" ]; then pause_run; elif [ $tries -ge 3 ]; then return 0; fi
  done
}
say_error() {
  local tries=0
  until echo "$@" >&2 2>/dev/null; do
    tries=$((tries + 1))
    if [ -n "$pause_wanted" ]; then pause_run; elif [ $tries -ge 3 ]; then return 0; fi
  done
}
# Runs the command "$@" in the foreground, its standard error the
# script's. A signal to the script's process group that ends it is the
# script's to deal with: the shell's word on it ("Terminated") is dropped.
quietly() {
  { "$@" 2>&3 3>&- {pipe}>&-; } 3>&2 2>/dev/null
}
# Pauses `$1` seconds: a read with a time-out from the pipe above, which
# nobody writes to, with no program started for it and no wait (the
# builtin) for one. (Bash 5.2 now and then loses the exit code of a job
# that a signal it traps ends while it is in a wait, as a Ctrl-C or a
# hang-up to the process group can: a wait for that job then never ends
# while another child runs. So the script is in a wait only to collect a
# job that it has seen end.) A caught signal does not cut the pause short.
# A pause of the run that was asked for meanwhile (see pause_run) is made
# here, once the read has ended: a trap that reads (as pause_run does) while
# a read with a time-out is under way leaves that read without its time-out.
pause() {
  read -r -t "$1" -u "$pipe" 2>/dev/null || true
  if [ -n "$pause_wanted" ]; then pause_run; fi
}

# Every program the script runs (a set-up or build step, the X server, the
# player, a folder made or removed; bar the set-up of a user other than
# root, see below) runs in the background in a session of its own
# (setsid): a Ctrl-C or a hang-up of the terminal, which reach the
# terminal's whole process group, reach this script alone, which decides
# what each program gets and in which order. (A build's compilers are out of
# the terminal's reach anyway: ninja runs each in a process group of its
# own.) A background job of a script is never a process group leader, so
# setsid does not fork: $! is the program itself, and its process id is its
# session's id.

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
# Runs the short command "$@" (a folder made or removed, a lock tried) in a
# session of its own, out of the reach of a signal to the script's process
# group, and waits for its end whatever comes meanwhile: its exit code, in
# `code` too. Its outcome is then known: a group's signal ends it only
# while its process is being made, before the command runs (128 + the
# signal's number; an INT, which a program started in the background
# ignores, does not).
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
# session, the X server's session (each a job's process id and start time),
# the run's folder and the mark in the pictures' folder. A signal caught
# before the player was started stops the run here: the script says so and
# exits with the signal's code.
step_session=""
step_start=""
player_session=""
player_start=""
player_started=0
xserver=""
xserver_start=""
rundir=""
picture_mark=""
# Set once the run's last line has been said.
ended=0
# shellcheck disable=SC2317 # run by the EXIT trap
clean_up() {
  local status=$?
  if [ -n "$step_session" ]; then end_session "$step_session" "$step_start" TERM; fi
  if [ -n "$player_session" ]; then end_session "$player_session" "$player_start" TERM; fi
  if [ -n "$xserver" ]; then end_session "$xserver" "$xserver_start" TERM; fi
  if [ -n "$picture_mark" ]; then
    run_alone rmdir -- "$picture_mark" 2>/dev/null ||
      if [ "$code" -gt 128 ]; then run_alone rmdir -- "$picture_mark" 2>/dev/null || true; fi
  fi
  if [ -n "$rundir" ]; then
    # Once more should a second signal have ended it before it ran.
    run_alone rm -rf "$rundir" || if [ "$code" -gt 128 ]; then run_alone rm -rf "$rundir" || true; fi
  fi
  # No child of the script outlives it (each has ended by now; this only
  # collects them).
  wait 2>/dev/null || true
  if [ -n "$caught" ] && [ "$player_started" = 0 ]; then
    say "run-demo.sh: stopped by SIG$caught during $doing after $SECONDS s"
    status=$caught_code
  elif [ "$ended" = 0 ] && [ "$status" != 0 ]; then
    say_error "run-demo.sh: ended by an unexpected error (exit code $status) during $doing after $SECONDS s"
  fi
  exit "$status"
}
trap clean_up EXIT

# Ctrl-Z (TSTP), or a read or write of the terminal from the background
# (TTIN, TTOU): the whole run pauses. The trap only notes it; the script
# pauses the run at the end of its current pause (see pause; it is always
# either pausing or on its way to a pause). Every process of the run's
# sessions (the step's, the X server's, the player's) and any other child
# of the script is stopped first, then the script stops as a job does.
# When it is continued (fg, bg: CONT), so is what it stopped.

# Sets `running` to the processes of the run that are not stopped: those
# of the step's, the player's and the X server's sessions, and the script's
# other children and their sessions. One look at /proc: its processes
# are read once.
running_processes() {
  local entry pid i ours=" $step_session $player_session $xserver "
  local -a pids=() sessions=() states=()
  for entry in /proc/[0-9]*; do
    pid=${entry#/proc/}
    if [ "$pid" != "$$" ] && read_stat "$pid" && [ "${stat[0]}" != Z ]; then
      pids+=("$pid")
      sessions+=("${stat[3]}")
      states+=("${stat[0]}")
      if [ "${stat[1]}" = "$$" ]; then ours+="$pid "; fi
    fi
  done
  running=""
  for i in "${!pids[@]}"; do
    case $ours in
      *" ${sessions[i]} "* | *" ${pids[i]} "*)
        case ${states[i]} in
          T | t) ;;
          *) running+=" ${pids[i]}" ;;
        esac
        ;;
    esac
  done
}
pause_run() {
  local signal=$pause_wanted stopped="" tries=0
  pause_wanted=""
  # A parent stopped can start no process, so a few rounds (20 at most) stop
  # them all. A TERM, INT or HUP meanwhile ends the pause: the run goes on
  # to its end.
  while [ $tries -lt 20 ] && [ -z "$caught" ]; do
    running_processes
    if [ -z "$running" ]; then break; fi
    # shellcheck disable=SC2086
    kill -STOP $running 2>/dev/null || true
    stopped+=$running
    tries=$((tries + 1))
  done
  # The script stops by the signal that came, as a job does, when its
  # process group can be stopped that way (a parent in another group of
  # its session, the shell that started it, continues it); else by STOP.
  if [ -z "$caught" ]; then
    local group session
    if read_stat "$$" && group=${stat[2]} && session=${stat[3]} && read_stat "${stat[1]}" &&
      [ "${stat[2]}" != "$group" ] && [ "${stat[3]}" = "$session" ]; then
      trap - "$signal"
      kill -"$signal" $$
      set_pause_traps
    else
      kill -STOP $$
    fi
  fi
  # A stop asked for again while this one was being made was this one.
  pause_wanted=""
  if [ -n "$stopped" ]; then
    # shellcheck disable=SC2086
    kill -CONT $stopped 2>/dev/null || true
  fi
}
set_pause_traps() {
  trap 'pause_wanted=TSTP' TSTP
  trap 'pause_wanted=TTIN' TTIN
  trap 'pause_wanted=TTOU' TTOU
}
set_pause_traps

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
# Ends the run with the last line "$@" on standard error and exit code 1,
# unless a signal has been caught (its stop line is the last).
fail() {
  if [ -n "$caught" ]; then exit; fi
  ended=1
  say_error "$@"
  exit 1
}
# A step `$1` that ended with exit code `$2`: the run ends, naming it.
failed() {
  if [ -n "$caught" ]; then exit; fi
  ended=1
  say_error "run-demo.sh: $1 failed with exit code $2 after $SECONDS s"
  exit "$2"
}

# The X server's cookie below comes from bash's own random source.
if ((BASH_VERSINFO[0] * 100 + BASH_VERSINFO[1] < 501)); then
  fail "run-demo.sh: bash 5.1 or later is needed (this is $BASH_VERSION)"
fi

# The folder the script was started in, against which the relative paths
# of the system's variables are taken (see below).
started_in=$PWD
# The checkout is the folder above the script's own, links resolved (a
# link to the script elsewhere runs this checkout).
script=$0
if [ -L "$script" ]; then
  # readlink runs in the script's process group: a signal that ends it
  # there is the script's too (its stop line follows), and a Ctrl-Z does
  # not stop it (it would hold the script, which only notes the Ctrl-Z).
  script=$(
    trap '' TSTP TTIN TTOU
    exec readlink -f -- "$script"
  ) || fail "run-demo.sh: the link $0 leads to no script"
fi
case $script in
  */*) cd -P -- "${script%/*}/.." ;;
  *) cd -P .. ;;
esac
ROOT="$PWD"
# The build folder's rules, which the test command shares.
script_name=run-demo.sh
waits_until="it has built"
# shellcheck source=scripts/build-folder.sh
source "$ROOT/scripts/build-folder.sh" || fail "run-demo.sh: $ROOT/scripts/build-folder.sh cannot be read"
# The script's own folders, when relative, lie in the checkout.
BUILD="${QV_BUILD_DIR:-$ROOT/build}"
absolute_path BUILD "$ROOT"
SNAPSHOTS="${QV_TEST_SNAPSHOT:-$ROOT/demo-snapshots}"
absolute_path SNAPSHOTS "$ROOT"
# The system's folder for temporary files and the X server's authorisation
# file, when relative, are taken against the folder the script was started
# in, as any program started there takes them; the player's input file
# against the checkout, where the player runs. Each is made absolute for
# every program the script starts, the player too: in a checkout whose path
# is no UTF-8 text the player runs in the run's own folder (see below).
if [ -n "${TMPDIR:-}" ]; then
  absolute_path TMPDIR "$started_in"
  export TMPDIR
fi
if [ -n "${XAUTHORITY:-}" ]; then
  absolute_path XAUTHORITY "$started_in"
  export XAUTHORITY
fi
if [ -n "${QV_TEST_INPUT:-}" ]; then
  absolute_path QV_TEST_INPUT "$ROOT"
  export QV_TEST_INPUT
fi
# How long a signal waits to be handed on to a player that does not catch
# TERM yet (see run_player): 60 s, or QV_TERM_WAIT seconds (at most 9
# digits, so that it is taken as it reads).
term_wait=${QV_TERM_WAIT:-60}
case $term_wait in
  "" | *[!0-9]* | ??????????*)
    fail "run-demo.sh: QV_TERM_WAIT is not a count of seconds: ${term_wait@Q}"
    ;;
esac
term_wait=$((10#$term_wait))
# The phase after the build: the player's start on a display, else the X
# server's.
if [ -n "${DISPLAY:-}" ]; then
  after_build="the player's start"
else
  after_build="the X server's start"
fi

# Whether "$1" is UTF-8 text: the player takes its paths only as such (a
# path in another encoding is reached through a link, see below).
utf8_text=$'^([\x01-\x7f]|[\xc2-\xdf][\x80-\xbf]|\xe0[\xa0-\xbf][\x80-\xbf]|[\xe1-\xec\xee\xef][\x80-\xbf][\x80-\xbf]|\xed[\x80-\x9f][\x80-\xbf]|\xf0[\x90-\xbf][\x80-\xbf][\x80-\xbf]|[\xf1-\xf3][\x80-\xbf][\x80-\xbf][\x80-\xbf]|\xf4[\x80-\x8f][\x80-\xbf][\x80-\xbf])*$'
is_utf8() {
  local LC_ALL=C
  [[ $1 =~ $utf8_text ]]
}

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

# The cores the script may run on, as nproc counts them: its affinity (the
# list of /proc/self/status, "0-3,8,10-11") less the processors that are
# offline (/sys/devices/system/cpu/online).
count_cores() {
  local name value range cpu
  local -A allowed=()
  cores=0
  { while read -r name value; do
      if [ "$name" = Cpus_allowed_list: ]; then
        for range in ${value//,/ }; do
          for ((cpu = ${range%-*}; cpu <= ${range#*-}; cpu++)); do allowed[$cpu]=1; done
        done
      fi
    done </proc/self/status; } 2>/dev/null || true
  value=""
  { read -r value </sys/devices/system/cpu/online; } 2>/dev/null || true
  if [ -z "$value" ]; then
    cores=${#allowed[@]}
  else
    for range in ${value//,/ }; do
      for ((cpu = ${range%-*}; cpu <= ${range#*-}; cpu++)); do
        if [ -n "${allowed[$cpu]:-}" ]; then cores=$((cores + 1)); fi
      done
    done
  fi
  if [ "$cores" -lt 1 ]; then cores=1; fi
}

if [ "${QV_SKIP_BUILD:-0}" = 1 ]; then
  for built in "$BUILD/player" "$BUILD/demo/demo.qor"; do
    if [ ! -e "$built" ]; then
      fail "run-demo.sh: QV_SKIP_BUILD=1, but $built has not been built"
    fi
  done
else
  # Built as the test command builds: clang (it compiles this code in about
  # two thirds of g++'s time), Ninja, unity batches (the sources of a target
  # compiled in batches, so that the shared headers are read and their
  # templates compiled once per batch, not once per file) and the compiler
  # cache.
  export CC="${CC:-clang}" CXX="${CXX:-clang++}"
  # A checkout or a build folder that the build cannot take, or that is not
  # a folder of its own, is refused before any work (scripts/build-folder.sh).
  check_cmake_path "$ROOT"
  check_build_folder "$BUILD"

  enter "the set-up"
  if [ "$EUID" -eq 0 ]; then
    step bash scripts/install-deps.sh || failed "install-deps" "$?"
  else
    # Not root: sudo may ask for a password, which takes the terminal, so
    # the set-up runs in the foreground, in the script's process group: a
    # Ctrl-C or a Ctrl-Z reaches it as it reaches the script, which stops
    # once it has ended, or stops with it.
    if [ -n "$pause_wanted" ]; then pause_run; fi
    trap - TSTP TTIN TTOU
    quietly bash scripts/install-deps.sh || failed "install-deps" "$?"
    set_pause_traps
  fi
  phase "install-deps" "the build"

  # Compiles run two more than the cores, as in the test command.
  count_cores
  JOBS="${QV_BUILD_JOBS:-$((cores + 2))}"
  export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"

  # The build folder is this run's until its build has ended; what it holds
  # is looked at again under the lock, and a tree of another generator or
  # compiler that these scripts made (a run with CXX=g++, say) is made anew
  # (scripts/build-folder.sh).
  lock_build_folder "$BUILD"
  if [ "$waited" = 1 ]; then phase "waiting for the other run"; fi
  prepare_build_folder "$BUILD"
  # A configure that did not end well is redone afresh (see begin_configure).
  begin_configure "$BUILD" run-demo.configured
  step cmake -G Ninja -S . -B "$BUILD" "${fresh[@]}" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF \
    -DQV_BUILD_BENCH=OFF -DCMAKE_UNITY_BUILD=ON || failed "configure" "$?"
  end_configure "$BUILD" run-demo.configured
  phase "configure" "the build"
  step cmake --build "$BUILD" -j"$JOBS" --target player qortool demo || failed "build" "$?"
  exec {build_lock}<&-
  build_lock=""
  phase "build" "$after_build"
fi

# Makes the run's own folder (for the X server's files, links to folders
# whose paths are no UTF-8 text), in TMPDIR (or /tmp): a name already taken
# is passed over, and the EXIT trap removes only the folder the script made
# (mkdir runs out of the reach of a Ctrl-C, so whether it made it is known,
# and the name is kept as soon as it has). The folder is new and the user's
# alone (mode 700): the files the script opens there (the authorisation
# file, the X server's display number and its lines) are what the script
# and its X server made, never a FIFO that would hold an open.
make_run_folder() {
  local folder parent="${TMPDIR:-/tmp}"
  if [ -n "$rundir" ]; then return 0; fi
  if ! is_utf8 "$parent"; then parent=/tmp; fi
  until folder="$parent/run-demo.$$.$RANDOM$RANDOM"; run_alone mkdir -m 700 "$folder" 2>/dev/null; do
    if [ -n "$caught" ]; then exit; fi
    if [ ! -e "$folder" ]; then
      # Once more for mkdir's word on why not (a folder it makes now is
      # the run's).
      if run_alone mkdir -m 700 "$folder"; then break; fi
      fail "run-demo.sh: no folder can be made in $parent for the run"
    fi
  done
  rundir=$folder
}

# Starts the X server of a run without a display: Xvfb picks a free display
# itself (-displayfd: it writes the number once it takes clients, so runs
# side by side never race for one), lets in only clients that show the
# cookie of its authorisation file, and keeps its own lines in the run's
# folder. A signal during its start stops the run.
start_x_server() {
  enter "the X server's start"
  make_run_folder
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
  printf '\377\377\000\000\000\000\000\022MIT-MAGIC-COOKIE-1\000\020%b' "$cookie" >"$rundir/auth"
  if [ -n "$caught" ]; then exit; fi
  # Without resets (-noreset): by default Xvfb resets when its last client
  # leaves and drops a connection that arrives meanwhile (the player opens
  # and closes connections as it starts).
  start_job Xvfb -displayfd 3 -auth "$rundir/auth" -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$rundir/display" </dev/null >"$rundir/log" 2>&1
  xserver=$job
  xserver_start=$job_start
  local number
  until { read -r number <"$rundir/display"; } 2>/dev/null; do
    if [ -n "$caught" ]; then exit; fi
    if await "$job" "$job_start" 0.1; then
      # Ended by a signal to the script's process group while it was
      # being made, before it had a session of its own?
      if [ -n "$caught" ]; then exit; fi
      xserver=""
      local lines=() line
      # Its lines go to the script's standard error, then the line that
      # ends the run.
      { mapfile -t lines <"$rundir/log"; } 2>/dev/null || true
      for line in "${lines[@]}"; do say_error "$line"; done
      fail "run-demo.sh: the X server (Xvfb) did not start (exit code $code; its lines above)"
    fi
  done
  export DISPLAY=":$number" XAUTHORITY="$rundir/auth"
}

# Runs the player "$@" in a session of its own and returns its exit code.
# A TERM, INT or HUP sent to the script meanwhile is handed on to the player
# as TERM, which it takes as a quit (exit code 0), once the player catches
# TERM: a player still in the dynamic loader or in its first steps would be
# killed by it. Should the player not catch it within 60 s of the signal
# (QV_TERM_WAIT), it gets TERM all the same. Whatever is left of its session
# (its model reader) is waited for once it has ended.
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
      if player_catches_term "$job" || [ $((SECONDS - since)) -ge "$term_wait" ]; then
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

# The player takes only UTF-8 paths (and its start folder's, to which it
# writes messages.log): for a build folder or a pictures' folder whose path
# is not, it runs in the run's folder and reaches them through links there.
player_build=$BUILD
player_snapshots=$SNAPSHOTS
headless=0
if [ -z "${DISPLAY:-}" ]; then headless=1; fi
if ! is_utf8 "$BUILD" || ! is_utf8 "$PWD" || { [ $headless = 1 ] && ! is_utf8 "$SNAPSHOTS"; }; then
  if [ $headless = 0 ]; then enter "the player's start"; fi
  make_run_folder
  run_alone ln -s -- "$BUILD" "$rundir/build" || fail "run-demo.sh: no link to $BUILD can be made in $rundir"
  player_build=$rundir/build
  if [ $headless = 1 ]; then
    run_alone mkdir -p -- "$SNAPSHOTS" || fail "run-demo.sh: the pictures' folder $SNAPSHOTS cannot be made"
    run_alone ln -s -- "$SNAPSHOTS" "$rundir/snapshots" ||
      fail "run-demo.sh: no link to $SNAPSHOTS can be made in $rundir"
    player_snapshots=$rundir/snapshots
  fi
  cd "$rundir"
fi

rc=0
if [ $headless = 0 ]; then
  run_player "$player_build/player" -w "$player_build/demo/demo.qor" || rc=$?
  phase "player"
  ended=1
  if [ "$rc" -eq 0 ]; then
    say "run-demo.sh: done in $SECONDS s; the player quit normally"
  else
    say "run-demo.sh: the player ended with exit code $rc after $SECONDS s"
  fi
  exit "$rc"
fi
export QV_TEST_FRAMES="${QV_TEST_FRAMES:-120}" QV_TEST_SNAPSHOT="$player_snapshots"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
start_x_server
# The pictures this run saves are those not older than a mark made in their
# folder before the player starts (an earlier run's may be there), both
# stamped by the folder's own file system; without the folder, the run's
# folder's authorisation file is the mark. The mark is an empty folder:
# mkdir makes a new one or fails, whatever the name holds already (a file
# opened for writing there could be a FIFO, whose open waits for a reader),
# and the clean-up's rmdir removes nothing but an empty folder.
mark=$rundir/auth
if [ -d "$SNAPSHOTS" ] && run_alone mkdir -- "$SNAPSHOTS/.run-demo.$$" 2>/dev/null; then
  picture_mark=$SNAPSHOTS/.run-demo.$$
  mark=$picture_mark
fi
run_player "$player_build/player" -w --no-dialogs "$player_build/demo/demo.qor" || rc=$?
phase "player"
end_session "$xserver" "$xserver_start" TERM
xserver=""
ended=1
if [ "$rc" -ne 0 ]; then
  say "run-demo.sh: the player ended with exit code $rc after $SECONDS s"
  exit "$rc"
fi
saved=()
for picture in loading intro-0 intro-1 frame1; do
  if [ -f "$SNAPSHOTS/$picture.png" ] && ! [ "$SNAPSHOTS/$picture.png" -ot "$mark" ]; then
    saved+=("$picture.png")
  fi
done
if [ -f "$SNAPSHOTS/frame1.png" ] && ! [ "$SNAPSHOTS/frame1.png" -ot "$mark" ]; then
  say "run-demo.sh: done in $SECONDS s; pictures in $SNAPSHOTS"
elif [ ${#saved[@]} -gt 0 ]; then
  say "run-demo.sh: done in $SECONDS s; the player quit before the game's first frame; its pictures (${saved[*]}) in $SNAPSHOTS"
else
  say "run-demo.sh: done in $SECONDS s; the player quit before its first picture"
fi
exit 0
