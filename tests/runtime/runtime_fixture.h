// A built game state for the runtime's tests: the bus, the documents and the
// save system in memory (fresh state: nothing is read or written), a fixed
// simulated wall clock, and helpers to drive frames with pointer input.
#pragma once

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "engine/core/hash.h"
#include "game/events/game_events.h"
#include "game/runtime/game_app.h"
#include "game/runtime/gameplay_documents.h"
#include "game/save/storage.h"
#include "game/state/state_events.h"

class RuntimeTest : public ::testing::Test {
 protected:
  static GameApp app;
  static int64_t wall;
  static int64_t wall_clock(void*) { return wall; }

  GameplayRuntime* rt() { return &app.sim.runtime; }
  GameWorld* world() { return &app.world; }

  void SetUp() override {
    wall = 1767225600000LL;
    // Nothing here should write a save, but a New Game does: keep it in a scratch folder.
    std::string root = std::string(::testing::TempDir()) + "runtime_tests_save";
    game_storage_set_root_override(root.c_str(), nullptr, 0);
    game_events_init();
    game_app_install_events();
    game_app_register_documents();
    game_runtime_set_wall_clock(wall_clock, nullptr);
    game_app_reset(&app);
    game_view_compute(&app.view, 1280, 720);
    game_app_build_state(&app, true, nullptr);
    app.started = true;
  }
  void TearDown() override {
    game_runtime_set_wall_clock(nullptr, nullptr);
    game_state_set_events(nullptr);
    game_events_shutdown();
    game_storage_set_root_override("", nullptr, 0);
  }

  GameInput input_at(float x, float z, bool down, bool pressed, bool released) {
    GameInput in;
    memset(&in, 0, sizeof in);
    in.framebuffer_width = 1280;
    in.framebuffer_height = 720;
    GameInputPointer& p = in.pointer[0];
    game_view_ground_to_pointer(&app.view, 1280, 720, x, z, &p.x, &p.y);
    p.active = p.mouse = true;
    p.pressure = 1.0f;
    p.down[0] = down;
    p.pressed[0] = pressed;
    p.released[0] = released;
    return in;
  }

  void frame(const GameInput* in, float dt = 1.0f / 60.0f) { game_frame(&app, in, dt, true); }

  // Events of the current frame of one type.
  uint32_t count_events(const char* name) {
    uint32_t count = 0, n = 0;
    const game_event* log = game_events_log(&count);
    for (uint32_t i = 0; i < count; ++i) n += log[i].type == qv_hash64_str(name) ? 1 : 0;
    return n;
  }
};
