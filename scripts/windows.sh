#!/usr/bin/env bash
# The Windows build: cross-compiled on Debian with MinGW-w64, run under Wine.
#
#   scripts/windows.sh build   install what is missing, build the host tools
#                              (build/), the Windows dependencies and the
#                              Windows build (build-windows/)
#   scripts/windows.sh test    run the Windows tests under Wine, then drive
#                              the Windows game from outside
#   scripts/windows.sh game    only drive the game (after build)
#
# The host tools (the string-table generator, the pack tool and the packs,
# the audio tests' clips, the Linux program that plays the Windows game
# through X) come from the Linux build in build/ (QV_HOST_BUILD overrides
# the folder).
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
# open windows later. -displayfd picks a free display number without races;
# -noreset keeps the server (and the pointer where xdotool left it) from
# starting afresh whenever its last client goes.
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
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$fifo" 2>"$win/xvfb.log" &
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
  say "building the host tools, the packs, the audio tests' clips, lurrow-sim and the game's WAV test in $host"
  # lurrow-sim only where the tree has it: the saves-across-platforms check;
  # game_wav_wine_gl_tests: the Windows game's sound, played through X.
  local targets=(l10n_gen qvpack qv_packs qv_audio_test_clips)
  local known
  known="$(cmake --build "$host" --target help)"
  if grep -q '^\.\.\. lurrow-sim$' <<<"$known"; then targets+=(lurrow-sim); fi
  if grep -q '^\.\.\. game_wav_wine_gl_tests$' <<<"$known"; then targets+=(game_wav_wine_gl_tests); fi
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

