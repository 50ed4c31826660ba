#!/usr/bin/env bash
# The Windows build: cross-compiled on Debian with MinGW-w64, run under Wine.
#
#   scripts/windows.sh build   install what is missing, build the host tools
#                              (build/), the Windows dependencies and the
#                              Windows build (build-windows/)
#   scripts/windows.sh test    run the Windows tests under Wine
#
# The host tools (the string-table generator, the pack tool and the packs)
# come from the Linux build in build/ (QV_HOST_BUILD overrides the folder).
# The dependencies are built from Debian's packages into build-windows/deps:
# GoogleTest from /usr/src/googletest, stb and xxHash from their headers;
# zlib is the static one of libz-mingw-w64-dev. Wine runs in its own prefix,
# build-windows/wineprefix, on an Xvfb display of its own, with its crash
# dialog off so that a crash fails a test instead of waiting for a click,
# and its windows its own (there is no window manager). QV_JOBS sets the build's parallelism (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
win="$root/build-windows"
host="${QV_HOST_BUILD:-build}"
case "$host" in /*) ;; *) host="$root/$host" ;; esac
jobs="${QV_JOBS:-$(nproc)}"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEPREFIX="$win/wineprefix"
export WINEDEBUG=-all

say() { echo "windows: $*"; }

# >>display
# Wine needs a display before its first process starts, or its server cannot
# open windows later. -displayfd picks a free display number without races.
xvfb_pid=""
stop_display() {
  if [ -n "$xvfb_pid" ]; then
    # Wine's server outlives its last program for a moment; let it end first.
    "$wineserver" -w || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  fi
}
start_display() {
  mkdir -p "$win"
  local fifo="$win/.xvfb-display"
  rm -f "$fifo"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" 2>"$win/xvfb.log" &
  xvfb_pid=$!
  trap stop_display EXIT
  local number
  read -r number <"$fifo"
  rm -f "$fifo"
  export DISPLAY=":$number"
}

# >>wine prefix
# Without a window manager on the display, Wine's windows are its own to
# place and focus (Managed=N): a managed window's destruction waits two
# seconds for a window manager that never answers.
wine_prefix() {
  [ -f "$WINEPREFIX/.qv-ready-2" ] && return 0
  say "making the Wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  "$wine" wineboot -i >"$win/wineboot.log" 2>&1
  "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >>"$win/wineboot.log" 2>&1
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >>"$win/wineboot.log" 2>&1
  "$wineserver" -w
  touch "$WINEPREFIX/.qv-ready-2"
}

# >>dependencies
# Rebuilt whenever one of the Debian packages they come from changes.
deps_setup() {
  local deps="$win/deps" work="$win/deps-build"
  local versions
  versions="$(dpkg-query -W -f='${Package} ${Version}\n' googletest libxxhash-dev libstb-dev \
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev)"
  if [ -f "$deps/.qv-versions" ] && [ "$(cat "$deps/.qv-versions")" = "$versions" ]; then
    return 0
  fi
  say "building the Windows dependencies into $deps"
  rm -rf "$deps" "$work"
  mkdir -p "$deps/include" "$deps/lib/pkgconfig" "$work"

  # GoogleTest and GoogleMock, from Debian's source.
  cmake -S /usr/src/googletest -B "$work/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQV_WINDOWS_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" \
    -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >"$work/googletest.log"
  cmake --build "$work/googletest" -j"$jobs" >>"$work/googletest.log"
  cmake --install "$work/googletest" >>"$work/googletest.log"

  # xxHash: Debian's single header, every function inlined where it is used.
  cp /usr/include/xxhash.h "$deps/include/"
  cat >"$deps/lib/pkgconfig/libxxhash.pc" <<EOF
prefix=$deps
includedir=\${prefix}/include
Name: xxhash
Description: xxHash, header only (XXH_INLINE_ALL)
Version: $(dpkg-query -W -f='${Version}' libxxhash-dev)
Cflags: -I\${includedir} -DXXH_INLINE_ALL
EOF

  # stb: Debian's headers, and a static library with the implementations the
  # tree links (Debian's libstb.so holds them on Linux).
  mkdir -p "$deps/include/stb" "$work/stb"
  cp /usr/include/stb/*.h "$deps/include/stb/"
  cat >"$work/stb/stb_impl.c" <<'EOF'
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
#include <stb_vorbis.h>
EOF
  x86_64-w64-mingw32-gcc-posix -O2 -w -I"$deps/include/stb" -c "$work/stb/stb_impl.c" -o "$work/stb/stb_impl.o"
  x86_64-w64-mingw32-ar rcs "$deps/lib/libstb.a" "$work/stb/stb_impl.o"
  cat >"$deps/lib/pkgconfig/stb.pc" <<EOF
prefix=$deps
includedir=\${prefix}/include/stb
libdir=\${prefix}/lib
Name: stb
Description: stb single-file libraries (Debian's headers)
Version: $(dpkg-query -W -f='${Version}' libstb-dev)
Libs: -L\${libdir} -lstb
Cflags: -I\${includedir}
EOF
  echo "$versions" >"$deps/.qv-versions"
}

# >>host tools
host_tools() {
  if [ ! -f "$host/CMakeCache.txt" ]; then
    cmake -S . -B "$host" -DCMAKE_BUILD_TYPE=Release >"$win/host-configure.log"
  fi
  say "building the host tools and packs in $host"
  cmake --build "$host" -j"$jobs" --target l10n_gen qvpack qv_packs
}

left_out() {
  if [ -s "$win/left-out.txt" ]; then
    say "left out of the Windows build (not built, not tested):"
    sed 's/^/  /' "$win/left-out.txt"
  fi
}

# >>build
build() {
  scripts/install-deps.sh windows
  mkdir -p "$win"
  host_tools
  deps_setup
  start_display
  wine_prefix
  say "configuring and building $win"
  cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DQV_WINDOWS_DEPS="$win/deps" -DQV_WINEPREFIX="$WINEPREFIX" -DQV_HOST_BUILD_DIR="$host" \
    -DQV_BUILD_BENCH=OFF >"$win/configure.log"
  cmake --build "$win" -j"$jobs"
  left_out
}

# >>test
test() {
  if [ ! -f "$win/CMakeCache.txt" ]; then
    echo "windows: no Windows build in $win: run scripts/windows.sh build first" >&2
    exit 1
  fi
  start_display
  wine_prefix
  say "running the Windows tests under Wine"
  ctest --test-dir "$win" --output-on-failure -j"$jobs"
  left_out
}

case "${1:-}" in
  build) build ;;
  test) test ;;
  *)
    echo "usage: scripts/windows.sh build|test" >&2
    exit 2
    ;;
esac
