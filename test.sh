#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
#   1. the release build and every test (GL tests under xvfb-run),
#   2. the Windows build, cross-compiled with MinGW-w64, and its tests under
#      Wine (scripts/windows.sh; it uses step 1's host tools and packs),
#   3. the data-facing modules again under AddressSanitizer and UBSan,
#   4. the fuzz targets, each for a bounded time (FUZZ_SECONDS, default 20).
# QV_TEST_QUICK=1 runs step 1 only.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
jobs="$(nproc)"

# No test may replace a system file: /dev/null must still be the device
# after every stage (a test that renamed over it as root broke the machine).
check_machine() {
  if [ ! -c /dev/null ]; then
    echo "test.sh: /dev/null is no longer a character device after the $1 stage" >&2
    exit 1
  fi
}

echo "== release build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
check_machine release

[ "${QV_TEST_QUICK:-0}" = "1" ] && exit 0

echo "== Windows build and tests under Wine"
QV_JOBS="$jobs" scripts/windows.sh build
QV_JOBS="$jobs" scripts/windows.sh test
check_machine windows

echo "== sanitizer build and tests"
sanitized_tests=(log_tests core_tests window_tests app_tests navigator_tests resource_tests gfx_tests render_tests text_tests qvpack_tests
  save_tests save_game_tests state_tests events_tests runtime_tests records_tests systems_tests platform_tests l10n_tests
  engine_platform_tests
  audio_decode_tests audio_tests game_audio_tests audio_off_tests audio_mixer_tests audio_nodevice_tests
  lurrow_sim_tests game_render_tests
  ui_tests ui_layout_tests screens_tests screens_model_tests screens_fit_tests diorama_tests json_tests
  window_gl_tests gfx_gl_tests render_gl_tests text_gl_tests ui_gl_tests screens_gl_tests game_render_gl_tests
  people_gl_tests pack_roundtrip_gl_tests game_wav_gl_tests)
# -O1 with line tables only: the sanitizers' reports keep their file and line,
# and the build takes half the time of -O2 with full debug information.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DQV_SANITIZE=ON -DQV_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs" --target "${sanitized_tests[@]}" app_gl_tests
labels="$(IFS='|'; echo "^(${sanitized_tests[*]})\$")"
ctest --test-dir build-asan --output-on-failure -j"$jobs" -L "$labels"
# The game itself under the sanitizers, with leak checking, in the runs that
# start and end it (not the long scripted plays): the same suppressions as
# the windowed tests above.
LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan-gl.supp:print_suppressions=0" ALSOFT_DRIVERS=null \
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" build-asan/tests/app_gl_tests \
  --gtest_filter='LurrowGlTest.*:LurrowBootTest.*:LurrowQuitTest.*:AppWindowTest.*'
check_machine sanitizer

echo "== fuzzing"
FUZZ_SECONDS="${FUZZ_SECONDS:-20}" scripts/fuzz.sh
check_machine fuzzing
