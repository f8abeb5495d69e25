# The build folder's rules, shared by run-demo.sh and test.sh, which source
# this file (it is no command of its own). The scripts build only in a
# folder of their own and delete nothing but a build tree they made:
# - a build folder that is the checkout, holds it, lies in a .git folder
#   or holds a .git (a repository's files) is refused in one line, before
#   any work;
# - so is one whose path CMake cannot take, or that cannot be made (a file
#   stands there or on its way);
# - a folder that holds files but neither a CMake tree (CMakeCache.txt) nor
#   a note of these scripts is refused: their first configure in a folder
#   leaves their note there, which is what marks it as theirs;
# - a tree of another generator or compiler is made anew (the folder
#   emptied, their note kept) only where their note shows they configured
#   it; any other is refused, touching nothing, and so is a tree of another
#   source folder without their note;
# - one run at a time configures and builds in a folder (its lock);
# - the note says whether the last configure ended well (see
#   begin_configure); it is read and written only as a regular file.
#
# The script that sources it sets ROOT (the checkout, links resolved),
# script_name (the start of its lines), and defines say (a line on standard
# output), fail (a line on standard error, then exit 1), failed (a step
# that failed and its exit code), run_alone (runs a short command such as
# mkdir or flock, its exit code also in `code`) and step (runs a command
# that a signal may stop). Everything here is the shell's builtins or goes
# through those: in run-demo.sh no subshell and no program of its own runs
# in the script's process group before the player (see there).
# shellcheck shell=bash
# The variables named above are the sourcing script's, and those set here
# for it (fresh, waited, ...) are used there:
# shellcheck disable=SC2034,SC2154
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  echo "build-folder.sh: run-demo.sh and test.sh read this file; it is no command of its own" >&2
  exit 2
fi

# The notes these scripts leave in a tree they configured.
build_notes=(run-demo.configured test.configured)

# Whether "$1" is a regular file and not a link (a note is written, and a
# link would take the write elsewhere). Only regular files are opened here
# (the cache is looked at with -f): a FIFO, a device or a folder in their
# place is refused, not opened, since the open of a FIFO waits for the
# other end, and bash makes it again after each trap, so no TERM, INT or
# HUP would end the wait. The look and the open are two steps: a FIFO put
# in the place between them would still be opened, which takes someone who
# means to do it and can write in the build folder.
regular_file() {
  [ -f "$1" ] && [ ! -L "$1" ]
}
# Whether "$1" is there at all (a dangling link too).
present() {
  [ -e "$1" ] || [ -L "$1" ]
}

