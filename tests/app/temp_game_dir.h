// Test helper: a temporary folder that holds a save root, and, on request, a
// copy of the game (executable and packs) whose packs a test may damage.
#pragma once

#include <filesystem>
#include <string>

#include "engine/platform/platform.h"

// A text with its paths as "/"-separated: the game names the folders it finds
// itself in the system's way ("\" on Windows), the tests write "/".
inline std::string forward_slashes(std::string text) {
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

class TempGameDir {
 public:
  TempGameDir() {
    char made[1024];
    root_ = qv_platform_make_temp_dir("lurrow-test-", made, sizeof made) ? made : "";
    std::filesystem::create_directories(save_root());
  }
  ~TempGameDir() {
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  std::string root() const { return root_; }
  std::string save_root() const { return root_ + "/saves"; }
  // Copies the executable (under its own name) and its assets folder;
  // returns the copy's path.
  std::string copy_game(const std::string& exe) const {
    namespace fs = std::filesystem;
    fs::path from = fs::path(exe).parent_path();
    fs::path to = fs::path(root_) / "game";
    fs::create_directories(to / "assets");
    fs::copy_file(exe, to / fs::path(exe).filename());
    for (const char* pack : {"game.qvpack", "music.qvpack"})
      fs::copy_file(from / "assets" / pack, to / "assets" / pack);
    return (to / fs::path(exe).filename()).string();
  }
  std::string game_pack() const { return root_ + "/game/assets/game.qvpack"; }

 private:
  std::string root_;
};
