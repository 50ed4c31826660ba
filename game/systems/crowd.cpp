// The crowd's population: slots, spawning, the initial crowd and the queue,
// claims, placement on the rails, lookups and the document exchange.
#include "game/systems/crowd.h"

#include <string.h>

#include "engine/core/core.h"
#include "game/systems/act_table.h"
#include "game/systems/crowd_internal.h"
#include "game/systems/track.h"

using namespace crowd_detail;

namespace {

// Stores people as parallel arrays indexed by slot and moves them between wandering, queueing,
// being carried and being tied to the rails. Each newcomer follows the same order: prepare a slot,
// draw looks, set the identity, then crowd_apply_kind, which needs the tier, variant and base size
// in place. The random draws made here come from gen[0], so their number and order decide what a
// seed produces. Slots are reused after death, so a lasting reference needs the stable id.
// Claiming someone leaves the queue and the leader through helpers that keep places and follower
// counts right.
struct Door {
  float x, z;
  int wall;  // 0 back, 1 right, 2 left
};
// last_door stores an index into this table, and enter_through_door has the count of nine written
// into its draws, so adding or removing a door means changing that function too.
const Door kDoors[9] = {
    {-9.4f, 6.16f, 0},   {-7.5f, 6.16f, 0},  {7.2f, 6.16f, 0},    {9.7f, 6.16f, 0},   {11.22f, -4.02f, 1},
    {10.83f, -1.25f, 1}, {10.63f, 3.55f, 1}, {-11.03f, -2.64f, 2}, {-10.63f, 3.55f, 2},
};

struct BodyRange {
  float s1[2], s2[2], s3[2], size[2];
  uint8_t mesh;
};
const BodyRange kBodies[5] = {
    {{0.95f, 1.06f}, {0.95f, 1.06f}, {0.96f, 1.05f}, {0.90f, 1.08f}, 0},
    {{1.12f, 1.24f}, {0.86f, 0.94f}, {0.90f, 0.97f}, {1.02f, 1.16f}, 0},
    {{0.94f, 1.06f}, {0.92f, 1.04f}, {0.96f, 1.05f}, {0.88f, 1.00f}, 1},
    {{0.88f, 0.98f}, {1.10f, 1.26f}, {0.94f, 1.02f}, {0.98f, 1.12f}, 1},
    {{0.92f, 1.06f}, {0.94f, 1.08f}, {0.95f, 1.12f}, {0.66f, 0.82f}, 2},
};

// Walk-timer ranges by tier (normal people use theirs only while leading).
const float kWalkTimer[4][2] = {{8.0f, 16.0f}, {7.0f, 14.0f}, {9.0f, 18.0f}, {12.0f, 22.0f}};

void face(GameWorld* world, int slot, float from_x, float from_z, float to_x, float to_z) {
  // With x first, yaw 0 faces +z and a quarter turn faces +x, matching the sin/cos velocities in
  // crowd_reset_initial. Setting both yaws makes the person start out facing the target, with no
  // turn to make.
  float yaw = atan2f(to_x - from_x, to_z - from_z);
  world->people.yaw[slot] = yaw;
  world->people.desired_yaw[slot] = yaw;
}

// A person comes in through one of the nine doors, never the previous one.
void enter_through_door(GameWorld* world, int slot) {
  CrowdPeople& p = world->people;
  uint32_t* g = &world->gen[0];
  {
    int door;
    if (world->last_door < 0) {
      door = (int)(crowd_lcg_uniform(g) * 9.0f);
      if (door > 8) door = 8;
    } else {
      // Draws from the eight other doors and steps over the last one: with last_door 3, a draw of
      // 2 stays 2 and a draw of 3 becomes 4.
      door = (int)(crowd_lcg_uniform(g) * 8.0f);
      if (door > 7) door = 7;
      if (door >= world->last_door) door += 1;
    }
    world->last_door = door;
    const Door& d = kDoors[door];
    float jitter = crowd_lcg_range(g, -0.12f, 0.12f);
    float inset = crowd_lcg_range(g, 0.3f, 0.7f);
    float sx = d.x, sz = d.z, tx, tz;
    // Jitter shifts the start along the wall, while inset sets the target inward from the floor's
    // bound, so the person walks in from the door.
    if (d.wall == 0) {
      sx += jitter;
      tx = crowd_clampf(sx, world->x_min, world->x_max);
      tz = world->z_max - inset;
    } else if (d.wall == 1) {
      sz += jitter;
      tx = world->x_max - inset;
      tz = crowd_clampf(sz, world->z_min, world->z_max);
    } else {
      sz += jitter;
      tx = world->x_min + inset;
      tz = crowd_clampf(sz, world->z_min, world->z_max);
    }
    tx = crowd_clampf(tx, world->x_min, world->x_max);
    tz = crowd_clampf(tz, world->z_min, world->z_max);
    p.x[slot] = sx;
    p.z[slot] = sz;
    p.target_x[slot] = tx;
    p.target_z[slot] = tz;
    p.phase[slot] = PHASE_ENTERING;
    p.walk_speed[slot] = crowd_lcg_range(g, 0.8f, 1.6f);
    face(world, slot, sx, sz, tx, tz);
  }
}

// A person joins the stop queue at its end, coming in from the spawn point.
void join_queue(GameWorld* world, int slot) {
  CrowdPeople& p = world->people;
  uint32_t* g = &world->gen[0];
  {
    // Read before this person gets a queue_index, so the length is the first free place: with
    // three waiting, the newcomer gets index 3.
    int index = crowd_queue_length(world);
    float sx = 6.0f + crowd_lcg_range(g, -0.1f, 0.1f);
    float sz = -8.0f + crowd_lcg_range(g, -0.1f, 0.1f);
    float qx, qz;
    crowd_queue_place(index, &qx, &qz);
    p.x[slot] = sx;
    p.z[slot] = sz;
    p.queue_index[slot] = (int8_t)index;
    p.phase[slot] = PHASE_TO_QUEUE;
    p.walk_speed[slot] = crowd_lcg_range(g, 0.7f, 1.0f);
    face(world, slot, sx, sz, qx, qz);
  }
}

}  // namespace