# Makes the path in the variable named "$1" absolute against the folder
# "$2", when it is set and relative.
absolute_path() {
  local -n path=$1
  case ${path:-/} in
    /*) ;;
    *) path="${2%/}/$path" ;;
  esac
}

# Sets `physical` to the path "$1" (absolute) as it will be once its missing
# folders have been made (mkdir -p): links resolved, "." and ".." taken as
# the system takes them. False when a folder on the way cannot be entered,
# or when the path or a start of it is there but is not a folder (a file, a
# FIFO, a link that leads nowhere: no folder can be made there), which is
# then in `not_folder`.
physical_path() {
  local path=$1 back=$PWD part again
  local -a parts
  not_folder=""
  while :; do
    # The longest start of it that is a folder, resolved by entering it;
    # the rest is made as plain folders, so its ".." is the folder above.
    parts=()
    while [ ! -d "$path" ]; do
      if present "$path"; then
        not_folder=$path
        return 1
      fi
      parts=("${path##*/}" "${parts[@]}")
      path=${path%/*}
      path=${path:-/}
    done
    cd -P -- "$path" 2>/dev/null || return 1
    path=$PWD
    cd -- "$back" || return 1
    again=0
    for part in "${parts[@]}"; do
      case $part in
        "" | .) ;;
        ..)
          path=${path%/*}
          path=${path:-/}
          again=1
          ;;
        *) path=${path%/}/$part ;;
      esac
    done
    # After a "..", what follows may be there already (as a link, too).
    if [ $again = 0 ]; then break; fi
  done
  physical=$path
}

# CMake cannot configure or build in a folder whose path holds one of these
# (it takes them for its own syntax, or writes them unquoted into the build
# tool's files), nor in one that has not as many "[" as "]": a ";" that
# parts two items of a CMake list does not part them after a "[" that no
# "]" has closed (nor after a "]" with no "[" before it), so the search
# paths of the packages run together (a configure then ends with
# "Could NOT find ZLIB"). Balanced ones are fine ("[x]", "]x[", "[[x]]").
check_cmake_path() {
  local LC_ALL=C folder opens closes
  for folder in "$@"; do
    opens=${folder//[^\[]/}
    closes=${folder//[^\]]/}
    # shellcheck disable=SC2016 # CMake's syntax, not the shell's
    case $folder in
      *[\"\#\;\\\|\<\>$'\n\r']* | *'${'* | *'$('* | *'$ENV{'* | *'$CACHE{'*) ;;
      *) if [ ${#opens} = ${#closes} ]; then continue; fi ;;
    esac
    fail "$script_name: CMake cannot build in a folder whose path holds any of \" # ; \\ | < > \${ \$( \$ENV{ \$CACHE{ or a line break, or not as many [ as ]: ${folder@Q}"
  done
}

# Refuses the build folder "$1" when it is not a folder of its own (see
# above); sets `tree_path` to its path as the system will have it.
check_build_path() {
  local tree=$1 why="" folder
  if ! physical_path "$tree"; then
    if [ -n "$not_folder" ]; then
      fail "$script_name: the build folder $tree cannot be made: $not_folder is not a folder"
    fi
    fail "$script_name: the build folder $tree cannot be reached"
  fi
  case $physical/ in
    "$ROOT"/) why="is the checkout" ;;
    */.git/*) why="lies in a .git folder" ;;
  esac
  folder=${physical%/}/
  case $ROOT/ in
    "$folder"*) why=${why:-"holds the checkout"} ;;
  esac
  if [ -z "$why" ] && present "$physical/.git"; then why="holds a .git (a repository's files)"; fi
  if [ -n "$why" ]; then
    fail "$script_name: the build folder $tree $why: these scripts build only in a folder of their own"
  fi
  tree_path=$physical
}

# Reads the generator, the C++ compiler and the source folder that the
# cache "$1" names into `generator`, `compiler` and `home`.
read_cache() {
  local line
  generator=""
  compiler=""
  home=""
  { while IFS= read -r line || [ -n "$line" ]; do
      case $line in
        CMAKE_CXX_COMPILER:*=*) compiler=${line#*=} ;;
        CMAKE_GENERATOR:INTERNAL=*) generator=${line#*=} ;;
        CMAKE_HOME_DIRECTORY:INTERNAL=*) home=${line#*=} ;;
      esac
    done <"$1"; } 2>/dev/null || true
}

# Looks at what the build folder "$1" holds (nothing yet, when it is not
# there): refuses a note or a cache that is no regular file, files that are
# no build tree, and a tree of another generator or compiler (Ninja and
# CXX's compiler are wanted) or of another source folder than the checkout
# that these scripts did not make (a configure there, which starts afresh
# without their note, would take another project's tree over: `cmake
# --fresh` removes its cache). Sets `remake` to 1 for a tree of another
# generator or compiler that they made: it is to be made anew.
check_build_contents() {
  local tree=$1 note ours=0 entry
  remake=0
  if [ ! -d "$tree" ]; then return 0; fi
  for note in "${build_notes[@]}"; do
    if present "$tree/$note"; then
      regular_file "$tree/$note" ||
        fail "$script_name: $tree/$note is not a plain file (a link, a FIFO, a folder, ...); these scripts keep their note on a configure only in one"
      ours=1
    fi
  done
  if present "$tree/CMakeCache.txt"; then
    [ -f "$tree/CMakeCache.txt" ] || fail "$script_name: $tree/CMakeCache.txt is not a regular file"
    read_cache "$tree/CMakeCache.txt"
    if [ "$generator" != Ninja ] || [ "${compiler##*/}" != "${CXX##*/}" ]; then
      if [ $ours = 0 ]; then
        fail "$script_name: the build folder $tree holds a tree of another generator or compiler (${generator:-none named}, ${compiler:-none named}) that these scripts did not make; remove it or name another folder"
      fi
      remake=1
    elif [ $ours = 0 ] && [ -n "$home" ] && ! [ "$home" -ef "$ROOT" ]; then
      fail "$script_name: the build folder $tree holds a tree of another source folder ($home) that these scripts did not make; remove it or name another folder"
    fi
  elif [ $ours = 0 ]; then
    for entry in "$tree"/* "$tree"/.[!.]* "$tree"/..?*; do
      if present "$entry"; then
        fail "$script_name: the build folder $tree holds files but no build tree; these scripts build only in an empty folder or a tree of theirs"
      fi
    done
  fi
}

# Refuses the build folder "$1" before any work: its path (see
# check_build_path and check_cmake_path) and what it holds (see
# check_build_contents; looked at again under the lock).
check_build_folder() {
  check_cmake_path "$1"
  check_build_path "$1"
  check_cmake_path "$tree_path"
  check_build_contents "$1"
}

# Locks the build folder "$1" (made if need be) for this run's configure
# and build: the lock goes with the descriptor `build_lock`, and with any
# process that inherits it. A run that finds it locked says so and waits
# for the other to end (`waited` is then 1), touching nothing there
# meanwhile; the end of its line is `waits_until`.
build_lock=""
waited=0
lock_build_folder() {
  local tree=$1
  run_alone mkdir -p -- "$tree" || fail "$script_name: the build folder $tree cannot be made"
  # Opening a folder never waits (mkdir -p has made sure it is one).
  if [ ! -d "$tree" ]; then fail "$script_name: the build folder $tree cannot be made"; fi
  { exec {build_lock}<"$tree"; } 2>/dev/null || fail "$script_name: the build folder $tree cannot be opened"
  waited=0
  if run_alone flock -n -E 75 "$build_lock"; then return 0; fi
  if [ -n "${caught:-}" ]; then exit; fi
  if [ "$code" != 75 ]; then failed "locking the build folder $tree" "$code"; fi
  say "$script_name: another run is building in $tree; this one waits until $waits_until"
  step flock "$build_lock" || failed "waiting for the build folder $tree" "$?"
  waited=1
}

# Under the lock: looks at the build folder "$1" again (another run may
# have built there meanwhile) and makes a tree of another generator or
# compiler that these scripts made anew. Its contents are removed but for
# their notes, which keep it theirs should a signal stop the removal
# halfway (what is left is then removed by the next run, not refused); the
# folder itself holds the lock.
prepare_build_folder() {
  local note
  local -a keep=()
  check_build_path "$1"
  check_build_contents "$1"
  if [ "$remake" = 1 ]; then
    for note in "${build_notes[@]}"; do keep+=(! -name "$note"); done
    step find "$tree_path" -mindepth 1 -maxdepth 1 "${keep[@]}" -exec rm -rf -- {} + || failed "emptying $1" "$?"
  fi
}

# Writes the line "$2" to the note "$1", which must be a regular file or
# not be there yet.
write_note() {
  if present "$1" && ! regular_file "$1"; then
    fail "$script_name: $1 is not a plain file (a link, a FIFO, a folder, ...); these scripts keep their note on a configure only in one"
  fi
  { printf '%s\n' "$2" >"$1"; } 2>/dev/null || fail "$script_name: $1 cannot be written"
}

# The start of a configure of the tree "$1", whose note is "$2". A
# configure that did not end well (stopped, failed) may have left the
# tree's record of the compiler half-written: the next one starts afresh
# (a new cache and CMakeFiles/; what was compiled is kept). The note says
# whether the last configure ended well; `fresh` holds cmake's option for
# it.
begin_configure() {
  local line=""
  fresh=()
  if [ -f "$1/CMakeCache.txt" ]; then
    if regular_file "$1/$2"; then { IFS= read -r line <"$1/$2"; } 2>/dev/null || true; fi
    if [ "$line" != configured ]; then fresh=(--fresh); fi
  fi
  write_note "$1/$2" configuring
}
# The end of a configure that ended well.
end_configure() {
  write_note "$1/$2" configured
}
