// A built game (fresh state, nothing written), the string table, the game's
// navigator and a UI context over fake fonts (10 units per byte at size 20)
// with a simulated mouse. Each step builds one interface frame through the
// screens, then runs one game frame (the navigator carries out requests).
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/navigator/navigator.h"
#include "engine/core/core.h"
#include "engine/ui/ui.h"
#include "game/events/game_events.h"
#include "game/l10n/l10n.h"
#include "game/runtime/game_app.h"
#include "game/runtime/gameplay_runtime.h"
#include "game/save/save.h"
#include "game/save/storage.h"
#include "game/screens/hud.h"
#include "game/screens/screens.h"
#include "game/state/doc_settings.h"
#include "game/state/state_events.h"

inline void screens_fake_measure(uint32_t, const char*, uint32_t n, float size, float spacing, float* w, float* h,
                                 void*) {
  *w = (float)n * 10.0f * size / 20.0f + (n > 1 ? spacing * (float)(n - 1) : 0.0f);
  *h = size;
}
inline qv_ui_font_metrics screens_fake_metrics(uint32_t, void*) { return {1000.0f, 800.0f, -200.0f}; }

class ScreensTest : public ::testing::Test {
 protected:
  static GameApp app;
  static int64_t wall;
  static int64_t wall_clock(void*) { return wall; }

  std::vector<uint8_t> memory;
  qv_ui_context* ui = nullptr;
  qv_pointer mouse{};
  bool was_down = false;
  float width = 1280, height = 720;
  float time = 0;
  std::string save_root;

  void SetUp() override {
    wall = 1767225600000LL;
    // One save folder per test process: tests run in parallel, and a folder
    // another running process holds is not saved to (it shows the notice).
    save_root = std::string(::testing::TempDir()) + "screens_tests_save_" + std::to_string(getpid());
    game_storage_set_root_override(save_root.c_str(), nullptr, 0);
    qv_frame_arena_create(524288);
    game_events_init();
    game_app_install_events();
    l10n_init(l10n_builtin_table());
    settings_set_language_applier(l10n_settings_applier, nullptr);
    game_app_register_documents();
    game_runtime_set_wall_clock(wall_clock, nullptr);
    game_app_reset(&app);
    game_view_compute(&app.view, 1280, 720);
    GameNavigatorHooks hooks = game_nav_hooks();
    game_app_build_state(&app, true, &hooks);
    game_nav_init(&app);
    app.started = true;
    qv_ui_init();
    qv_ui_config cfg = qv_ui_game_config();
    memory.assign(qv_ui_memory_size(&cfg), 0);
    ui = qv_ui_create(memory.data(), memory.size(), &cfg);
    qv_ui_font_api api = {screens_fake_measure, screens_fake_metrics, nullptr};
    uint32_t fonts[3] = {1, 2, 3};
    qv_ui_set_fonts(ui, fonts, 3, &api);
    mouse.active = true;
    mouse.pressure = 1;
  }
  void TearDown() override {
    qv_ui_destroy(ui);
    qv_ui_shutdown();
    game_nav_shutdown();
    game_runtime_set_wall_clock(nullptr, nullptr);
    game_state_set_events(nullptr);
    game_events_shutdown();
    game_storage_set_root_override("", nullptr, 0);
    qv_frame_arena_destroy();
    std::error_code ec;
    std::filesystem::remove_all(save_root, ec);
  }

  // Full play: the tutorial is skipped.
  void finish_tutorial() {
    GameplayCommand cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.kind = GAMEPLAY_CMD_ONBOARDING_SKIP;
    gameplay_command(&app.sim.runtime, &cmd);
    step(-10, -10, false);
  }

  // One interface frame with the mouse at (x, y) in layout units, then one
  // game frame with the same pointer.
  void step(float x, float y, bool down, float dt = 1.0f / 60.0f) {
    mouse.dx = x - mouse.x;
    mouse.dy = y - mouse.y;
    mouse.x = x;
    mouse.y = y;
    mouse.buttons[0] = {down, down && !was_down, !down && was_down, x, y, x, y};
    was_down = down;
    time += dt;
    qv_frame_arena_reset();
    qv_ui_begin(ui, width, height, dt, &mouse, 1);
    screens_build(ui, &app, time);
    qv_ui_end(ui);
    GameInput in;
    memset(&in, 0, sizeof in);
    in.framebuffer_width = (int32_t)width;
    in.framebuffer_height = (int32_t)height;
    in.pointer[0].active = in.pointer[0].mouse = true;
    in.pointer[0].x = x;
    in.pointer[0].y = y;
    in.pointer[0].down[0] = down;
    in.pointer[0].pressed[0] = mouse.buttons[0].pressed;
    in.pointer[0].released[0] = mouse.buttons[0].released;
    game_frame(&app, &in, dt, true);
  }
  // The game reaches rank level `rank`: that rank's choice comes due.
  bool reach_rank(int32_t rank) {
    GameplayCommand cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.kind = GAMEPLAY_CMD_REACH_RANK;
    cmd.i0 = rank;
    return gameplay_command(&app.sim.runtime, &cmd);
  }
  bool rect(const char* id, qv_layout_rect* r) { return qv_ui_element_rect(ui, qv_ui_id(id), r); }
  // Moves onto the element, presses and releases it.
  void click(const char* id) {
    qv_layout_rect r{};
    ASSERT_TRUE(rect(id, &r)) << id;
    float x = r.x + r.width / 2, y = r.y + r.height / 2;
    step(x, y, false);
    step(x, y, true);
    step(x, y, false);
    step(x, y, false);
  }
  // Rests the pointer on an element for two frames (hover needs one).
  void hover(const char* id) {
    qv_layout_rect r{};
    ASSERT_TRUE(rect(id, &r)) << id;
    step(r.x + r.width / 2, r.y + r.height / 2, false);
    step(r.x + r.width / 2, r.y + r.height / 2, false);
  }
  // Every text line of the last layout; whether one of them holds `t`.
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    qv_layout_commands cmds = qv_ui_commands(ui);
    for (uint32_t i = 0; i < cmds.count; ++i)
      if (cmds.items[i].type == QV_LAYOUT_CMD_TEXT)
        out.emplace_back(cmds.items[i].text.chars, (size_t)cmds.items[i].text.length);
    return out;
  }
  bool shows(const std::string& t) {
    for (const std::string& line : texts())
      if (line.find(t) != std::string::npos) return true;
    return false;
  }
  const char* top() {
    uint32_t t = nav_top(nullptr);
    return t == NAV_NO_SCREEN ? "" : nav_screen_name(t);
  }
};

inline GameApp ScreensTest::app;
inline int64_t ScreensTest::wall;
