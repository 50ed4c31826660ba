// The per-tick crowd update: carried people, the follower scan, every phase,
// tram contact, separation (crowd_separation.cpp) and the keep-out areas.
#include <string.h>

#include "game/records/gameplay_records.h"
#include "game/systems/abilities.h"
#include "game/systems/act_table.h"
#include "game/systems/crowd.h"
#include "game/systems/crowd_internal.h"
#include "game/systems/tram.h"
#include "game/systems/track.h"

using namespace crowd_detail;

namespace {

constexpr float kGravity = 9.8f;
constexpr float kArrive = 0.18f;
// About ten full turns (20 pi), so wrapping the gait does not visibly jump a cycle of one turn.
constexpr float kGaitWrap = 62.8318f;
constexpr int kGrid = 32;
constexpr float kCell = 0.75f;
// With 32 cells of 0.75 the grid spans -12 to 12 on both axes.
constexpr float kGridOrigin = -12.0f;

// A neighbour grid of 32 x 32 cells with linked lists in slot order.
struct Grid {
  // First slot of each cell's list, or -1 when the cell is empty; next[] continues the list and
  // also ends with -1.
  int16_t head[kGrid * kGrid];
  int16_t next[GAME_PEOPLE_CAP];
};

// floor((v - origin) / cell) clamped to the grid; below the first cell (or
// not a number) is cell 0, so truncation does the floor's work.
int cell_of(float v) {
  float t = (v - kGridOrigin) / kCell;
  if (!(t >= 1.0f)) return 0;
  if (t >= (float)kGrid) return kGrid - 1;
  return (int)t;
}

template <typename Member>
void grid_build(Grid* g, const GameWorld* world, Member member) {
  for (int i = 0; i < kGrid * kGrid; ++i) g->head[i] = -1;
  // Pushing in reverse slot order leaves every list in slot order.
  for (int i = world->person_count - 1; i >= 0; --i) {
    g->next[i] = -1;
    if (!member(i)) continue;
    int c = cell_of(world->people.z[i]) * kGrid + cell_of(world->people.x[i]);
    g->next[i] = g->head[c];
    g->head[c] = (int16_t)i;
  }
}

struct StepContext {
  GameWorld* world;
  float dt;
  bool tram_on;
  float speed_factor;
  float push_speed;
  float damping;
  float turn_limit;
  int milling;
  // Beyond this squared distance from the tram's centre a person is farther
  // than 1.75 m from its body: no hit, no knock, no startle.
  float tram_far2;
  // The listed VIPs' positions, kept as they move during the phase pass.
  float vip_x[GAME_VIP_LIST_CAP], vip_z[GAME_VIP_LIST_CAP];
};

// cos(0) is exactly 1: walking straight on needs no cosine.
float cos_of_turn(float err) { return err == 0.0f ? 1.0f : cosf(err); }

// The sine and cosine of a person's heading, made once per heading.
void heading_sincos(GameWorld* world, int i, float* s, float* c) {
  CrowdDerived& d = world->derived;
  uint32_t bits;
  memcpy(&bits, &world->people.yaw[i], sizeof bits);
  if (bits != d.yaw_bits[i] || (d.yaw_sin[i] == 0.0f && d.yaw_cos[i] == 0.0f)) {
    d.yaw_bits[i] = bits;
    d.yaw_sin[i] = sinf(world->people.yaw[i]);
    d.yaw_cos[i] = cosf(world->people.yaw[i]);
  }
  *s = d.yaw_sin[i];
  *c = d.yaw_cos[i];
}

// Wrapping the error makes the turn take the short way round: from 3.0 to -3.0 the raw error of
// -6.0 becomes +0.28.
void turn_towards(float* yaw, float target, float limit) {
  float err = crowd_wrap_angle(target - *yaw);
  if (err > limit) err = limit;
  if (err < -limit) err = -limit;
  *yaw = crowd_wrap_angle(*yaw + err);
}

float stride_factor(GameWorld* world, int i) {
  CrowdDerived& d = world->derived;
  uint64_t id = world->people.stable_id[i];
  uint8_t tier = world->people.tier[i];
  if (d.stride_id[i] != id || d.stride_tier[i] != tier || id == 0) {
    float f = 1.0f / (0.84f + 0.38f * id_hash_byte(id, 0));
    if (tier != TIER_NORMAL && tier < 4) f *= kTierStrideFactor[tier];
    d.stride_id[i] = id;
    d.stride_tier[i] = tier;
    d.stride[i] = f;
  }
  return d.stride[i];
}

void advance_gait(GameWorld* world, int i, float speed, float dt) {
  // The constant 4.0 keeps the gait running at speed 0, so standing people still advance their
  // animation input.
  float g = world->people.gait[i] + (3.0f * speed + 4.0f) * dt * stride_factor(world, i);
  while (g >= kGaitWrap) g -= kGaitWrap;
  world->people.gait[i] = g;
}

// A running cooldown falls by dt and stops at 0; one that is not running
// (0, or not a number) stays as it is.
float count_down(float t, float dt) {
  float left = t - dt;
  return t > 0.0f ? (left > 0.0f ? left : 0.0f) : t;
}

// The random draws in this file share gen[1], so adding, dropping or reordering a draw changes the
// outcome of every later one for the same seed.
float random_heading(GameWorld* world) { return crowd_lcg_range(&world->gen[1], -kPi, kPi); }

// Moves along the yaw at `speed`, clamping at the bounds and mirroring the
// heading there.
void move_in_bounds(GameWorld* world, int i, float speed, float dt) {
  CrowdPeople& p = world->people;
  float sy, cy;
  heading_sincos(world, i, &sy, &cy);
  p.vx[i] = sy * speed;
  p.vz[i] = cy * speed;
  p.x[i] += p.vx[i] * dt;
  p.z[i] += p.vz[i] * dt;
  if (p.x[i] < world->x_min || p.x[i] > world->x_max) {
    p.x[i] = crowd_clampf(p.x[i], world->x_min, world->x_max);
    p.yaw[i] = crowd_wrap_angle(-p.yaw[i]);
    p.desired_yaw[i] = crowd_wrap_angle(-p.desired_yaw[i]);
  }
  if (p.z[i] < world->z_min || p.z[i] > world->z_max) {
    p.z[i] = crowd_clampf(p.z[i], world->z_min, world->z_max);
    p.yaw[i] = crowd_wrap_angle(kPi - p.yaw[i]);
    p.desired_yaw[i] = crowd_wrap_angle(kPi - p.desired_yaw[i]);
  }
}

// Sets the person on the ground, heading along yaw. Provenance and tie timer are left alone, so
// callers coming from the rails or a throw clear those themselves.
void become_wanderer(GameWorld* world, int i, float yaw) {
  CrowdPeople& p = world->people;
  p.phase[i] = PHASE_WANDER;
  p.phase_time[i] = 0.0f;
  p.lift[i] = 0.0f;
  p.vy[i] = 0.0f;
  p.yaw[i] = p.desired_yaw[i] = crowd_wrap_angle(yaw);
}

void knock(StepContext* c, int i, float nx, float nz) {
  GameWorld* world = c->world;
  CrowdPeople& p = world->people;
  float s = p.size[i];
  // Bigger people fly less far. A product s * s * scale2 of 1 gives k = 1, 0.4 gives 2.5 clamped
  // to 1.9, and 2 gives 0.5 raised to 0.6. The floor of 0.2 prevents a division by zero.
  float k = 1.0f / fmaxf(s * s * p.scale2[i], 0.2f);
  k = crowd_clampf(k, 0.6f, 1.9f);
  float push = c->push_speed;
  p.phase[i] = PHASE_KNOCKED;
  p.phase_time[i] = 0.0f;
  // Adds a push along the contact normal, which points away from the tram, to a share of the
  // tram's own motion. At speed factor 1 that share is 5.556 * 0.7 = 3.9.
  p.vx[i] = (nx * 4.2f + world->tram_dir_x * push * 0.7f) * k;
  p.vz[i] = (nz * 4.2f + world->tram_dir_z * push * 0.7f) * k;
  p.vy[i] = (0.25f * k + 0.75f) * 3.2f;
  // Just above the 0.001 limit of crowd_grounded, so the person counts as airborne at once and
  // separation leaves them alone.
  p.lift[i] = 0.01f;
  p.yaw[i] = p.desired_yaw[i] = atan2f(p.vx[i], p.vz[i]);
}

float damage_to(const StepContext* c, int i, bool on_rails) {
  const GameWorld* world = c->world;
  const WorldTuning& t = world->tuning;
  // The bonuses multiply each other: a base of 10 with rail_danger 0.5 and a marked multiplier of
  // 2 gives 10 * 1.5 * 2 = 30.
  float d = tram_damage(world);
  if (on_rails) d *= t.rail_danger + 1.0f;
  if (tram_overcharged(world)) d *= t.overcharge_damage + 1.0f;
  if (world->people.marked[i]) d *= t.marked_damage_mult;
  return d;
}

// >>platform rules for walkers at the stop
void platform_rules(GameWorld* world, int i) {
  CrowdPeople& p = world->people;
  // People walking to their queue place may stand right of 4.85, since place 5 is exactly at 4.85
  // and place 6 already at 5.55. Clamping them would keep them from arriving.
  bool from_spawn = p.phase[i] == PHASE_TO_QUEUE;
  if (p.x[i] < -4.85f) p.x[i] = -4.85f;
  if (p.x[i] > 4.85f && !from_spawn) p.x[i] = 4.85f;
  p.z[i] = crowd_clampf(p.z[i], -8.1f, -5.55f);
  struct Keep {
    float x, z, r;
  };
  const Keep keeps[2] = {{TRAM_LEVER_X, TRAM_LEVER_Z, 1.18f}, {CROWD_MAYOR_X, CROWD_MAYOR_Z, 0.98f}};
  for (const Keep& k : keeps) {
    float dx = p.x[i] - k.x, dz = p.z[i] - k.z;
    float d = sqrtf(dx * dx + dz * dz);
    if (d < k.r) {
      // At the very centre there is no direction to push in, so +z is chosen; d becomes 1 to keep
      // the division valid.
      if (d < 1e-5f) {
        dx = 0.0f;
        dz = 1.0f;
        d = 1.0f;
      }
      p.x[i] = k.x + dx / d * k.r;
      p.z[i] = k.z + dz / d * k.r;
    }
  }
  // Distance to the nearest platform edge, negative outside. The lift ramps up over the first
  // 0.35, so x = 4.85 has the full 0.14 and x = 5.025 half of it, which avoids a step at the edge.
  float inside = fminf(fminf(p.x[i] + 5.2f, 5.2f - p.x[i]), fminf(p.z[i] + 8.35f, -5.25f - p.z[i]));
  p.lift[i] = inside > 0.0f ? kPlatformLift * fminf(1.0f, inside / 0.35f) : 0.0f;
}

// Walks towards (tx, tz); true on arrival (within 0.18 m).
bool walk_to(StepContext* c, int i, float tx, float tz, bool platform) {
  GameWorld* world = c->world;
  CrowdPeople& p = world->people;
  float dx = tx - p.x[i], dz = tz - p.z[i];
  if (dx * dx + dz * dz <= kArrive * kArrive) return true;
  float desired = atan2f(dx, dz);
  p.desired_yaw[i] = desired;
  float err = crowd_wrap_angle(desired - p.yaw[i]);
  turn_towards(&p.yaw[i], desired, c->turn_limit);
  float speed = (0.35f + 0.65f * (0.5f + 0.5f * cos_of_turn(err))) * p.walk_speed[i];
  float sy, cy;
  heading_sincos(world, i, &sy, &cy);
  p.vx[i] = sy * speed;
  p.vz[i] = cy * speed;
  p.x[i] += p.vx[i] * c->dt;
  p.z[i] += p.vz[i] * c->dt;
  if (platform) platform_rules(world, i);
  advance_gait(world, i, speed, c->dt);
  dx = tx - p.x[i];
  dz = tz - p.z[i];
  return dx * dx + dz * dz <= kArrive * kArrive;
}

void pick_mill_target(GameWorld* world, int i) {
  CrowdPeople& p = world->people;
  uint32_t* g = &world->gen[1];
  // Draws points on the platform until one is clear of the lever, the mayor and other people
  // holding a queue place. After 24 failures the person's own queue place serves as the target, so
  // a full platform cannot stall the tick.
  for (int attempt = 0; attempt < 24; ++attempt) {
    float x = crowd_lcg_range(g, -4.85f, 4.85f);
    float z = crowd_lcg_range(g, -8.1f, -5.55f);
    float lx = x - TRAM_LEVER_X, lz = z - TRAM_LEVER_Z;
    // Slightly less than the 1.18 that platform_rules enforces. A target 0.03 inside that circle
    // can still be reached, because walk_to accepts 0.18.
    if (lx * lx + lz * lz < 1.15f * 1.15f) continue;
    float mx = x - CROWD_MAYOR_X, mz = z - CROWD_MAYOR_Z;
    if (mx * mx + mz * mz < 0.95f * 0.95f) continue;
    bool crowded = false;
    for (int j = 0; j < world->person_count && !crowded; ++j) {
      if (j == i || p.queue_index[j] < 0 || !crowd_alive(world, j)) continue;
      float ox = x - p.x[j], oz = z - p.z[j];
      crowded = ox * ox + oz * oz < 0.55f * 0.55f;
    }
    if (crowded) continue;
    p.mill_x[i] = x;
    p.mill_z[i] = z;
    return;
  }
  crowd_queue_place(p.queue_index[i] < 0 ? 0 : p.queue_index[i], &p.mill_x[i], &p.mill_z[i]);
}

// >>phases
void step_wander(StepContext* c, int i) {
  GameWorld* world = c->world;
  CrowdPeople& p = world->people;
  float dt = c->dt;
  int tier = p.tier[i] < 4 ? p.tier[i] : 0;
  float snacks = world->tuning.snacks_active ? ABILITY_SNACKS_WALK_FACTOR : 1.0f;
  float speed = 0.0f;

  int l = p.leader[i];
  if (l >= 0) {
    bool same = l < world->person_count && p.stable_id[l] == p.leader_id[i];
    bool keep = same && (p.phase[l] == PHASE_WANDER || p.phase[l] == PHASE_STARTLED);
    if (keep && (p.tier[l] == TIER_RICH || p.tier[l] == TIER_RARE || p.social_cooldown[l] > 0.0f)) {
      float dx = p.x[l] - p.x[i], dz = p.z[l] - p.z[i];
      keep = dx * dx + dz * dz <= 3.5f * 3.5f;
    }
    if (!keep) {
      if (same && p.follower_count[l] > 0) p.follower_count[l] -= 1;
      p.leader[i] = -1;
      p.leader_id[i] = 0;
      p.social_cooldown[i] = crowd_lcg_range(&world->gen[1], 10.0f, 25.0f);
      if (same) p.social_cooldown[l] = crowd_lcg_range(&world->gen[1], 10.0f, 25.0f);
      l = -1;
    }
  }

  if (l >= 0) {
    uint64_t id = p.stable_id[i];
    float a = p.yaw[l] + kPi + (id_hash_byte(id, 6) * 2.2f - 1.1f);
    float dist = 0.55f + id_hash_byte(id, 7) * 0.4f;
    float sx = p.x[l] + sinf(a) * dist, sz = p.z[l] + cosf(a) * dist;
    float dx = sx - p.x[i], dz = sz - p.z[i];
    float d = sqrtf(dx * dx + dz * dz);
    float near_enough = p.pause_timer[l] > 0.0f ? 0.85f : 0.3f;
    if (d < near_enough) {
      p.desired_yaw[i] = atan2f(p.x[l] - p.x[i], p.z[l] - p.z[i]);
      turn_towards(&p.yaw[i], p.desired_yaw[i], c->turn_limit);
      p.vx[i] = p.vz[i] = 0.0f;
    } else {
      p.desired_yaw[i] = atan2f(dx, dz);
      float err = crowd_wrap_angle(p.desired_yaw[i] - p.yaw[i]);
      turn_towards(&p.yaw[i], p.desired_yaw[i], c->turn_limit);
      speed = kTierSpeedFactor[tier] * (0.35f + 0.65f * (0.5f + 0.5f * cos_of_turn(err))) * p.walk_speed[i] *
              fminf(1.6f, 0.85f * d + 0.45f) * snacks;
      move_in_bounds(world, i, speed, dt);
    }
    advance_gait(world, i, speed, dt);
    return;
  }

  bool timed = tier != TIER_NORMAL || p.follower_count[i] > 0;
  if (p.pause_timer[i] > 0.0f) {
    p.pause_timer[i] -= dt;
    p.vx[i] = p.vz[i] = 0.0f;
    if (tier == TIER_VIP && p.pause_timer[i] <= 4.5f) {
      p.yaw[i] = crowd_wrap_angle(p.yaw[i] + 1.3962635f * dt);
      p.desired_yaw[i] = p.yaw[i];
    } else if (tier == TIER_RARE) {
      float face = atan2f(world->tram_pos_x - p.x[i], world->tram_pos_z - p.z[i]);
      turn_towards(&p.yaw[i], face, 2.6f * dt);
      p.desired_yaw[i] = p.yaw[i];
    }
    if (p.pause_timer[i] <= 0.0f) {
      p.pause_timer[i] = 0.0f;
      p.desired_yaw[i] = random_heading(world);
      static const float kRange[4][2] = {{8.0f, 16.0f}, {7.0f, 14.0f}, {9.0f, 18.0f}, {12.0f, 22.0f}};
      p.walk_timer[i] = crowd_lcg_range(&world->gen[1], kRange[tier][0], kRange[tier][1]);
    }
    advance_gait(world, i, 0.0f, dt);
    return;
  }
  if (timed) {
    p.walk_timer[i] -= dt;
    if (p.walk_timer[i] <= 0.0f) {
      uint32_t* g = &world->gen[1];
      float pause = 6.5f;
      if (tier == TIER_NORMAL) pause = crowd_lcg_range(g, 3.0f, 5.0f);
      if (tier == TIER_RICH) pause = crowd_lcg_range(g, 0.7f, 1.2f);
      if (tier == TIER_RARE) pause = crowd_lcg_range(g, 2.5f, 5.0f);
      p.pause_timer[i] = pause;
      p.vx[i] = p.vz[i] = 0.0f;
      advance_gait(world, i, 0.0f, dt);
      return;
    }
  }

  float chance = 0.5f * dt * kTierTurnFactor[tier];
  if (crowd_lcg_uniform(&world->gen[1]) < chance) p.desired_yaw[i] = random_heading(world);
  if (world->tuning.snacks_active && world->tuning.snacks_mode == SNACKS_MODE_CHIPS) {
    float rx, rz;
    if (track_rail_point(p.x[i], p.z[i], &rx, &rz) <= ABILITY_SNACKS_LURE_RADIUS * ABILITY_SNACKS_LURE_RADIUS) {
      p.desired_yaw[i] = atan2f(rx - p.x[i], rz - p.z[i]);
    }
  }
  float best = 1.8f * 1.8f;
  int avoid = -1;
  float xi = p.x[i], zi = p.z[i];
  for (int v = 0; v < world->vip_count; ++v) {
    float dx = xi - c->vip_x[v], dz = zi - c->vip_z[v];
    float d2 = dx * dx + dz * dz;
    bool nearer = d2 < best && world->vip_list[v] != i;
    best = nearer ? d2 : best;
    avoid = nearer ? v : avoid;
  }
  if (avoid >= 0) p.desired_yaw[i] = atan2f(xi - c->vip_x[avoid], zi - c->vip_z[avoid]);

  float err = crowd_wrap_angle(p.desired_yaw[i] - p.yaw[i]);
  turn_towards(&p.yaw[i], p.desired_yaw[i], c->turn_limit);
  speed = kTierSpeedFactor[tier] * (0.35f + 0.65f * (0.5f + 0.5f * cos_of_turn(err))) * p.walk_speed[i] * snacks;
  move_in_bounds(world, i, speed, dt);
  advance_gait(world, i, speed, dt);
}

void step_flee(StepContext* c, int i) {
  GameWorld* world = c->world;
  CrowdPeople& p = world->people;
  float nx, nz;
  float d2 = tram_hit_test(world, p.x[i], p.z[i], &nx, &nz);
  // Fleeing ends when the tram is off or after 4 s. Being more than 3.2 away also ends it, but not
  // before 0.9 s, so that nobody gives up right after starting.
  if (!c->tram_on || p.phase_time[i] >= 4.0f || (d2 > 3.2f * 3.2f && p.phase_time[i] >= 0.9f)) {
    become_wanderer(world, i, random_heading(world));
    return;
  }
  int tier = p.tier[i] < 4 ? p.tier[i] : 0;
  float speed = 1.7f * kTierSpeedFactor[tier] * p.walk_speed[i];
  float dt = c->dt;
  // Mirror the heading where the run would leave the bounds.
  if ((p.x[i] + nx * speed * dt < world->x_min && nx < 0.0f) || (p.x[i] + nx * speed * dt > world->x_max && nx > 0.0f)) nx = -nx;
  if ((p.z[i] + nz * speed * dt < world->z_min && nz < 0.0f) || (p.z[i] + nz * speed * dt > world->z_max && nz > 0.0f)) nz = -nz;
  p.yaw[i] = p.desired_yaw[i] = atan2f(nx, nz);
  move_in_bounds(world, i, speed, dt);
  advance_gait(world, i, speed, dt);
}

void step_knocked(StepContext* c, int i) {
  GameWorld* world = c->world;
  CrowdPeople& p = world->people;
  float dt = c->dt;
  // After 3.2 s the person gets up and flees, wherever the fall has got to.
  if (p.phase_time[i] >= 3.2f) {
    p.phase[i] = PHASE_FLEEING;
    p.phase_time[i] = 0.0f;
    p.lift[i] = 0.0f;
    p.vy[i] = 0.0f;
    return;
  }
  if (p.lift[i] > 0.0f || p.vy[i] > 0.0f) {
    p.vy[i] -= kGravity * dt;
    p.lift[i] += p.vy[i] * dt;
    if (p.lift[i] <= 0.0f) {
      p.lift[i] = 0.0f;
      // An impact faster than 2 bounces back with 28 % of its speed, so -5 becomes +1.4; a slower
      // one ends the fall.
      p.vy[i] = p.vy[i] < -2.0f ? -0.28f * p.vy[i] : 0.0f;
    }
  }
  // Sliding friction acts only on the ground, so the flight keeps its horizontal speed.
  if (p.lift[i] <= 0.0f && p.vy[i] <= 0.0f) {
    p.vx[i] *= c->damping;
    p.vz[i] *= c->damping;
  }
  p.x[i] += p.vx[i] * dt;
  p.z[i] += p.vz[i] * dt;
  // The sign of the velocity is forced inwards instead of flipped, so touching the same wall twice
  // cannot send the person back out.
  if (p.x[i] < world->x_min) { p.x[i] = world->x_min; p.vx[i] = fabsf(p.vx[i]); }
  if (p.x[i] > world->x_max) { p.x[i] = world->x_max; p.vx[i] = -fabsf(p.vx[i]); }
  if (p.z[i] < world->z_min) { p.z[i] = world->z_min; p.vz[i] = fabsf(p.vz[i]); }
  if (p.z[i] > world->z_max) { p.z[i] = world->z_max; p.vz[i] = -fabsf(p.vz[i]); }
}

// Contact of the tram with a person (tied or on foot). Returns true when the
// person died.
bool tram_contact(StepContext* c, int i, bool tied) {
  GameWorld* world = c->world;
  CrowdPeople& p = world->people;
  float cx = p.x[i] - world->tram_pos_x, cz = p.z[i] - world->tram_pos_z;
  if (cx * cx + cz * cz > c->tram_far2) {
    p.tram_contact[i] = 0;  // farther than 1 m: a contact ends
    return false;
  }
  float nx, nz;
  float d2 = tram_hit_test(world, p.x[i], p.z[i], &nx, &nz);
  bool hit = false;
  if (p.tram_contact[i]) {
    if (d2 > 1.0f) p.tram_contact[i] = 0;
  } else if (d2 < 0.7225f) {
    p.tram_contact[i] = 1;
    hit = true;
  }
  if (tied) {
    if (!hit || c->speed_factor < 0.05f) return false;
    p.hp[i] -= damage_to(c, i, true);
    if (p.hp[i] <= 0.0f) {
      crowd_kill(world, i, 0);
      return true;
    }
    if (!p.marked[i] && p.tutorial_role[i] != TUTORIAL_ROLE_SEEDED) {
      p.provenance[i] = PROVENANCE_NONE;
      knock(c, i, nx, nz);
    }
    return false;
  }
  if (hit && c->speed_factor >= 0.05f) {
    p.hp[i] -= damage_to(c, i, false);
    if (p.hp[i] <= 0.0f) {
      crowd_kill(world, i, 0);
      return true;
    }
  }
  if (d2 < 0.7225f) {
    knock(c, i, nx, nz);
  } else if (d2 < 2.89f && p.phase[i] == PHASE_WANDER && p.startle_cooldown[i] <= 0.0f && p.tier[i] != TIER_VIP) {
    p.phase[i] = PHASE_STARTLED;
    p.phase_time[i] = 0.0f;
    p.yaw[i] = p.desired_yaw[i] = atan2f(-nx, -nz);
  }
  return false;
}

void step_person(StepContext* c, int i) {
  GameWorld* world = c->world;
  CrowdPeople& p = world->people;
  float dt = c->dt;
  switch (p.phase[i]) {
    case PHASE_WANDER: step_wander(c, i); break;
    case PHASE_FLEEING: step_flee(c, i); break;
    case PHASE_STARTLED:
      p.x[i] += 0.25f * p.vx[i] * dt;
      p.z[i] += 0.25f * p.vz[i] * dt;
      p.x[i] = crowd_clampf(p.x[i], world->x_min, world->x_max);
      p.z[i] = crowd_clampf(p.z[i], world->z_min, world->z_max);
      if (p.phase_time[i] >= 0.55f) {
        // Startled people were facing the tram, so adding half a turn sends them away from it,
        // with a random spread of 0.7 either way. The cooldown below stops tram_contact from
        // startling them again for 2 s.
        become_wanderer(world, i, p.yaw[i] + kPi + crowd_lcg_range(&world->gen[1], -0.7f, 0.7f));
        p.startle_cooldown[i] = 2.0f;
      }
      break;
    case PHASE_KNOCKED: step_knocked(c, i); break;
    case PHASE_TIED:
      if (c->tram_on && tram_contact(c, i, true)) break;
      // The contact may have knocked the person off the rails without killing them; the tie timer
      // must not run then.
      if (p.phase[i] != PHASE_TIED) break;
      // Marked and seeded people stay tied with no time limit; for the others the timer runs down
      // and sets them free.
      if (!p.marked[i] && p.tutorial_role[i] != TUTORIAL_ROLE_SEEDED) {
        p.tied_timer[i] -= dt;
        if (p.tied_timer[i] <= 0.0f) {
          p.tied_timer[i] = 0.0f;
          p.provenance[i] = PROVENANCE_NONE;
          become_wanderer(world, i, random_heading(world));
        }
      }
      break;
    case PHASE_DYING:
      if (p.phase_time[i] >= 0.28f) p.phase[i] = PHASE_DEAD;
      break;
    case PHASE_QUEUED:
      p.vx[i] = p.vz[i] = 0.0f;
      advance_gait(world, i, 0.0f, dt);
      if (p.queue_index[i] >= 0) {
        p.queue_timer[i] -= dt;
        if (p.queue_timer[i] <= 0.0f) {
          uint32_t* g = &world->gen[1];
          // At most two people mill about at once. Someone who finds both places taken tries again
          // after 3 to 6 s.
          if (c->milling >= 2) {
            p.queue_timer[i] = crowd_lcg_range(g, 3.0f, 6.0f);
          } else {
            p.mill_steps[i] = crowd_lcg_uniform(g) < 0.5f ? 1 : 2;
            // Zero makes the milling phase start walking at once, since it uses the same timer for
            // its pauses.
            p.queue_timer[i] = 0.0f;
            pick_mill_target(world, i);
            p.phase[i] = PHASE_MILLING;
            p.phase_time[i] = 0.0f;
            c->milling += 1;
          }
        }
      }
      break;
    case PHASE_TO_QUEUE: {
      float qx, qz;
      // Recomputed each tick, so a walker whose queue index changes on the way heads for the new
      // place.
      crowd_queue_place(p.queue_index[i] < 0 ? 0 : p.queue_index[i], &qx, &qz);
      if (walk_to(c, i, qx, qz, true)) {
        p.phase[i] = PHASE_QUEUED;
        p.phase_time[i] = 0.0f;
        p.lift[i] = kPlatformLift;
        p.queue_timer[i] = crowd_lcg_range(&world->gen[1], 10.0f, 25.0f);
        p.vx[i] = p.vz[i] = 0.0f;
      }
      break;
    }
    case PHASE_MILLING:
      // A running timer means a pause at a mill spot; when it ends a new target is drawn. With the
      // timer at zero the person walks to the current target.
      if (p.queue_timer[i] > 0.0f) {
        p.queue_timer[i] -= dt;
        p.vx[i] = p.vz[i] = 0.0f;
        advance_gait(world, i, 0.0f, dt);
        if (p.queue_timer[i] <= 0.0f) {
          p.queue_timer[i] = 0.0f;
          pick_mill_target(world, i);
        }
      } else if (walk_to(c, i, p.mill_x[i], p.mill_z[i], true)) {
        if (p.mill_steps[i] > 0) p.mill_steps[i] -= 1;
        if (p.mill_steps[i] == 0) {
          p.phase[i] = PHASE_TO_QUEUE;
          p.phase_time[i] = 0.0f;
          // Frees the place at once, so a queued person later in slot order can take it in this
          // same tick.
          c->milling -= 1;
        } else {
          p.queue_timer[i] = crowd_lcg_range(&world->gen[1], 1.0f, 2.0f);
        }
      }
      break;
    case PHASE_THROWN:
      p.vy[i] -= kGravity * dt;
      p.lift[i] += p.vy[i] * dt;
      p.x[i] += p.vx[i] * dt;
      p.z[i] += p.vz[i] * dt;
      if (p.lift[i] <= 0.0f) {
        // The ticks rarely end exactly at the computed flight time, so the landing snaps to the
        // target. Whether the person is tied is then decided by the aimed point, not by the drift.
        float lx = p.target_x[i], lz = p.target_z[i];
        p.x[i] = lx;
        p.z[i] = lz;
        p.lift[i] = 0.0f;
        p.vx[i] = p.vz[i] = p.vy[i] = 0.0f;
        if (track_on_rails(lx, lz)) {
          crowd_tie_at(world, i, lx, lz, PROVENANCE_PLAYER);
        } else {
          p.provenance[i] = PROVENANCE_NONE;
          become_wanderer(world, i, p.yaw[i]);
        }
      }
      break;
    case PHASE_ENTERING:
      // People entering walk without platform rules or bounds clamping, so they can come in from
      // outside the walking area.
      if (walk_to(c, i, p.target_x[i], p.target_z[i], false)) become_wanderer(world, i, random_heading(world));
      break;
    default: break;  // carried (moved in step 1) and dead
  }
}

// >>follower scan
void follower_scan(GameWorld* world, Grid* grid) {
  CrowdPeople& p = world->people;
  // The grid holds possible leaders: grounded wanderers without a queue place.
  grid_build(grid, world, [&](int i) {
    return p.phase[i] == PHASE_WANDER && crowd_grounded(p, i) && p.queue_index[i] < 0;
  });
  int joined = 0;
  // Joins are limited to six per scan. People in low slots are considered first.
  for (int i = 0; i < world->person_count && joined < 6; ++i) {
    if (p.tier[i] != TIER_NORMAL || p.phase[i] != PHASE_WANDER || !crowd_grounded(p, i) || p.queue_index[i] >= 0 ||
        p.tutorial_role[i] != TUTORIAL_ROLE_NONE || p.leader[i] >= 0 || p.follower_count[i] > 0 ||
        p.social_cooldown[i] > 0.0f) {
      continue;
    }
    int best_lead = -1, best_pair = -1;
    float lead_d2 = 1.6f * 1.6f, pair_d2 = 1.3f * 1.3f;
    int cx = cell_of(p.x[i]), cz = cell_of(p.z[i]);
    // Three cells are 2.25 wide, enough to cover the larger search radius of 1.6 wherever the
    // person stands in the cell.
    for (int gz = cz - 3; gz <= cz + 3; ++gz) {
      if (gz < 0 || gz >= kGrid) continue;
      for (int gx = cx - 3; gx <= cx + 3; ++gx) {
        if (gx < 0 || gx >= kGrid) continue;
        for (int j = grid->head[gz * kGrid + gx]; j >= 0; j = grid->next[j]) {
          if (j == i) continue;
          float dx = p.x[j] - p.x[i], dz = p.z[j] - p.z[i];
          float d2 = dx * dx + dz * dz;
          if (p.tier[j] == TIER_RICH || p.tier[j] == TIER_RARE) {
            if (p.leader[j] >= 0 || d2 > lead_d2) continue;
            // Cells are not visited in slot order, so an exact tie is settled explicitly in favour
            // of the lower slot.
            if (d2 == lead_d2 && best_lead >= 0 && j > best_lead) continue;
            // A negative capacity means it has not been drawn yet. The draw gives 5 to 10
            // followers for a rich leader and 1 or 2 for a rare one.
            if (p.follower_capacity[j] < 0) {
              p.follower_capacity[j] = p.tier[j] == TIER_RICH
                                           ? (int16_t)(5 + (int)(crowd_lcg_uniform(&world->gen[1]) * 6.0f))
                                           : (int16_t)(1 + (int)(crowd_lcg_uniform(&world->gen[1]) * 2.0f));
            }
            if (p.follower_count[j] >= p.follower_capacity[j]) continue;
            lead_d2 = d2;
            best_lead = j;
          } else if (p.tier[j] == TIER_NORMAL && j > i) {
            // In a pair of normal people the lower slot follows the higher one. The counts are
            // read live, so somebody who joined or was joined earlier in this scan is no longer
            // available.
            if (p.leader[j] >= 0 || p.follower_count[j] > 0 || p.social_cooldown[j] > 0.0f ||
                p.tutorial_role[j] != TUTORIAL_ROLE_NONE || d2 > pair_d2) {
              continue;
            }
            if (d2 == pair_d2 && best_pair >= 0 && j > best_pair) continue;
            pair_d2 = d2;
            best_pair = j;
          }
        }
      }
    }
    // A rich or rare leader in reach wins over a normal partner, even when the partner is nearer.
    int l = best_lead >= 0 ? best_lead : best_pair;
    if (l < 0) continue;
    p.leader[i] = (int16_t)l;
    p.leader_id[i] = p.stable_id[l];
    p.follower_count[l] += 1;
    joined += 1;
    if (l == best_pair && best_lead < 0) {
      p.social_cooldown[l] = crowd_lcg_range(&world->gen[1], 25.0f, 50.0f);
      // Having a follower puts a normal leader on the walk timer in step_wander. Without a fresh
      // value a run-down timer would make the new pair stop at once.
      p.walk_timer[l] = crowd_lcg_range(&world->gen[1], 8.0f, 16.0f);
    }
  }
}

// >>keep-out
void keep_out(GameWorld* world) {
  CrowdPeople& p = world->people;
  for (int i = 0; i < world->person_count; ++i) {
    uint8_t ph = p.phase[i];
    float x = p.x[i], z = p.z[i];
    // One test for the common case (outside both areas, or not on foot),
    // without a branch per condition.
    bool on_foot = (ph == PHASE_WANDER) | (ph == PHASE_STARTLED) | (ph == PHASE_FLEEING);
    bool in_block = (fabsf(x) < 1.12f) & (fabsf(z) < 0.84f);
    bool in_stop = (fabsf(x) < 5.6f) & (z > -40.0f) & (z < -4.3f);
    if (!(on_foot & (in_block | in_stop))) continue;
    float nx = x, nz = z;
    if (in_block) {
      if (1.12f - fabsf(x) < 0.84f - fabsf(z)) {
        nx = x < 0.0f ? -1.13f : 1.13f;
      } else {
        nz = z < 0.0f ? -0.85f : 0.85f;
      }
    } else if (5.6f - fabsf(x) <= -4.3f - z) {
      nx = x < 0.0f ? -5.6f : 5.6f;
    } else {
      nz = -4.3f;
    }
    p.x[i] = nx;
    p.z[i] = nz;
    p.desired_yaw[i] = atan2f(nx - x, nz - z);
  }
}

}  // namespace

