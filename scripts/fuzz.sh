#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/<area>/) with clang in build-fuzz and runs
# each for a bounded time, as many at once as there are cores. FUZZ_SECONDS
# sets the time per target (default 30); further arguments are passed to
# every target. Corpora stay in
# build-fuzz/corpus/<target> between runs; crash inputs land in
# build-fuzz/artifacts/. Exits 1 when any target finds a crash.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-30}"
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_FUZZ=ON \
  -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target qv_fuzz_all -j"$(nproc)"
mkdir -p "$build/artifacts"

# One target for its time; its verdict in the output, its log beside it.
run_target() {
  local target="$1" name corpus seeds
  shift
  name="$(basename "$target")"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds="$build/fuzz-bin/seeds/${name}_seeds"
  [ -x "$seeds" ] && "$seeds" "$corpus"
  echo "fuzz: $name for ${seconds}s"
  if "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" \
      "$@" "$corpus" >"$build/$name.log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$build/$name.log" | sed "s/^/fuzz: $name /" || true
  else
    echo "fuzz: $name FAILED (log: $build/$name.log)" >&2
    tail -n 40 "$build/$name.log" >&2
    return 1
  fi
}

# Each target is single-threaded: as many run at once as there are cores.
jobs="$(nproc)"
status=0
found=0
running=0
for target in "$build"/fuzz-bin/*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  found=1
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  run_target "$target" "$@" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
[ "$found" -eq 1 ] || echo "fuzz: no fuzz targets were built" >&2
exit "$status"