// >>slots
namespace crowd_detail {

// Leaves the stable id, position, hp, looks, walk speed and social cooldown alone, so callers must
// fill them; a reused slot otherwise keeps those of the person before. The -1 values mean no
// leader, no queue place and a follower capacity not drawn yet.
void crowd_reset_person_state(GameWorld* world, int i) {
  CrowdPeople& p = world->people;
  p.vx[i] = p.vz[i] = 0.0f;
  p.lift[i] = 0.0f;
  p.vy[i] = 0.0f;
  p.yaw[i] = p.desired_yaw[i] = 0.0f;
  p.gait[i] = 0.0f;
  p.phase[i] = PHASE_WANDER;
  p.phase_time[i] = 0.0f;
  p.leader[i] = -1;
  p.leader_id[i] = 0;
  p.follower_count[i] = 0;
  p.follower_capacity[i] = -1;
  p.walk_timer[i] = 1e9f;
  p.pause_timer[i] = 0.0f;
  p.tram_contact[i] = 0;
  p.startle_cooldown[i] = 0.0f;
  p.tied_timer[i] = 0.0f;
  p.queue_index[i] = -1;
  p.queue_timer[i] = 0.0f;
  p.mill_steps[i] = 0;
  p.mill_x[i] = p.mill_z[i] = 0.0f;
  p.target_x[i] = p.target_z[i] = 0.0f;
  p.carried_by_hand[i] = 0;
  p.tier[i] = TIER_NORMAL;
  p.variant[i] = VARIANT_NONE;
  p.marked[i] = 0;
  p.tutorial_role[i] = TUTORIAL_ROLE_NONE;
  p.tutorial_cohort_id[i] = 0;
  p.provenance[i] = PROVENANCE_NONE;
}

// Fills the first dead slot before growing the array, so person_count bounds the loops and is not
// a head count. Someone still dying keeps the slot. The fresh stable id tells the newcomer from
// whoever had the slot earlier.
int crowd_take_slot(GameWorld* world) {
  int slot = -1;
  for (int i = 0; i < world->person_count; ++i) {
    if (world->people.phase[i] == PHASE_DEAD) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    if (world->person_count >= GAME_PEOPLE_CAP) qv_fatal("crowd_spawn_person", "more than 1024 people");
    slot = world->person_count++;
  }
  crowd_reset_person_state(world, slot);
  world->people.stable_id[slot] = world->next_stable_id++;
  world->people.social_cooldown[slot] = crowd_lcg_range(&world->gen[0], 2.0f, 10.0f);
  return slot;
}

void crowd_draw_looks(GameWorld* world, int slot) {
  CrowdPeople& p = world->people;
  uint32_t* g = &world->gen[0];
  // One draw picks the type by peeling off shares of 0.26, 0.20, 0.17 and 0.17; the remaining 0.20
  // is type 4. The subtractions inside the conditions carry over: 0.50 becomes 0.24, then 0.04,
  // which is under 0.17 and gives type 2.
  float u = crowd_lcg_uniform(g);
  int type = 4;
  if (u < 0.26f) {
    type = 0;
  } else if ((u -= 0.26f) < 0.20f) {
    type = 1;
  } else if ((u -= 0.20f) < 0.17f) {
    type = 2;
  } else if ((u -= 0.17f) < 0.17f) {
    type = 3;
  }
  const BodyRange& b = kBodies[type];
  p.body_type[slot] = (uint8_t)type;
  p.mesh_kind[slot] = b.mesh;
  p.scale1[slot] = crowd_lcg_range(g, b.s1[0], b.s1[1]);
  p.scale2[slot] = crowd_lcg_range(g, b.s2[0], b.s2[1]);
  p.scale3[slot] = crowd_lcg_range(g, b.s3[0], b.s3[1]);
  p.base_size[slot] = crowd_lcg_range(g, b.size[0], b.size[1]);
  p.size[slot] = p.base_size[slot];
}

void crowd_apply_kind(GameWorld* world, int slot) {
  CrowdPeople& p = world->people;
  uint32_t* g = &world->gen[0];
  int tier = p.tier[slot];
  const KindRow* row = act_kind_row(tier, p.variant[slot]);
  p.hp[slot] = act_person_hp(world->tuning.act, tier, p.variant[slot]);
  // Scaled from base_size, not from the current size, so applying a kind again does not compound.
  p.size[slot] = p.base_size[slot] * row->size_mult;
  if (tier == TIER_RICH) {
    // The uniform draw is below 1, so truncation gives 5 to 10 followers here and 1 or 2 for the
    // rare tier.
    p.follower_capacity[slot] = (int16_t)(5 + (int)(crowd_lcg_uniform(g) * 6.0f));
  } else if (tier == TIER_RARE) {
    p.follower_capacity[slot] = (int16_t)(1 + (int)(crowd_lcg_uniform(g) * 2.0f));
  } else {
    p.follower_capacity[slot] = 0;
  }
  p.walk_timer[slot] = tier == TIER_NORMAL ? 1e9f : crowd_lcg_range(g, kWalkTimer[tier][0], kWalkTimer[tier][1]);
}

void crowd_draw_identity(GameWorld* world, int slot) {
  CrowdPeople& p = world->people;
  uint32_t* g = &world->gen[0];
  const WorldTuning& t = world->tuning;
  float sum = 0.0f;
  // Weights need not add up to 1, and negative ones count as 0. With 6, 3, 1, 0 and a draw of 0.7,
  // pick is 7; taking off 6 leaves 1, which is under 3, so tier 1. A zero sum keeps tier 0 and
  // spends no draw.
  for (float w : t.tier_weight) sum += w > 0.0f ? w : 0.0f;
  int tier = 0;
  if (sum > 0.0f) {
    float pick = crowd_lcg_uniform(g) * sum;
    for (tier = 0; tier < 3; ++tier) {
      float w = t.tier_weight[tier] > 0.0f ? t.tier_weight[tier] : 0.0f;
      if (pick < w) break;
      pick -= w;
    }
  }
  p.tier[slot] = (uint8_t)tier;
  p.variant[slot] = VARIANT_NONE;
  if (tier == TIER_NORMAL && (t.variant_probability[0] > 0.0f || t.variant_probability[1] > 0.0f ||
                              t.variant_probability[2] > 0.0f)) {
    // One draw is compared with running totals, so the three probabilities share it: with 0.25,
    // 0.25 and 0, a draw of 0.3 gives variant 2, and 0.5 or more gives none.
    float u = crowd_lcg_uniform(g), acc = 0.0f;
    for (int v = 0; v < 3; ++v) {
      acc += t.variant_probability[v];
      if (u < acc) {
        p.variant[slot] = (uint8_t)(v + 1);
        break;
      }
    }
  }
  p.marked[slot] = (t.marked_probability > 0.0f && crowd_lcg_uniform(g) < t.marked_probability) ? 1 : 0;
}

void crowd_leave_queue(GameWorld* world, int slot) {
  CrowdPeople& p = world->people;
  int q = p.queue_index[slot];
  if (q < 0) return;
  // Cleared before the loop closes the gap. When place 2 of 0-4 leaves, 3 and 4 become 2 and 3,
  // and those already standing return to PHASE_TO_QUEUE because their place has moved.
  p.queue_index[slot] = -1;
  for (int i = 0; i < world->person_count; ++i) {
    if (p.queue_index[i] > q) {
      p.queue_index[i] = (int8_t)(p.queue_index[i] - 1);
      if (p.phase[i] == PHASE_QUEUED) p.phase[i] = PHASE_TO_QUEUE;
    }
  }
}

void crowd_detach_leader(GameWorld* world, int slot) {
  CrowdPeople& p = world->people;
  int l = p.leader[slot];
  // The leader's slot may have passed to someone else, so the recorded id is compared before the
  // count is lowered; otherwise a stranger would lose a follower.
  if (l >= 0 && l < world->person_count && p.stable_id[l] == p.leader_id[slot] && p.follower_count[l] > 0) {
    p.follower_count[l] -= 1;
  }
  p.leader[slot] = -1;
  p.leader_id[slot] = 0;
}

void crowd_random_open_position(GameWorld* world, uint32_t* gen, float* x, float* z) {
  float px, pz;
  // Draws again until the point lies outside both rectangles, each retry using two more draws. The
  // bounds must leave some floor outside them, since nothing else ends the loop.
  do {
    px = crowd_lcg_range(gen, world->x_min, world->x_max);
    pz = crowd_lcg_range(gen, world->z_min, world->z_max);
  } while ((fabsf(px) < 1.12f && fabsf(pz) < 0.84f) || (fabsf(px) < 5.6f && pz > -40.0f && pz < -4.3f));
  *x = px;
  *z = pz;
}

}  // namespace crowd_detail

