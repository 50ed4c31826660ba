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
# dialog off so that a crash fails a test instead of waiting for a click.
# QV_JOBS sets the build's parallelism (default: every core).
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
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 2>"$win/xvfb.log" &
  xvfb_pid=$!
  trap stop_display EXIT
  local number
  read -r number <"$fifo"
  rm -f "$fifo"
  export DISPLAY=":$number"
}

# >>wine prefix
wine_prefix() {
  [ -f "$WINEPREFIX/.qv-ready" ] && return 0
  say "making the Wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  "$wine" wineboot -i >"$win/wineboot.log" 2>&1
  "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >>"$win/wineboot.log" 2>&1
  "$wineserver" -w
  touch "$WINEPREFIX/.qv-ready"
}

# >>dependencies
# Rebuilt whenever one of the Debian packages they come from, or the recipe
# below (its number), changes.
deps_recipe=2
deps_setup() {
  local deps="$win/deps" work="$win/deps-build"
  local versions
  versions="recipe $deps_recipe
$(dpkg-query -W -f='${Package} ${Version}\n' googletest libxxhash-dev libstb-dev \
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
  # tree links (Debian's libstb.so holds them on Linux), one object each, so
  # that a program that compiles one of them itself (engine/audio's
  # stb_vorbis) takes nothing twice.
  mkdir -p "$deps/include/stb" "$work/stb"
  cp /usr/include/stb/*.h "$deps/include/stb/"
  # (stb_vorbis.h holds its code unless STB_VORBIS_HEADER_ONLY is defined.)
  printf '#define STB_IMAGE_IMPLEMENTATION\n#include <stb_image.h>\n' >"$work/stb/stb_image.c"
  printf '#define STB_IMAGE_WRITE_IMPLEMENTATION\n#include <stb_image_write.h>\n' >"$work/stb/stb_image_write.c"
  printf '#define STB_TRUETYPE_IMPLEMENTATION\n#include <stb_truetype.h>\n' >"$work/stb/stb_truetype.c"
  printf '#include <stb_vorbis.h>\n' >"$work/stb/stb_vorbis.c"
  local objects=() name
  for name in image image_write truetype vorbis; do
    x86_64-w64-mingw32-gcc-posix -O2 -w -I"$deps/include/stb" -c "$work/stb/stb_$name.c" -o "$work/stb/stb_$name.o"
    objects+=("$work/stb/stb_$name.o")
  done
  x86_64-w64-mingw32-ar rcs "$deps/lib/libstb.a" "${objects[@]}"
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
  say "building the host tools, the packs and lurrow-sim in $host"
  # lurrow-sim only where the tree has it: the saves-across-platforms check.
  local targets=(l10n_gen qvpack qv_packs)
  local known
  known="$(cmake --build "$host" --target help)"
  if grep -q '^\.\.\. lurrow-sim$' <<<"$known"; then targets+=(lurrow-sim); fi
  cmake --build "$host" -j"$jobs" --target "${targets[@]}"
}

# Every skipped test case with the reason it gave (from ctest's log).
skipped() {
  local log="$win/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || return 0
  awk '
    / Skipped$/ { grab = 1; reason = ""; next }
    grab && /^\[  SKIPPED \]/ { lines[++n] = "  " $4 ": " reason; grab = 0; next }
    grab && /^Google Test trace:/ { grab = 2; next }
    grab == 1 { reason = reason (reason == "" ? "" : " ") $0 }
    END {
      if (n == 0) exit
      print "windows: skipped under Wine, and why:"
      for (i = 1; i <= n; ++i) print lines[i]
    }' "$log"
}

# >>saves across platforms
# The bot plays the campaign to an ending on Linux and under Wine with the
# same inputs (the same locale too: a new game's language follows it); each
# build then loads the other's save (a run of 0 s reports what it loaded:
# state 1 is "loaded", and the ending must be kept). Says whether the two
# saves are byte for byte the same, and where they part if not.
cross_saves() {
  local exe="$win/bin/lurrow-sim.exe" linux="$host/bin/lurrow-sim"
  if [ ! -f "$exe" ]; then
    say "saves across platforms: not checked, the Windows build has no lurrow-sim.exe"
    return 0
  fi
  local dir="$win/cross-saves"
  rm -rf "$dir"
  mkdir -p "$dir"
  local play=(--bot --until-ending --seconds 14400 --bot-choices right --wall-clock-ms 1767225600000 --log-level error)
  local load=(--seconds 0 --wall-clock-ms 1767229200000 --log-level warn)
  local locale=(env LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8)
  say "saves across platforms: the bot plays to an ending on Linux and under Wine"
  "${locale[@]}" "$linux" "${play[@]}" --save-root "$dir/linux" --report "$dir/linux.json" 2>"$dir/linux.log"
  "${locale[@]}" "$wine" "$exe" "${play[@]}" --save-root "Z:$dir/windows" --report "Z:$dir/windows.json" \
    2>"$dir/windows.log"
  cp -r "$dir/linux" "$dir/linux-on-windows"
  cp -r "$dir/windows" "$dir/windows-on-linux"
  "${locale[@]}" "$wine" "$exe" "${load[@]}" --save-root "Z:$dir/linux-on-windows" \
    --report "Z:$dir/linux-on-windows.json" 2>"$dir/linux-on-windows.log"
  "${locale[@]}" "$linux" "${load[@]}" --save-root "$dir/windows-on-linux" --report "$dir/windows-on-linux.json" \
    2>"$dir/windows-on-linux.log"
  python3 - "$dir" <<'PY'
import json, sys
d = sys.argv[1]
ok = True
for played, loaded, who in (("linux", "linux-on-windows", "the Linux save under Wine"),
                            ("windows", "windows-on-linux", "the Windows save on Linux")):
    p = json.load(open(f"{d}/{played}.json"))
    l = json.load(open(f"{d}/{loaded}.json"))
    warnings = open(f"{d}/{loaded}.log").read().strip()
    good = (p["ending"] != "none" and l["save"]["state"] == 1 and l["ending"] == p["ending"]
            and l["choices"] == p["choices"] and l["upgrades"] == p["upgrades"] and not warnings)
    print(f"  {who}: {'loads' if good else 'DOES NOT LOAD'} (state {l['save']['state']}, "
          f"ending {l['ending']!r} of {p['ending']!r} after {p['ending_reached_at']} s)"
          + (f"; log: {warnings}" if warnings else ""))
    ok = ok and good
a = open(f"{d}/linux/autosave.json", "rb").read()
b = open(f"{d}/windows/autosave.json", "rb").read()
def fields(x, y, path=""):
    if isinstance(x, dict) and isinstance(y, dict):
        return [f for k in sorted(set(x) | set(y)) for f in fields(x.get(k), y.get(k), f"{path}/{k}")]
    if isinstance(x, list) and isinstance(y, list) and len(x) == len(y):
        return [f for i, (p, q) in enumerate(zip(x, y)) for f in fields(p, q, f"{path}[{i}]")]
    return [] if x == y else [path]
if a == b:
    print(f"  the two saves are byte for byte the same ({len(a)} bytes)")
else:
    differ = fields(json.loads(a), json.loads(b))
    print(f"  the two saves differ ({len(a)} and {len(b)} bytes, {len(differ)} fields: "
          + ", ".join(differ[:3]) + (", ..." if len(differ) > 3 else "") + ")")
sys.exit(0 if ok else 1)
PY
}

# Every executable must run on a bare Windows: it may import only the
# system's own DLLs, never a MinGW or a library DLL (Wine ships some that
# Windows lacks, zlib1.dll among them, which would hide the fault here).
system_dlls="kernel32.dll msvcrt.dll user32.dll gdi32.dll shell32.dll winmm.dll ole32.dll advapi32.dll opengl32.dll"
check_imports() {
  local exe dll bad=0
  while IFS= read -r -d '' exe; do
    while read -r dll; do
      if ! grep -qw "${dll,,}" <<<"$system_dlls"; then
        echo "windows: ${exe#"$win"/} needs $dll, which Windows does not have" >&2
        bad=1
      fi
    done < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
  done < <(find "$win/bin" "$win/tests" -maxdepth 1 -name '*.exe' -print0)
  return "$bad"
}

left_out() {
  if [ -s "$win/left-out.txt" ]; then
    say "left out of the Windows build (not built, not tested):"
    sed 's/^/  /' "$win/left-out.txt"
  fi
}

# >>build
build_all() {
  scripts/install-deps.sh windows
  mkdir -p "$win"
  host_tools
  deps_setup
  start_display
  wine_prefix
  say "configuring and building $win"
  # A changed toolchain file is a new compiler set-up: configure afresh
  # (cached results such as the libraries found would outlive it).
  local stamp
  stamp="$(sha256sum "$toolchain" | cut -d' ' -f1)"
  if [ "$(cat "$win/.qv-toolchain" 2>/dev/null || true)" != "$stamp" ]; then
    rm -rf "$win/CMakeCache.txt" "$win/CMakeFiles"
  fi
  cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DQV_WINDOWS_DEPS="$win/deps" -DQV_WINEPREFIX="$WINEPREFIX" -DQV_HOST_BUILD_DIR="$host" \
    -DQV_BUILD_BENCH=OFF >"$win/configure.log"
  echo "$stamp" >"$win/.qv-toolchain"
  cmake --build "$win" -j"$jobs"
  check_imports
  left_out
}

# >>test
run_tests() {
  if [ ! -f "$win/CMakeCache.txt" ]; then
    echo "windows: no Windows build in $win: run scripts/windows.sh build first" >&2
    exit 1
  fi
  start_display
  wine_prefix
  say "running the Windows tests under Wine"
  local rc=0 first=0
  ctest --test-dir "$win" --output-on-failure -j"$jobs" || first=$?
  skipped  # from this run's log, before a second run replaces it
  if [ "$first" -ne 0 ]; then
    # A Wine process now and then dies before main under load, with no
    # output: such a case gets one more run, named here; a test that fails
    # again fails the stage.
    say "running the failed cases once more:"
    sed -n 's/^[0-9]*:/  /p' "$win/Testing/Temporary/LastTestsFailed.log" || true
    ctest --test-dir "$win" --output-on-failure --rerun-failed || rc=$?
  fi
  cross_saves || rc=1
  left_out
  return "$rc"
}

case "${1:-}" in
  build) build_all ;;
  test) run_tests ;;
  *)
    echo "usage: scripts/windows.sh build|test" >&2
    exit 2
    ;;
esac
