// The crowd: every person's slot in the world's parallel arrays, spawning,
// the initial population and the stop queue, claiming by carriers, placing
// on the rails, the player's drag chain, the per-tick crowd step, and the
// export to and rebuild from the document staging list.
//
// Capacity: 1024 slots; appending beyond them aborts (the budget cap keeps
// the world below it). Bad tier or variant values are refused (false).
// Non-finite pointer points are ignored. Headless, no allocation.
#pragma once

#include <stdint.h>

#include "game/records/game_world.h"

// Scene bounds and keep-out areas.
#define CROWD_X_MIN (-9.4f)
#define CROWD_X_MAX 9.4f
#define CROWD_Z_MIN (-4.3f)
#define CROWD_Z_MAX 4.59f
#define CROWD_MAYOR_X (-4.6f)
#define CROWD_MAYOR_Z (-6.4f)

typedef struct CrowdCounts {
  int32_t total;
  int32_t tier[4];
  int32_t variants;
  int32_t marked;
} CrowdCounts;

// The crowd generators (LCG state x 1664525 + 1013904223); inline, as the
// crowd step draws from them for every walker.
inline uint32_t crowd_lcg_next(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  return *state;
}
inline float crowd_lcg_uniform(uint32_t* state) {  // [0, 1)
  return (float)(crowd_lcg_next(state) >> 8) * (1.0f / 16777216.0f);
}
inline float crowd_lcg_range(uint32_t* state, float lo, float hi) { return lo + (hi - lo) * crowd_lcg_uniform(state); }

// >>population
void crowd_clear(GameWorld* world);
// The new-world population with `count` wanderers and 5 people queued.
void crowd_reset_initial(GameWorld* world, int32_t count, uint32_t seed);
void crowd_seed_queue(GameWorld* world, int32_t count);
// The world side of the spawn effect; false when an argument is above 3.
bool crowd_spawn_person(GameWorld* world, uint32_t tier, uint32_t variant, uint32_t marked);
int32_t crowd_queue_length(const GameWorld* world);

// >>lookups
int32_t crowd_find(const GameWorld* world, uint64_t stable_id);
uint64_t crowd_stable_id(const GameWorld* world, int32_t slot);
CrowdCounts crowd_counts(const GameWorld* world);
bool crowd_grabbable(const GameWorld* world, int32_t slot);
bool crowd_alive(const GameWorld* world, int32_t slot);  // not dying, not dead

// >>carriers
bool crowd_claim(GameWorld* world, int32_t slot);
int32_t crowd_pick_random(GameWorld* world, uint32_t value);
void crowd_place_on_rails(GameWorld* world, int32_t slot);
// Ties a person at the rail point of (x, z) with yaw along the track.
void crowd_tie_at(GameWorld* world, int32_t slot, float x, float z, uint8_t provenance);

// >>the player's drag
// Starts a drag with the nearest grabbable person within reach of (x, z) as
// its head; with nobody in reach the drag is pending when `allow_pending`.
// Returns whether somebody was claimed.
bool crowd_drag_begin(GameWorld* world, int32_t pointer_id, float x, float z, bool allow_pending);
// Claims the nearest grabbable person within reach of the pointer point and
// appends it, up to the drag capacity.
bool crowd_drag_grow(GameWorld* world);
void crowd_drag_release(GameWorld* world, float x, float z);
void crowd_drag_cancel(GameWorld* world);
void crowd_drag_preview(GameWorld* world);
// The rail spread of n members around (x, z); false when the point is not on
// the rails.
bool crowd_rail_spread(const GameWorld* world, float x, float z, int32_t n, float* out_x, float* out_z);

// >>tick
void crowd_step(GameWorld* world, float dt);

// >>kills
// The person dies: dying phase and the "crowd.kill" event with its reward.
void crowd_kill(GameWorld* world, int32_t slot, int32_t cause);
float crowd_reward_factor(const GameWorld* world, int32_t slot);

// >>document exchange
// Live people in slot order into the staging list; returns the count.
int32_t crowd_collect(const GameWorld* world, ResidentStage* out, int32_t cap);
// Replaces the people with the staged residents, keeping their ids.
void crowd_place(GameWorld* world, const ResidentStage* in, int32_t count);
// Every living person becomes a plain normal person (runtime hand-over).
void crowd_make_plain(GameWorld* world);
