#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts the game.
# Options are passed to the game: ./run.sh --no-vsync --window-size 1600x900
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target lurrow
exec build/bin/lurrow "$@"
