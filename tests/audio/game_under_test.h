// Test fixture: the game the WAV test plays, as a child process driven
// through its X window. One file per variant, chosen by CMake:
// game_under_test_native.cpp (this build's lurrow), game_under_test_wine.cpp
// (the Windows build's lurrow.exe under Wine, named by that build's test
// entry). Where its sound goes is audio_output.h's (output_to_file before
// each start).
#pragma once

#include <string>

#include "tests/support/child_process.h"

// Empty, or why this build has no game to play (the test is skipped with it).
std::string game_missing(void);
// Empty, or why a click cannot reach this game's window while it has no
// focus (the test then leaves that step out and says why).
std::string game_unfocused_click_missing(void);
// Starts the game with its saves in `save_root`, a folder of the test's.
bool game_start(ChildProcess* child, const std::string& save_root);
// The signal that asks the running game to quit in order.
int game_quit_signal(void);