// >>population
void crowd_clear(GameWorld* world) {
  memset(&world->people, 0, sizeof world->people);
  world->person_count = 0;
  // Ids start at 1 because crowd_find and crowd_stable_id use 0 for nobody.
  world->next_stable_id = 1;
  world->scan_timer = 0.5f;
  world->last_door = -1;
  world->vip_count = 0;
  memset(&world->drag, 0, sizeof world->drag);
  world->tracked_pointer = -1;
}

void crowd_reset_initial(GameWorld* world, int32_t count, uint32_t seed) {
  if (count < 0 || count + 5 > GAME_PEOPLE_CAP) qv_fatal("crowd_reset_initial", "more than 1024 people");
  crowd_clear(world);
  world->gen[0] = seed;
  world->gen[1] = seed ^ 0x9e3779b9u;
  uint32_t* g = &world->gen[0];
  CrowdPeople& p = world->people;
  for (int32_t n = 0; n < count; ++n) {
    int slot = crowd_take_slot(world);
    crowd_draw_looks(world, slot);
    p.walk_speed[slot] = crowd_lcg_range(g, 0.8f, 1.6f);
    crowd_random_open_position(world, g, &p.x[slot], &p.z[slot]);
    crowd_draw_identity(world, slot);
    crowd_apply_kind(world, slot);
    p.gait[slot] = crowd_lcg_range(g, 0.0f, kTwoPi);
    float yaw = crowd_lcg_range(g, -kPi, kPi);
    p.yaw[slot] = p.desired_yaw[slot] = yaw;
    p.vx[slot] = sinf(yaw) * p.walk_speed[slot];
    p.vz[slot] = cosf(yaw) * p.walk_speed[slot];
    p.phase[slot] = PHASE_WANDER;
  }
  crowd_seed_queue(world, 5);
}

