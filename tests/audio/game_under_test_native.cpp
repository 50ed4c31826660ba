// The game of this build (LURROW_EXE), started directly.
#include <signal.h>

#include "tests/audio/game_under_test.h"

std::string game_missing(void) { return ""; }

std::string game_unfocused_click_missing(void) { return ""; }

bool game_start(ChildProcess* child, const std::string& save_root) {
  return child->start(LURROW_EXE, {"--save-root", save_root, "--no-vsync"});
}

int game_quit_signal(void) { return SIGTERM; }
