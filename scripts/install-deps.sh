#!/usr/bin/env bash
# Installs every Debian 12 package the player, its tools and its tests need.
# Idempotent and non-interactive; a run with everything present only checks
# the package states and returns within about a second.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

# One set-up at a time from this checkout (two run commands started
# together): a second waits for the first. The lock is taken on this
# script's own file, which whoever may run it can read.
exec {setup_lock}<"$0"
if ! flock -n "$setup_lock"; then
  echo "install-deps: another set-up is running; waiting for it"
  flock "$setup_lock"
fi
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"

PKGS=(
  # build
  build-essential cmake ninja-build pkg-config ccache git
  # libraries the player links
  libsdl2-dev libx11-dev libxcb1-dev libwxgtk3.2-dev libglew-dev libglu1-mesa-dev liblua5.1-0-dev zlib1g-dev
  libpng-dev libjpeg-dev libwebp-dev libdeflate-dev
  libogg-dev libvorbis-dev libopus-dev libopusfile-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libopenal-dev librapidxml-dev libglm-dev libassimp-dev
  # tests, benchmarks and fuzzing
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev lld
  # headless graphics and fixture tools; the X core fonts (xfonts-base),
  # which installing without recommended packages leaves out, are the
  # fonts a failed start's message box is drawn with
  xvfb xauth xfonts-base libgl1-mesa-dri libegl-mesa0 mesa-utils ffmpeg imagemagick
  python3 locales
)

# One query for all packages (a query each took seconds): a package is
# missing unless dpkg reports it installed; names dpkg does not know at all
# are only complained about on standard error, which is dropped.
declare -A installed=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PKGS[@]}" 2>/dev/null || true)
missing=()
for p in "${PKGS[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
# A package manager at work meanwhile (a set-up from another checkout, an
# upgrade) is waited for, up to 10 minutes, while the packages are
# installed.
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
fi

# A German locale lets the tests prove that number formatting ignores the
# locale a thread runs in.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "install-deps: generating de_DE.UTF-8"
  $SUDO sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