// Hands out indices 0 to count-1 without looking at the queue, so the queue must be empty
// beforehand, as it is after crowd_clear.
void crowd_seed_queue(GameWorld* world, int32_t count) {
  CrowdPeople& p = world->people;
  uint32_t* g = &world->gen[0];
  for (int32_t i = 0; i < count; ++i) {
    int slot = crowd_take_slot(world);
    crowd_draw_looks(world, slot);
    crowd_draw_identity(world, slot);
    crowd_apply_kind(world, slot);
    float qx, qz;
    crowd_queue_place(i, &qx, &qz);
    p.x[slot] = qx + crowd_lcg_range(g, -0.08f, 0.08f);
    p.z[slot] = qz + crowd_lcg_range(g, -0.06f, 0.06f);
    p.lift[slot] = kPlatformLift;
    p.walk_speed[slot] = crowd_lcg_range(g, 0.7f, 1.0f);
    p.phase[slot] = PHASE_QUEUED;
    p.queue_index[slot] = (int8_t)i;
    p.queue_timer[slot] = crowd_lcg_range(g, 10.0f, 25.0f);
    p.yaw[slot] = p.desired_yaw[slot] = crowd_lcg_range(g, -0.12f, 0.12f);
    p.gait[slot] = crowd_lcg_range(g, 0.0f, kTwoPi);
  }
}

