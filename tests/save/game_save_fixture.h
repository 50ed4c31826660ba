// Fixture of the save tests that run the game's own documents: a temporary
// save folder, the game state built from it exactly as the game's boot poll
// builds it, frames of play, the shut-down save, and a log capture.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/runtime/game_app.h"
#include "game/save/save.h"
#include "tests/json/json_text.h"
#include "tests/support/save_text.h"

namespace game_save_test {

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);
bool exists(const std::string& path);

// A parsed JSON document (owned) with a few helpers for editing saves. The
// save's checksum is dropped, as in any edit by hand: an edited save that
// kept it would be damaged.
struct Json {
  JsonDoc doc;
  explicit Json(const std::string& text) : doc(save_text_unsealed(text)) {}
  qv_json_value* root() const { return doc.root(); }
  qv_json_arena* arena() { return doc.arena(); }
  qv_json_value* fragment(const char* name) const;  // features.<name>
  std::string print() const { return json_print(root()); }
};

class GameSaveTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // Builds the game state from the save folder, as the game does at start-up.
  game_save_load_report boot();
  // Runs frames of 1/60 s with autosave ticking.
  void play(int frames);
  // The shut-down: documents stored, the final save written.
  bool stop();

  std::string path(const char* name) const { return root + "/" + name; }
  std::string primary() const { return path("autosave.json"); }
  std::string backup() const { return path("autosave.bak"); }
  std::vector<std::string> warnings() const;

  static GameApp app;
  static int64_t wall;       // simulated clocks, advanced by play()
  static int64_t monotonic;
  std::string base;
  std::string root;
  struct Line {
    int level;
    std::string text;
  };
  std::vector<Line> lines;
};

}  // namespace game_save_test
