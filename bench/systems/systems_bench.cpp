// FixedTick/1024: one fixed tick as the game screen runs it (lever energy
// drain, tram motion, gameplay runtime tick, crowd step) with 1024 people
// wandering, queued, knocked by the running tram and 32 of them carried in
// the player's drag chain. The tram does no damage here, so the crowd stays
// at 1024 however long the benchmark runs.
// CrowdFloor/1024: reads and writes every per-person array once - the memory
// floor of any pass over the crowd.
#include <benchmark/benchmark.h>

#include <math.h>
#include <string.h>

#include "bench/bench_folder.h"
#include "engine/log/log.h"
#include "game/events/game_events.h"
#include "game/runtime/game_app.h"
#include "game/save/storage.h"
#include "game/systems/crowd.h"
#include "game/systems/tram.h"

namespace {

GameApp g_app;

int64_t fixed_wall(void*) { return 1767225600000LL; }

void build_crowd(int people) {
  qv_log_set_level(QV_LOG_WARN);
  game_storage_set_root_override(bench_folder("systems_bench_").c_str(), nullptr, 0);
  if (!game_events_initialized()) {
    game_events_init();
    game_app_install_events();
  }
  game_app_register_documents();
  game_runtime_set_wall_clock(fixed_wall, nullptr);
  game_app_reset(&g_app);
  game_view_compute(&g_app.view, 1280, 720);
  game_app_build_state(&g_app, true, nullptr);
  g_app.started = true;
  GameWorld* w = &g_app.world;
  while (w->person_count < people) crowd_spawn_person(w, (uint32_t)(w->person_count % 4), 0, 0);
  w->tuning.tram_damage_base = 0.0f;
  w->tuning.drag_capacity = 32;
  tram_pull_lever(w);
  crowd_drag_begin(w, 0, 0.0f, 2.0f, true);
  game_events_end_tick();
}

void BM_FixedTick(benchmark::State& state) {
  build_crowd((int)state.range(0));
  GameWorld* w = &g_app.world;
  GameplayRuntime* rt = &g_app.sim.runtime;
  const float step = 1.0f / 60.0f;
  uint64_t n = 0;
  for (auto _ : state) {
    // The pointer circles the block, so the chain keeps moving and refilling.
    float a = (float)(n % 600) * 0.0104719755f;
    w->pointer_x = 6.0f * sinf(a);
    w->pointer_z = 3.0f * cosf(a);
    if (w->lever_energy < 0.5f) tram_pull_lever(w);
    tram_energy_drain(w, step);
    tram_move(w, step);
    gameplay_runtime_tick(rt, (double)step, fixed_wall(nullptr));
    crowd_step(w, step);
    if (++n % 60 == 0) game_events_end_tick();
  }
  state.SetItemsProcessed((int64_t)state.iterations() * w->person_count);
  state.counters["people"] = (double)crowd_counts(w).total;
  state.counters["carried"] = (double)w->drag.count;
}
BENCHMARK(BM_FixedTick)->Name("FixedTick")->Arg(1024);

void BM_CrowdFloor(benchmark::State& state) {
  build_crowd((int)state.range(0));
  // Every per-person array is a contiguous part of the record: one read and
  // one write of each of its words.
  uint64_t* words = (uint64_t*)&g_app.world.people;
  size_t count = sizeof(CrowdPeople) / sizeof(uint64_t);
  uint64_t key = 1;
  for (auto _ : state) {
    for (size_t i = 0; i < count; ++i) words[i] ^= key;
    benchmark::ClobberMemory();
    key = key * 6364136223846793005ull + 1;
  }
  state.SetItemsProcessed((int64_t)state.iterations() * state.range(0));
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)sizeof(CrowdPeople) * 2);
}
BENCHMARK(BM_CrowdFloor)->Name("CrowdFloor")->Arg(1024);

}  // namespace