bool crowd_spawn_person(GameWorld* world, uint32_t tier, uint32_t variant, uint32_t marked) {
  if (tier > 3 || variant > 3 || marked > 3) return false;
  int slot = crowd_take_slot(world);
  crowd_draw_looks(world, slot);
  CrowdPeople& p = world->people;
  // Only a runtime-driven world uses the tier, variant and mark passed in; otherwise they are just
  // range-checked and the world's tuning decides.
  if (world->runtime_driven) {
    p.tier[slot] = (uint8_t)tier;
    p.variant[slot] = (uint8_t)variant;
    p.marked[slot] = marked ? 1 : 0;
  } else {
    crowd_draw_identity(world, slot);
  }
  crowd_apply_kind(world, slot);
  p.gait[slot] = crowd_lcg_range(&world->gen[0], 0.0f, kTwoPi);
  if (crowd_queue_length(world) > 4) {
    enter_through_door(world, slot);
  } else {
    join_queue(world, slot);
  }
  return true;
}

int32_t crowd_queue_length(const GameWorld* world) {
  int32_t n = 0;
  for (int i = 0; i < world->person_count; ++i) {
    // People still walking to their place count too, so the next newcomer is not given an index
    // already held.
    if (world->people.queue_index[i] >= 0 && world->people.phase[i] != PHASE_DEAD) n += 1;
  }
  return n;
}

// >>lookups
int32_t crowd_find(const GameWorld* world, uint64_t stable_id) {
  if (stable_id == 0) return -1;
  for (int i = 0; i < world->person_count; ++i) {
    // Unlike crowd_alive, this still finds someone in PHASE_DYING; only dead slots, which may be
    // reused, are passed over.
    if (world->people.stable_id[i] == stable_id && world->people.phase[i] != PHASE_DEAD) return i;
  }
  return -1;
}

uint64_t crowd_stable_id(const GameWorld* world, int32_t slot) {
  if (slot < 0 || slot >= world->person_count || world->people.phase[slot] == PHASE_DEAD) return 0;
  return world->people.stable_id[slot];
}

bool crowd_alive(const GameWorld* world, int32_t slot) {
  if (slot < 0 || slot >= world->person_count) return false;
  uint8_t ph = world->people.phase[slot];
  return ph != PHASE_DYING && ph != PHASE_DEAD;
}

CrowdCounts crowd_counts(const GameWorld* world) {
  CrowdCounts c;
  memset(&c, 0, sizeof c);
  const CrowdPeople& p = world->people;
  for (int i = 0; i < world->person_count; ++i) {
    if (!crowd_alive(world, i)) continue;
    c.total += 1;
    if (p.tier[i] < 4) c.tier[p.tier[i]] += 1;
    if (p.variant[i] != VARIANT_NONE) c.variants += 1;
    if (p.marked[i]) c.marked += 1;
  }
  return c;
}

bool crowd_grabbable(const GameWorld* world, int32_t slot) {
  if (slot < 0 || slot >= world->person_count) return false;
  uint8_t ph = world->people.phase[slot];
  return ph == PHASE_WANDER || ph == PHASE_QUEUED || ph == PHASE_TO_QUEUE || ph == PHASE_MILLING ||
         ph == PHASE_FLEEING;
}

// >>carriers
bool crowd_claim(GameWorld* world, int32_t slot) {
  if (!crowd_grabbable(world, slot)) return false;
  CrowdPeople& p = world->people;
  // Closes the gap in the queue and lowers the leader's follower count, which would otherwise
  // still include the carried person. People who follow this person keep their own link.
  crowd_leave_queue(world, slot);
  crowd_detach_leader(world, slot);
  p.phase[slot] = PHASE_CARRIED;
  p.phase_time[slot] = 0.0f;
  p.provenance[slot] = PROVENANCE_NONE;
  p.carried_by_hand[slot] = 0;
  p.tied_timer[slot] = 0.0f;
  p.queue_timer[slot] = 0.0f;
  p.pause_timer[slot] = 0.0f;
  p.mill_steps[slot] = 0;
  p.vx[slot] = p.vz[slot] = p.vy[slot] = 0.0f;
  p.lift[slot] = kCarryLift;
  return true;
}

