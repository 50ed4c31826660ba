#include "tests/save/game_save_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "game/events/game_events.h"
#include "game/runtime/game_view.h"
#include "game/save/storage.h"
#include "game/state/state_events.h"

namespace game_save_test {

GameApp GameSaveTest::app;
int64_t GameSaveTest::wall = 1767225600000LL;
int64_t GameSaveTest::monotonic = 0;

namespace {

int64_t wall_clock(void*) { return GameSaveTest::wall; }
int64_t monotonic_clock(void*) { return GameSaveTest::monotonic; }

void capture_sink(int level, const char*, const char* message, void* user) {
  static_cast<GameSaveTest*>(user)->lines.push_back({level, message});
}

}  // namespace

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Does not follow links, so a dangling link still counts as existing.
bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

qv_json_value* Json::fragment(const char* name) const { return qv_json_get(qv_json_get(root(), "features"), name); }

void GameSaveTest::SetUp() {
  char made[1024];
  ASSERT_TRUE(qv_platform_make_temp_dir("game_save_test_", made, sizeof made));
  base = made;
  root = base + "/saves";
  game_storage_set_root_override(root.c_str(), nullptr, 0);
  qv_log_set_level(QV_LOG_INFO);
  qv_log_reset_unique_for_tests();
  qv_log_add_sink(capture_sink, this);
}

void GameSaveTest::TearDown() {
  // Stopped first, while the log sink and the save folder are still in place for the shutdown.
  if (app.runtime_ready) stop();
  qv_log_remove_sink(capture_sink, this);
  game_storage_set_root_override("", nullptr, 0);
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
}

game_save_load_report GameSaveTest::boot() {
  if (app.runtime_ready) stop();
  game_events_init();
  game_app_install_events();
  game_app_register_documents();
  // The clocks and documents are in place before the state is built, and the load report is read
  // after that.
  game_runtime_set_wall_clock(wall_clock, nullptr);
  game_save_set_clocks(monotonic_clock, wall_clock, nullptr);
  game_app_reset(&app);
  game_view_compute(&app.view, 1280, 720);
  game_app_build_state(&app, false, nullptr);
  app.started = true;
  return app.load_report;
}

void GameSaveTest::play(int frames) {
  for (int i = 0; i < frames; ++i) {
    // A 60 Hz frame rounded up to whole milliseconds: 60 frames move the clocks by 1020 ms but the
    // game by one second.
    wall += 17;
    monotonic += 17;
    game_frame(&app, nullptr, 1.0f / 60.0f, false);
  }
}

bool GameSaveTest::stop() {
  bool ok = game_app_shutdown_state(&app, false);
  game_runtime_set_wall_clock(nullptr, nullptr);
  game_state_set_events(nullptr);
  game_events_shutdown();
  return ok;
}

std::vector<std::string> GameSaveTest::warnings() const {
  std::vector<std::string> out;
  for (const Line& l : lines)
    if (l.level == QV_LOG_WARN) out.push_back(l.text);
  return out;
}

}  // namespace game_save_test
