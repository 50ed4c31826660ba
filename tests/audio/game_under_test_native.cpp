// The game of this build (LURROW_EXE), started directly.
#include <signal.h>

#include "tests/audio/game_under_test.h"

std::string game_missing(void) { return ""; }

// GLFW takes a focus-out event as the window manager's word.
GameFocusLoss game_focus_loss(void) { return GAME_FOCUS_EVENT; }

bool game_start(ChildProcess* child, const std::string& save_root) {
  return child->start(LURROW_EXE, {"--save-root", save_root, "--no-vsync"});
}

int game_quit_signal(void) { return SIGTERM; }
