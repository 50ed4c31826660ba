#!/usr/bin/env bash
# The game's frame and start-up as ratios to floors measured in the same
# run, in turns, round by round (this machine is shared and its load changes
# from one minute to the next):
#   new game frame    --frame-stats cpu_ms_median of a new game
#   late game frame   the same on the bot's save after one simulated hour
#   floor             a window clear and three full-screen passes
#                     (lurrow-bench FloorClearThreePasses, the same window size)
#   start-up          --frame-stats first_scene_ms of the new game against a
#                     bare window's first frame (lurrow-bench-window)
# Prints each round and the medians of the rounds' ratios.
#
#   scripts/frame-ratio.sh [ROUNDS] [FRAMES]     (default 5 rounds of 200 frames)
# Needs a build in build/ (or BUILD=...); runs under xvfb-run. The bot's save
# is made once into $OUT (default build/frame-ratio).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
OUT=${OUT:-$BUILD/frame-ratio}
ROUNDS=${1:-5}
FRAMES=${2:-200}
BIN=$PWD/$BUILD/bin
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
export ALSOFT_DRIVERS=null

# The number after "key": in a JSON text.
field() { grep -o "\"$1\": *[-0-9.]*" <<<"$2" | head -n1 | sed 's/.*: *//'; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }

if [ ! -f "$OUT/late/autosave.json" ]; then
  mkdir -p "$OUT/late"
  "$BIN/lurrow-sim" --save-root "$OUT/late" --wall-clock-ms 1767225600000 --log-level warn --bot --seconds 3600 \
    --report "$OUT/late/report.json" > "$OUT/sim.log" 2>&1
fi
echo "$FRAMES quit" > "$OUT/quit.txt"

run_xvfb() { xvfb-run -a -s "-screen 0 1280x720x24" "$@"; }

game() {  # game NAME [ARGS...]: the --frame-stats text of one run
  local name=$1
  shift
  rm -rf "$OUT/run_$name" && mkdir -p "$OUT/run_$name"
  if [ "$name" = late ]; then cp "$OUT/late/autosave.json" "$OUT/run_$name/"; fi
  run_xvfb "$BIN/lurrow" --no-vsync --fixed-dt 0.0166667 --disable-autosave --log-level warn \
    --save-root "$OUT/run_$name" --input-script "$OUT/quit.txt" --frame-stats "$OUT/stats_$name.json" "$@" \
    > "$OUT/game_$name.log" 2>&1
  cat "$OUT/stats_$name.json"
}

floor() {  # milliseconds of one floor frame
  run_xvfb "$BIN/lurrow-bench" --benchmark_filter=FloorClearThreePasses --benchmark_format=csv 2> "$OUT/floor.log" |
    awk -F, '/FloorClearThreePasses/ { print $3 }'
}

: > "$OUT/rounds.txt"
printf "%-6s %9s %9s %9s %9s %9s %9s %9s %9s\n" round floor_ms new_ms late_ms new_x late_x window_ms start_ms start_x
for ((r = 1; r <= ROUNDS; ++r)); do
  f1=$(floor)
  bare=$(field first_frame_ms "$(run_xvfb "$BIN/lurrow-bench-window" 2> "$OUT/window.log")")
  new=$(game new --fresh-state)
  late=$(game late)
  f2=$(floor)
  fl=$(awk -v a="$f1" -v b="$f2" 'BEGIN { print (a + b) / 2 }')
  nm=$(field cpu_ms_median "$new")
  lm=$(field cpu_ms_median "$late")
  sm=$(field first_scene_ms "$new")
  line=$(printf "%-6s %9.3f %9.3f %9.3f %9s %9s %9.1f %9.1f %9s" "$r" "$fl" "$nm" "$lm" "$(ratio "$nm" "$fl")" \
    "$(ratio "$lm" "$fl")" "$bare" "$sm" "$(ratio "$sm" "$bare")")
  echo "$line" | tee -a "$OUT/rounds.txt"
done
printf "%-6s %9s %9s %9s %9s %9s %9s %9s %9s\n" median \
  "$(awk '{ print $2 }' "$OUT/rounds.txt" | median)" "$(awk '{ print $3 }' "$OUT/rounds.txt" | median)" \
  "$(awk '{ print $4 }' "$OUT/rounds.txt" | median)" "$(awk '{ print $5 }' "$OUT/rounds.txt" | median)" \
  "$(awk '{ print $6 }' "$OUT/rounds.txt" | median)" "$(awk '{ print $7 }' "$OUT/rounds.txt" | median)" \
  "$(awk '{ print $8 }' "$OUT/rounds.txt" | median)" "$(awk '{ print $9 }' "$OUT/rounds.txt" | median)"
