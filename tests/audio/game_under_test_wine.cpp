// The Windows build's game under Wine, from a Linux test: QV_WINDOWS_GAME
// names its lurrow.exe and QV_WINE the Wine loader (the Windows build's test
// entry sets both; WINEPREFIX and DISPLAY come from scripts/windows.sh).
// Wine maps the Linux root to drive Z:.
#include <signal.h>

#include "engine/platform/platform.h"
#include "tests/audio/game_under_test.h"

namespace {

std::string env(const char* name) {
  const char* v = qv_platform_getenv(name);
  return v ? v : "";
}

}  // namespace

std::string game_missing(void) {
  std::string exe = env("QV_WINDOWS_GAME");
  if (exe.empty() || env("QV_WINE").empty()) return "QV_WINDOWS_GAME and QV_WINE are not set (the Windows build's test entry sets them)";
  if (!qv_platform_file_exists(exe.c_str())) return "the Windows build has no game: " + exe + " is not there";
  return "";
}

// Wine deactivates its window when X's focus leaves for a window not its
// own (an event sent to it changes nothing: the click after it started the
// music at once), and activates it on a click.
GameFocusLoss game_focus_loss(void) { return GAME_FOCUS_MOVED; }

bool game_start(ChildProcess* child, const std::string& save_root) {
  ChildOptions options;
  options.env = {{"WINEDEBUG", "-all"}};
  return child->start(env("QV_WINE"), {env("QV_WINDOWS_GAME"), "--save-root", "Z:" + save_root, "--no-vsync"}, options);
}

// Wine makes it a Ctrl+C, which the game takes as a quit request.
int game_quit_signal(void) { return SIGINT; }
