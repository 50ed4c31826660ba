// Shared by the tests of how a run of the game ends when something outside
// it goes wrong: the save folder in the test's own, the save's sequence
// number, the moment the game has started, and a quit as a player gives it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iterator>
#include <string>

#include "engine/platform/platform.h"
#include "tests/app/temp_game_dir.h"
#include "tests/support/child_process.h"
#include "tests/support/window_probe.h"


inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline long long save_seq(const std::string& path) {
  std::string text = read_file(path);
  size_t at = text.find("\"save_seq\":");
  return at == std::string::npos ? -1 : std::stoll(text.substr(at + 11));
}

// The game has built its state (and so holds the save folder) once it asks
// for the music pack.
inline bool wait_until_started(const ChildProcess& child) { return child.wait_for_output("music.qvpack", 30.0); }

class LurrowQuitTest : public ::testing::Test {
 protected:
  void SetUp() override { qv_platform_set_env("GAME_STORAGE_ROOT", dir.save_root().c_str()); }
  void TearDown() override { qv_platform_set_env("GAME_STORAGE_ROOT", nullptr); }
  std::string primary() const { return dir.save_root() + "/autosave.json"; }
  TempGameDir dir;
};

// Ends the game as a player would: SIGTERM where the system delivers one,
// else the close button of its window.
inline void quit_game(ChildProcess* child) {
  if (child->send(SIGTERM)) return;
  if (ProbeWindow w = probe_find_window("Lurrow", 20.0)) probe_send_close(w);
}
