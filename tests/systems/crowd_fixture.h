// A world for the systems' tests: the new-world crowd of the game, the bus
// running, helpers that put a person somewhere in a given phase.
#pragma once

#include <gtest/gtest.h>

#include <string.h>

#include "engine/core/hash.h"
#include "game/events/game_events.h"
#include "game/records/game_sim.h"
#include "game/records/game_world.h"
#include "game/runtime/gameplay_documents.h"
#include "game/systems/crowd.h"
#include "game/systems/tram.h"

class WorldTest : public ::testing::Test {
 protected:
  static GameWorld world;
  static GameSim sim;

  void SetUp() override {
    game_events_init();
    memset(&world, 0, sizeof world);
    memset(&sim, 0, sizeof sim);
    game_world_rebuild(&world, &sim);
  }
  void TearDown() override { game_events_shutdown(); }

  // Empties the block (keeps tuning, tram and bounds).
  void empty_block() { crowd_clear(&world); }

  // A plain normal person wandering at (x, z), facing +z.
  int add_person(float x, float z, uint8_t tier = 0) {
    world.runtime_driven = true;
    int before = world.person_count;
    crowd_spawn_person(&world, tier, 0, 0);
    int s = -1;
    for (int i = 0; i < world.person_count; ++i) {
      if (crowd_stable_id(&world, i) == world.next_stable_id - 1) s = i;
    }
    (void)before;
    CrowdPeople& p = world.people;
    crowd_detail_reset(s);
    p.x[s] = x;
    p.z[s] = z;
    return s;
  }

  void crowd_detail_reset(int s) {
    CrowdPeople& p = world.people;
    if (p.queue_index[s] >= 0) {
      // Take the newcomer out of the queue without moving anyone.
      p.queue_index[s] = -1;
    }
    p.phase[s] = PHASE_WANDER;
    p.phase_time[s] = 0.0f;
    p.lift[s] = 0.0f;
    p.vx[s] = p.vz[s] = p.vy[s] = 0.0f;
    p.yaw[s] = p.desired_yaw[s] = 0.0f;
    p.social_cooldown[s] = 100.0f;
  }

  // The tram placed at track angle theta, running at full energy.
  void tram_at(float theta, float energy = 1.0f) {
    world.tram_running = true;
    world.lever_energy = energy;
    world.tram_angle = theta;
    tram_move(&world, 0.0f);
  }

  uint32_t kill_events() {
    uint32_t count = 0, kills = 0;
    const game_event* log = game_events_log(&count);
    for (uint32_t i = 0; i < count; ++i) kills += log[i].type == qv_hash64_str("crowd.kill") ? 1 : 0;
    return kills;
  }
};
