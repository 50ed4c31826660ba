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
// How the test takes the focus from the game's window:
// - GAME_FOCUS_EVENT: a focus-out event sent to the window; a click then
//   lands in it without the focus, and a focus-in event gives it back.
// - GAME_FOCUS_MOVED: X's input focus moved to the root window for real; a
//   click then gives the window its focus back first, as a click into a
//   Windows window activates it, so no click arrives without the focus.
enum GameFocusLoss { GAME_FOCUS_EVENT, GAME_FOCUS_MOVED };
GameFocusLoss game_focus_loss(void);
// Starts the game with its saves in `save_root`, a folder of the test's.
bool game_start(ChildProcess* child, const std::string& save_root);
// The signal that asks the running game to quit in order.
int game_quit_signal(void);
