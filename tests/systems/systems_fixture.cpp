#include "systems_fixture.h"

#include <stdlib.h>
#include <string.h>

#include "engine/core/hash.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "game/events/game_events.h"
#include "game/systems/wallet.h"
#include "game/systems/crowd.h"
#include "game/systems/upgrade_catalogue.h"
#include "game/state/progression.h"

int64_t g_test_wall_ms = 1767225600000LL;

namespace {

int64_t test_clock(void*) { return g_test_wall_ms; }

bool g_global_done = false;

void capture(int level, const char*, const char* message, void* user) {
  static_cast<LogLines*>(user)->lines.push_back({level, message});
}

}  // namespace

LogLines::LogLines() { qv_log_add_sink(capture, this); }
// The log was handed a raw pointer to this object, so the sink has to go before the object does.
LogLines::~LogLines() { qv_log_remove_sink(capture, this); }
int LogLines::count(const std::string& text) const {
  int n = 0;
  for (const auto& l : lines) n += l.second == text;
  return n;
}

void SystemsTest::SetUp() {
  if (!g_global_done) {
    // Nothing of the tests may reach the user's save folder.
    static char root[1024];
    if (qv_platform_make_temp_dir("lurrow_systems_tests_", root, sizeof root))
      qv_platform_set_env("GAME_STORAGE_ROOT", root);
    game_events_init();
    game_app_install_events();
    game_app_register_documents();
    upgrade_catalogue_install();
    g_global_done = true;
  }
  g_test_wall_ms = 1767225600000LL;
  game_runtime_set_wall_clock(test_clock, nullptr);
  game_events_end_tick();
  app = static_cast<GameApp*>(calloc(1, sizeof(GameApp)));
  game_app_reset(app);
  new_game();
}

void SystemsTest::TearDown() {
  game_events_end_tick();
  free(app);
  app = nullptr;
}

void SystemsTest::new_game() {
  game_app_build_state(app, true, nullptr);
  app->started = true;
}

void SystemsTest::frames(int n, float dt) {
  GameInput input;
  memset(&input, 0, sizeof input);
  input.framebuffer_width = 1280;
  input.framebuffer_height = 720;
  for (int i = 0; i < n; ++i) {
    // Cut to whole milliseconds: a dt of 1/60 s moves the clock by 16, so 60 frames add 960 ms,
    // not 1000.
    g_test_wall_ms += (int64_t)(dt * 1000.0f);
    game_frame(app, &input, dt, true);
  }
}

std::vector<GameplayEffect> SystemsTest::effects(int kind) const {
  std::vector<GameplayEffect> out;
  const GameplayRuntime& r = app->sim.runtime;
  for (uint32_t n = 0; n < r.effect_count; ++n) {
    // The queue is a ring, so entry n is found at head + n, wrapped at the capacity.
    const GameplayEffect& e = r.effect[(r.effect_head + n) % GAME_EFFECT_QUEUE_CAP];
    if (kind < 0 || (int)e.kind == kind) out.push_back(e);
  }
  return out;
}

int64_t SystemsTest::wallet() const { return wallet_balance(&app->sim); }

void SystemsTest::give_coins(int64_t coins) { wallet_credit(&app->sim, coins, "loot:box"); }

int SystemsTest::level(const char* track) const { return progression_level(progression_find_track(track)); }

bool SystemsTest::command(uint32_t kind, uint64_t id0, int32_t i0, int32_t i1, float f0) {
  GameplayCommand cmd;
  memset(&cmd, 0, sizeof cmd);
  cmd.kind = kind;
  cmd.id0 = id0;
  cmd.i0 = i0;
  cmd.i1 = i1;
  cmd.f0 = f0;
  return gameplay_command(&app->sim.runtime, &cmd);
}

int SystemsTest::bus_count(const char* name) const {
  uint32_t n = 0;
  const game_event* log = game_events_log(&n);
  int c = 0;
  for (uint32_t i = 0; i < n; ++i) c += log[i].type == qv_hash64_str(name);
  return c;
}

int32_t SystemsTest::place_person(float x, float z) {
  GameWorld& w = app->world;
  for (int32_t i = 0; i < w.person_count; ++i) {
    if (w.people.phase[i] != PHASE_WANDER || w.people.tutorial_role[i] != TUTORIAL_ROLE_NONE) continue;
    bool taken = false;
    for (int32_t s : placed) taken = taken || s == i;
    if (taken) continue;
    placed.push_back(i);
    w.people.x[i] = x;
    w.people.z[i] = z;
    return i;
  }
  // No free wanderer is left; check for -1 before using the result as an index.
  return -1;
}
