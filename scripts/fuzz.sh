#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/<area>/) with clang in build-fuzz and runs
# each for a bounded time. FUZZ_SECONDS sets the time per target (default 30);
# further arguments are passed to every target. Corpora stay in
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
status=0
found=0
for target in "$build"/fuzz-bin/*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  found=1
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
    status=1
  fi
done
[ "$found" -eq 1 ] || echo "fuzz: no fuzz targets were built" >&2
exit "$status"