int32_t crowd_pick_random(GameWorld* world, uint32_t value) {
  int32_t n = 0;
  for (int i = 0; i < world->person_count; ++i) n += crowd_grabbable(world, i) ? 1 : 0;
  if (n == 0) return -1;
  // Picks by position among the grabbable people in slot order: value 7 with 3 candidates gives k
  // 1, the second one. The loop below must use the same test as the count.
  int32_t k = (int32_t)(value % (uint32_t)n);
  for (int i = 0; i < world->person_count; ++i) {
    if (!crowd_grabbable(world, i)) continue;
    if (k-- == 0) {
      // Claiming resets the provenance and the hand flag, so both are set only afterwards.
      crowd_claim(world, i);
      world->people.provenance[i] = PROVENANCE_AUTO;
      world->people.carried_by_hand[i] = 1;
      return i;
    }
  }
  return -1;
}

void crowd_tie_at(GameWorld* world, int32_t slot, float x, float z, uint8_t provenance) {
  CrowdPeople& p = world->people;
  // Only the angle of the given point is used: the person is moved to the track point at that
  // angle and turned along the track.
  float theta = track_angle_of(x, z);
  float rx, rz, tx, tz;
  track_point(theta, &rx, &rz);
  track_tangent(theta, &tx, &tz);
  p.x[slot] = rx;
  p.z[slot] = rz;
  p.lift[slot] = kPlatformLift;
  p.vx[slot] = p.vz[slot] = p.vy[slot] = 0.0f;
  p.phase[slot] = PHASE_TIED;
  p.phase_time[slot] = 0.0f;
  p.yaw[slot] = p.desired_yaw[slot] = atan2f(tx, tz);
  p.tied_timer[slot] = world->tuning.rail_time + 5.0f;
  p.provenance[slot] = provenance;
  p.carried_by_hand[slot] = 0;
}

void crowd_place_on_rails(GameWorld* world, int32_t slot) {
  if (slot < 0 || slot >= world->person_count || world->people.phase[slot] != PHASE_CARRIED) return;
  crowd_tie_at(world, slot, world->people.x[slot], world->people.z[slot], PROVENANCE_AUTO);
}

// >>document exchange
int32_t crowd_collect(const GameWorld* world, ResidentStage* out, int32_t cap) {
  const CrowdPeople& p = world->people;
  int32_t n = 0;
  for (int i = 0; i < world->person_count && n < cap; ++i) {
    if (!crowd_alive(world, i)) continue;
    ResidentStage& r = out[n++];
    r.stable_id = p.stable_id[i];
    r.tier = p.tier[i];
    r.variant = p.variant[i];
    // Several live phases share one stored phase, so a round trip loses detail: milling comes back
    // as queued, fleeing as wandering. Positions are not stored; crowd_place chooses new ones.
    switch (p.phase[i]) {
      case PHASE_CARRIED: r.phase = RESIDENT_PHASE_CARRIED; break;
      case PHASE_TIED: r.phase = RESIDENT_PHASE_TIED; break;
      case PHASE_QUEUED:
      case PHASE_TO_QUEUE:
      case PHASE_MILLING: r.phase = RESIDENT_PHASE_QUEUED; break;
      case PHASE_ENTERING: r.phase = RESIDENT_PHASE_DOOR; break;
      default: r.phase = RESIDENT_PHASE_WANDER; break;
    }
    r.tutorial_role = p.tutorial_role[i];
    r.placement_provenance = p.provenance[i];
    r.marked = p.marked[i] != 0;
    r.tutorial_cohort_id = p.tutorial_cohort_id[i];
    r.hp = p.hp[i] < 0.0f ? 0.0f : p.hp[i];
  }
  return n;
}