void crowd_step(GameWorld* world, float dt) {
  if (!(dt > 0.0f)) return;
  CrowdPeople& p = world->people;
  StepContext c;
  c.world = world;
  c.dt = dt;
  c.tram_on = tram_active(world);
  c.speed_factor = tram_speed_factor(world);
  c.push_speed = c.tram_on ? c.speed_factor * 5.556f : 0.0f;
  c.damping = fmaxf(0.0f, 1.0f - 4.0f * dt);
  c.turn_limit = 2.6f * dt;
  c.milling = 0;
  float half = 1.05f * sqrtf(world->tram_dir_x * world->tram_dir_x + world->tram_dir_z * world->tram_dir_z);
  c.tram_far2 = (half + 1.75f) * (half + 1.75f);

  // 1. the drag chain, and people carried by a hand easing towards the rails
  crowd_drag_chain_step(world, dt);
  float ease = 1.0f - expf(-dt / 0.18f);
  for (int i = 0; i < world->person_count; ++i) {
    if (p.phase[i] != PHASE_CARRIED || p.provenance[i] != PROVENANCE_AUTO) continue;
    float rx, rz;
    track_rail_point(p.x[i], p.z[i], &rx, &rz);
    p.x[i] += (rx - p.x[i]) * ease;
    p.z[i] += (rz - p.z[i]) * ease;
    p.lift[i] = kCarryLift;
  }

  // timers every living person runs, and the milling count
  for (int i = 0; i < world->person_count; ++i) {
    if (p.phase[i] == PHASE_DEAD) continue;
    p.phase_time[i] += dt;
    p.social_cooldown[i] = count_down(p.social_cooldown[i], dt);
    p.startle_cooldown[i] = count_down(p.startle_cooldown[i], dt);
    c.milling += p.phase[i] == PHASE_MILLING;
  }

  // 3. VIPs that others keep away from
  world->vip_count = 0;
  for (int i = 0; i < world->person_count && world->vip_count < GAME_VIP_LIST_CAP; ++i) {
    if (p.tier[i] == TIER_VIP && p.phase[i] == PHASE_WANDER && crowd_grounded(p, i)) {
      c.vip_x[world->vip_count] = p.x[i];
      c.vip_z[world->vip_count] = p.z[i];
      world->vip_list[world->vip_count++] = (int16_t)i;
    }
  }

  Grid grid;
  // 4. follower scan every 0.5 s
  world->scan_timer -= dt;
  if (world->scan_timer <= 0.0f) {
    world->scan_timer = 0.5f;
    follower_scan(world, &grid);
  }

  // 5-7. every person by phase
  for (int i = 0; i < world->person_count; ++i) {
    step_person(&c, i);
    if (p.tier[i] != TIER_VIP) continue;
    for (int v = 0; v < world->vip_count; ++v) {
      if (world->vip_list[v] != i) continue;
      c.vip_x[v] = p.x[i];
      c.vip_z[v] = p.z[i];
    }
  }

  // 8. tram contact for people on foot
  if (c.tram_on) {
    for (int i = 0; i < world->person_count; ++i) {
      uint8_t ph = p.phase[i];
      if (ph == PHASE_WANDER || ph == PHASE_STARTLED || ph == PHASE_FLEEING) tram_contact(&c, i, false);
    }
  }

  // 9-10.
  crowd_separate(world);
  keep_out(world);
}