# What the Windows game's music measured in game_wav_wine_gl_tests (from
# ctest's log): frames before the click, the level against the expected
# one, the run at music volume 0.
game_sound() {
  local log="$win/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || return 0
  local lines
  lines="$(grep -a -E '^(game ran |music: |music volume 0: |focus elsewhere: )' "$log" || true)"
  if [ -n "$lines" ]; then
    say "the Windows game's sound under Wine (game_wav_wine_gl_tests):"
    sed 's/^/  /' <<<"$lines"
  fi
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

# >>the game under Wine
# What a player does with the Windows game, from outside it: real X input
# through xdotool (a tap and a resting click in the settings), Ctrl+C and
# Alt+F4 ending it in order, a driver without OpenGL 3.3 refused at start-up,
# and a new game's picture beside the Linux build's. Wine draws the caption
# and the frame inside the game's X window (there is no window manager), so
# a position in the game's own pixels is moved by the client area's place in
# it.
game_pid=""
game_dir=""
start_game() {  # DIR ARGS...: the game in the background, its save and output in DIR
  game_dir="$1"
  shift
  mkdir -p "$game_dir"
  GAME_STORAGE_ROOT="Z:$game_dir/save" "$wine" "$win/bin/lurrow.exe" "$@" >"$game_dir/out.txt" 2>"$game_dir/err.txt" &
  game_pid=$!
}
end_of_game() {  # SECONDS: the game's exit status, or 124 after killing it at the deadline
  local i
  for ((i = 0; i < $1 * 10; i++)); do
    if ! kill -0 "$game_pid" 2>>"$game_dir/script.log"; then
      wait "$game_pid"
      return
    fi
    sleep 0.1
  done
  kill -KILL "$game_pid" 2>>"$game_dir/script.log" || true
  wait "$game_pid" 2>>"$game_dir/script.log" || true
  return 124
}
game_window() { timeout 60 xdotool search --sync --name '^Lurrow$' | head -1; }
# The last line of the game's standard output (Windows ends lines with CR LF).
last_line() { tail -n 1 "$game_dir/out.txt" | tr -d '\r'; }
shut_down_in_order() {  # STATUS: exit 0, and the engine's shut-down line last
  [ "$1" -eq 0 ] && [ "$(last_line)" = "INFO [core] Quorvane Engine shutting down" ]
}
check_failed() {
  say "  $1: FAILED (exit $2); the game said:"
  tr -d '\r' <"$game_dir/out.txt" | tail -n 5 | sed 's/^/    /'
  grep -av '^ALSA lib' "$game_dir/err.txt" | tr -d '\r' | tail -n 5 | sed 's/^/    /'
  return 1
}

# Where the game logged an element (an input script's "locate"), in the X
# window's pixels: DIR NAME OX OY.
element_at() {
  local i line xy
  for ((i = 0; i < 600; i++)); do
    line="$(grep -a "element $2 at " "$1/out.txt" | head -n 1 | tr -d '\r')" || true
    if [ -n "$line" ]; then
      xy="${line##* at }"
      echo "$((${xy% *} + $3)) $((${xy#* } + $4))"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

check_taps() {
  local dir="$1" w=960 h=540 window="" geo ww wh ox oy p rc=0
  # A Russian game first, so that the switch to English shows in the save.
  start_game "$dir" --no-vsync --input-script "Z:$dir/../first.txt"
  end_of_game 60 || true
  sed -i 's/"language":"[a-z]*"/"language":"ru"/' "$dir/save/autosave.json" 2>>"$dir/script.log" || true
  printf '%s\n' "20 locate settings/gear/button" "300 locate settings/language/en/button" \
    "600 locate settings/close/button" "900 quit" >"$dir/play.txt"
  start_game "$dir" --no-vsync --window-size ${w}x$h --input-script "Z:$dir/play.txt"
  window="$(game_window)" || true
  if [ -n "$window" ] && geo="$(xdotool getwindowgeometry --shell "$window")"; then
    ww="$(sed -n 's/^WIDTH=//p' <<<"$geo")"
    wh="$(sed -n 's/^HEIGHT=//p' <<<"$geo")"
    ox=$(((ww - w) / 2))
    oy=$((wh - h - ox))
    if p="$(element_at "$dir" settings/gear/button $ox $oy)"; then
      xdotool mousemove --window "$window" $p click 1  # a tap: the move and the click at once
    fi
    if p="$(element_at "$dir" settings/language/en/button $ox $oy)"; then
      xdotool mousemove --window "$window" $p sleep 0.3 click 1  # a resting click
    fi
    if p="$(element_at "$dir" settings/close/button $ox $oy)"; then
      xdotool mousemove --window "$window" $p click 1
    fi
  fi
  end_of_game 120 || rc=$?
  if shut_down_in_order "$rc" && grep -q '"language":"en"' "$dir/save/autosave.json" 2>>"$dir/script.log"; then
    say "  a tap on the settings sticker, a resting click on English, a tap on close: English kept"
  else
    check_failed "taps and clicks through xdotool" "$rc"
  fi
}

check_interrupt() {
  local rc=0
  start_game "$1" --no-vsync
  game_window >"$1/window.txt" || true
  sleep 1
  kill -INT "$game_pid" 2>>"$1/script.log" || true
  end_of_game 60 || rc=$?
  if shut_down_in_order "$rc"; then say "  Ctrl+C: the game shut down in order, exit 0"; else check_failed "Ctrl+C" "$rc"; fi
}

check_close() {
  local rc=0 window=""
  start_game "$1" --no-vsync
  window="$(game_window)" || true
  sleep 1
  [ -n "$window" ] && xdotool key --window "$window" alt+F4
  end_of_game 60 || rc=$?
  if shut_down_in_order "$rc"; then say "  Alt+F4: the game shut down in order, exit 0"; else check_failed "Alt+F4" "$rc"; fi
}

check_no_core_context() {
  local rc=0
  game_dir="$1"
  mkdir -p "$game_dir"
  MESA_GL_VERSION_OVERRIDE=3.0 GAME_STORAGE_ROOT="Z:$game_dir/save" "$wine" "$win/bin/lurrow.exe" \
    >"$game_dir/out.txt" 2>"$game_dir/err.txt" || rc=$?
  if [ "$rc" -eq 1 ] && grep -aq '^ERROR \[window\] WGL: no OpenGL 3.3 core context' "$game_dir/err.txt"; then
    say "  a driver offering OpenGL 3.0: $(grep -a '^ERROR \[window\]' "$game_dir/err.txt" | tr -d '\r'), exit 1"
  else
    check_failed "a driver offering OpenGL 3.0" "$rc"
  fi
}

# Whether two captures of the same size show the same picture: byte for byte,
# or but for a few values. The C libraries' sine, cosine and arc tangent
# differ in the last bit for some arguments (see saves across platforms), and
# a person a hair's breadth away changes a pixel at its edge; a real fault
# changes far more than one value in a thousand. Says how close they came.
pictures_match() {
  local a="$1" b="$2" verdict
  if [ "$(stat -c %s "$a")" != "$(stat -c %s "$b")" ]; then
    picture_match_text="of another size"
    return 1
  fi
  verdict="$({ cmp -l "$a" "$b" || true; } | awk -v total="$(stat -c %s "$a")" '
    function octal(s,  n, i) { n = 0; for (i = 1; i <= length(s); i++) n = n * 8 + substr(s, i, 1); return n }
    { d = octal($2) - octal($3); if (d < 0) d = -d; if (d > worst) worst = d; n++ }
    END {
      if (n == 0) { print "same byte for byte"; exit 0 }
      printf "the same but for %d of %d values, by at most %d of 255\n", n, total, worst
      exit (n * 1000 > total) ? 1 : 0
    }')"
  local rc=$?
  picture_match_text="$verdict"
  return "$rc"
}

# The same new game on both builds, frame for frame (--fixed-dt), with the
# pointer away from both windows (Windows tells a window about a pointer
# already over it; X does not).
check_picture() {
  local dir="$1" linux="$host/bin/lurrow" rc=0
  if [ ! -x "$linux" ]; then
    say "  the new game's picture: not compared, $host has no Linux game"
    return 0
  fi
  mkdir -p "$dir"
  xdotool mousemove 1919 1079
  local same=(--fresh-state --no-vsync --fixed-dt 0.0166667 --capture)
  ALSOFT_DRIVERS=null GAME_STORAGE_ROOT="$dir/linux-save" "$linux" "${same[@]}" "$dir/linux.ppm" >"$dir/linux.log" 2>&1 ||
    rc=$?
  start_game "$dir" "${same[@]}" "Z:$dir/windows.ppm"
  end_of_game 120 || rc=$?
  if [ "$rc" -ne 0 ] || [ ! -s "$dir/linux.ppm" ] || [ ! -s "$dir/windows.ppm" ]; then
    check_failed "the new game's picture" "$rc"
  elif pictures_match "$dir/linux.ppm" "$dir/windows.ppm"; then
    say "  a new game's picture (frame 61) is the Linux build's: $picture_match_text"
  else
    say "  a new game's picture differs from the Linux build's ($picture_match_text): see $dir/linux.ppm and $dir/windows.ppm"
    return 1
  fi
}

# A screen of twice the density (Wine told 192 dots per inch): a window of
# 640 x 360 screen coordinates draws 1280 x 720 pixels, the same picture as
# the 1280 x 720 one of check_picture. Wine's density is its prefix's, so it
# is put back at once.
check_density() {
  local dir="$1" rc=0 key='HKCU\Control Panel\Desktop' linux
  linux="$(dirname "$dir")/picture/linux.ppm"
  if [ ! -s "$linux" ]; then
    say "  twice the pixel density: not checked, there is no Linux picture to compare with"
    return 0
  fi
  mkdir -p "$dir"
  "$wineserver" -w
  "$wine" reg add "$key" /v LogPixels /t REG_DWORD /d 192 /f >"$dir/reg.log" 2>&1 || rc=$?
  "$wineserver" -w
  if [ "$rc" -eq 0 ]; then
    xdotool mousemove 1919 1079
    start_game "$dir" --fresh-state --no-vsync --fixed-dt 0.0166667 --window-size 640x360 --capture "Z:$dir/windows.ppm"
    end_of_game 120 || rc=$?
  fi
  "$wine" reg delete "$key" /v LogPixels /f >>"$dir/reg.log" 2>&1 || true
  "$wineserver" -w
  if [ "$rc" -ne 0 ]; then
    check_failed "twice the pixel density" "$rc"
  elif pictures_match "$linux" "$dir/windows.ppm"; then
    say "  at 192 dots per inch a 640 x 360 window draws the 1280 x 720 picture: $picture_match_text"
  else
    say "  at 192 dots per inch the picture is not the 1280 x 720 one ($picture_match_text): see $dir/windows.ppm"
    return 1
  fi
}

game_checks() {
  if [ ! -f "$win/bin/lurrow.exe" ]; then
    say "the game under Wine: not checked, the Windows build has no lurrow.exe"
    return 0
  fi
  local dir="$win/game-checks" rc=0
  rm -rf "$dir"
  mkdir -p "$dir"
  printf '%s\n' "5 quit" >"$dir/first.txt"
  say "the game under Wine, driven from outside:"
  check_taps "$dir/taps" || rc=1
  check_interrupt "$dir/interrupt" || rc=1
  check_close "$dir/close" || rc=1
  check_no_core_context "$dir/no-core-context" || rc=1
  check_picture "$dir/picture" || rc=1
  check_density "$dir/density" || rc=1
  return "$rc"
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
  # One Wine server for the whole run, with Wine's own services (started by
  # the first Wine process, which they outlive) started here with their
  # output in a log: a test that started them would hand them its output
  # pipe, and ctest would wait for that pipe until the test's timeout. The
  # server is ended before the game checks, which wait for it.
  "$wineserver" -p
  "$wine" cmd /c exit >"$win/wine-services.log" 2>&1
  ctest --test-dir "$win" --output-on-failure -j"$jobs" || first=$?
  skipped  # from this run's log, before a second run replaces it
  game_sound
  if [ "$first" -ne 0 ]; then
    # A Wine process now and then dies before main under load, with no
    # output: such a case gets one more run, named here; a test that fails
    # again fails the stage.
    say "running the failed cases once more:"
    sed -n 's/^[0-9]*:/  /p' "$win/Testing/Temporary/LastTestsFailed.log" || true
    ctest --test-dir "$win" --output-on-failure --rerun-failed || rc=$?
  fi
  "$wineserver" -k || true
  "$wineserver" -w
  cross_saves || rc=1
  game_checks || rc=1
  left_out
  return "$rc"
}

case "${1:-}" in
  build) build_all ;;
  test) run_tests ;;
  game)
    start_display
    wine_prefix
    game_checks
    ;;
  *)
    echo "usage: scripts/windows.sh build|test|game" >&2
    exit 2
    ;;
esac