void crowd_place(GameWorld* world, const ResidentStage* in, int32_t count) {
  CrowdPeople& p = world->people;
  memset(&p, 0, sizeof p);
  world->person_count = 0;
  memset(&world->drag, 0, sizeof world->drag);
  uint64_t max_id = 0;
  uint32_t* g = &world->gen[0];
  int seeded = 0;
  for (int32_t n = 0; n < count && n < GAME_PEOPLE_CAP; ++n) {
    const ResidentStage& r = in[n];
    int slot = world->person_count++;
    crowd_reset_person_state(world, slot);
    p.stable_id[slot] = r.stable_id;
    if (r.stable_id > max_id) max_id = r.stable_id;
    p.social_cooldown[slot] = crowd_lcg_range(g, 2.0f, 10.0f);
    crowd_draw_looks(world, slot);
    p.tier[slot] = r.tier < 4 ? r.tier : 0;
    p.variant[slot] = r.variant < 4 ? r.variant : 0;
    p.marked[slot] = r.marked ? 1 : 0;
    // Sets hp for the kind and draws a follower capacity, so the stored hp and the -1 must be
    // written after it.
    crowd_apply_kind(world, slot);
    p.follower_capacity[slot] = -1;  // drawn when somebody first wants to follow
    p.hp[slot] = r.hp;
    p.tutorial_role[slot] = r.tutorial_role;
    p.tutorial_cohort_id[slot] = r.tutorial_cohort_id;
    p.provenance[slot] = r.placement_provenance;
    p.walk_speed[slot] = crowd_lcg_range(g, 0.8f, 1.6f);
    p.gait[slot] = crowd_lcg_range(g, 0.0f, kTwoPi);
    if (r.phase == RESIDENT_PHASE_TIED) {
      float theta;
      if (r.tutorial_role == TUTORIAL_ROLE_SEEDED) {
        // Seeded people are placed 0.16 radians apart around kPi: the first 0.48 before it, the
        // fourth on it, the seventh 0.48 past it.
        theta = kPi + 0.16f * ((float)seeded - 3.0f);
        seeded += 1;
      } else {
        theta = crowd_lcg_range(g, -kPi, kPi);
      }
      float x, z;
      track_point(theta, &x, &z);
      crowd_tie_at(world, slot, x, z, r.placement_provenance);
    } else if (r.phase == RESIDENT_PHASE_QUEUED && crowd_queue_length(world) < 5) {
      // At most five people are put back in the queue; further queued ones fall through to the
      // last branch and wander.
      int index = crowd_queue_length(world);
      float qx, qz;
      crowd_queue_place(index, &qx, &qz);
      p.x[slot] = qx;
      p.z[slot] = qz;
      p.lift[slot] = kPlatformLift;
      p.walk_speed[slot] = crowd_lcg_range(g, 0.7f, 1.0f);
      p.phase[slot] = PHASE_QUEUED;
      p.queue_index[slot] = (int8_t)index;
      p.queue_timer[slot] = crowd_lcg_range(g, 10.0f, 25.0f);
    } else if (r.phase == RESIDENT_PHASE_DOOR) {
      enter_through_door(world, slot);
    } else {
      // Wanderers and people who were being carried come back on foot; a
      // hand that still claims one takes them up again.
      crowd_random_open_position(world, g, &p.x[slot], &p.z[slot]);
      float yaw = crowd_lcg_range(g, -kPi, kPi);
      p.yaw[slot] = p.desired_yaw[slot] = yaw;
      p.phase[slot] = PHASE_WANDER;
    }
  }
  // New ids must stay above the restored ones, and the counter is never lowered here: a highest id
  // of 41 makes the next at least 42.
  if (max_id + 1 > world->next_stable_id) world->next_stable_id = max_id + 1;
}

void crowd_make_plain(GameWorld* world) {
  CrowdPeople& p = world->people;
  for (int i = 0; i < world->person_count; ++i) {
    if (!crowd_alive(world, i)) continue;
    p.tier[i] = TIER_NORMAL;
    p.variant[i] = VARIANT_NONE;
    p.marked[i] = 0;
    p.hp[i] = 10.0f;
    p.size[i] = p.base_size[i];
    // Each living person loses their leader in this same pass, so follower counts can be zeroed
    // directly instead of through crowd_detach_leader.
    p.leader[i] = -1;
    p.leader_id[i] = 0;
    p.follower_count[i] = 0;
    p.follower_capacity[i] = 0;
    p.walk_timer[i] = 1e9f;
    p.pause_timer[i] = 0.0f;
    p.social_cooldown[i] = crowd_lcg_range(&world->gen[0], 2.0f, 10.0f);
  }
}
