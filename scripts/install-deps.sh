#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Lurrow
# needs. Idempotent, and silent when everything is already there.
#   scripts/install-deps.sh           the Linux build, the game and its tests
#   scripts/install-deps.sh windows   the same, and the Windows cross build
#                                     with Wine to run it (scripts/windows.sh)
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake pkg-config clang libclang-rt-14-dev
  # window, GL, GL loader generator
  libglfw3-dev libgl-dev libgl1-mesa-dri python3-glad
  # data formats and hashes
  libxxhash-dev zlib1g-dev libstb-dev libvorbis-dev
  # audio device and mixer
  libopenal-dev
  # fonts the content is built from (Latin and Cyrillic)
  fonts-dejavu-core
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
  # the reference the JSON tests and fuzz_json_diff compare with (never linked
  # by the game, the tools or any library)
  libcjson-dev
  # window tests read titles and send events through Xlib (GLFW's native
  # header also needs the XRandR header); the interface's tap test drives the
  # game's window with real X input
  libx11-dev libxrandr-dev xdotool
)
if [ "${1:-}" = "windows" ]; then
  packages+=(
    # the MinGW-w64 cross compilers (POSIX threads), zlib for Windows, Wine
    # to run what they build; GoogleTest's source is cross-built from
    # libgtest-dev's /usr/src/googletest, stb and xxHash from their headers
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64
    googletest
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
