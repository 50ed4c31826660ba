// Helpers shared by the crowd's source files; not part of the module's API.
#pragma once

#include <math.h>

#include "game/records/game_world.h"

namespace crowd_detail {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kCarryLift = 1.15f;
constexpr float kPlatformLift = 0.14f;

inline float crowd_wrap_angle(float a) {
  if (a > kPi || a < -kPi) a = a - kTwoPi * floorf((a + kPi) / kTwoPi);
  return a;
}

inline float crowd_clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline bool crowd_grounded(const CrowdPeople& p, int i) { return p.lift[i] <= 1e-3f; }

// Queue place of index i at the stop.
inline void crowd_queue_place(int i, float* x, float* z) {
  *x = 0.7f * (float)i + 1.35f;
  *z = -0.14f * (float)i - 5.75f;
}

// Gives a person a fresh set of fields (everything but identity and looks).
void crowd_reset_person_state(GameWorld* world, int slot);
// Takes a slot (first dead, else appended; beyond 1024 aborts) with a new
// stable id and a social cooldown of 2-10 s.
int crowd_take_slot(GameWorld* world);
// Draws body type, scales and base size.
void crowd_draw_looks(GameWorld* world, int slot);
// Tier-dependent values: size, hp, follower capacity, walk timer.
void crowd_apply_kind(GameWorld* world, int slot);
// Draws tier, variant and marked from the world's own weights.
void crowd_draw_identity(GameWorld* world, int slot);
// Removes a person from the queue; the people behind move up one place.
void crowd_leave_queue(GameWorld* world, int slot);
// Drops a person's leader link (the leader's follower count falls).
void crowd_detach_leader(GameWorld* world, int slot);
// A random position inside the bounds, outside the central block and the stop.
void crowd_random_open_position(GameWorld* world, uint32_t* gen, float* x, float* z);

}  // namespace crowd_detail

namespace crowd_detail {
// Moves the player's drag chain (crowd step 1); grows it while held.
void crowd_drag_chain_step(GameWorld* world, float dt);
// Pushes overlapping people apart and clamps them into the bounds (crowd
// step 9).
void crowd_separate(GameWorld* world);
}  // namespace crowd_detail
