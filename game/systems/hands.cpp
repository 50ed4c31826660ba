// Hands: the phase machine, picking and delivering, and the visual state.
#include "game/systems/hands.h"

#include <math.h>
#include <string.h>

#include "game/records/gameplay_types.h"
#include "game/systems/crowd.h"
#include "game/systems/track.h"

namespace {

// Runs the hands in two halves that meet in rt->hand_target_id. hands_phase_tick only counts
// timers down, changes phases and pushes effects; hands_pick and hands_deliver carry those effects
// out on the crowd, the pick storing the target id and the delivery clearing it.
// hands_publish_world then turns phase and remaining time into a progress value, refreshes the
// target from the crowd and lets hands_pose write the pose into world->hand. An id of 0 means no
// target throughout.
const float kStep = GAME_TICK_SECONDS;
const float kPi = 3.14159265358979323846f;
// Seconds, indexed by phase. The entries add up to 1.65, which is HAND_CYCLE_SECONDS, so change
// both together. Entry 0 is zero because cooldown gets its length from hands_phase_duration.
const float kDurations[7] = {0.0f, 0.35f, 0.2f, 0.25f, 0.4f, 0.25f, 0.2f};

float smooth(float p) { return p * p * (3.0f - 2.0f * p); }

void clear_visual(WorldHandVisual* v) { memset(v, 0, sizeof *v); }

}  // namespace

float hands_phase_duration(int32_t phase, float grab_speed) {
  // Grab speed 2 gives 4 seconds; from 5 upwards the floor of 1 second applies.
  if (phase == HAND_PHASE_COOLDOWN) return fmaxf(1.0f, 6.0f - grab_speed);
  if (phase < 0 || phase > HAND_PHASE_RETRACT) return 0.0f;
  return kDurations[phase];
}

int32_t hands_running(const GameplayRuntime* rt) {
  int32_t n = rt->params.hand_count;
  return n < 0 ? 0 : (n > GAME_HAND_CAP ? GAME_HAND_CAP : n);
}

void hands_phase_tick(GameplayRuntime* rt) {
  GameplayHands& h = rt->hands;
  int32_t n = hands_running(rt);
  for (int32_t i = 0; i < n; ++i) {
    // Hands at or above n are not ticked, so they keep their phase and remaining time until the
    // count rises again.
    h.remaining_sec[i] -= kStep;
    if (h.remaining_sec[i] > 0.0f) continue;
    uint8_t phase = h.phase[i];
    if (phase == HAND_PHASE_COOLDOWN) {
      if (rt->budget.population <= 0) {
        h.remaining_sec[i] = 6.0f;  // nobody there: wait, draw nothing
        continue;
      }
      h.has_claim[i] = true;
      h.phase[i] = HAND_PHASE_REACH;
      h.remaining_sec[i] = kDurations[HAND_PHASE_REACH];
      // The random value travels inside the effect, so hands_pick draws nothing itself. The mask
      // drops the top bit, which keeps the value non-negative as an int32_t.
      uint32_t value = rng_next(rt, kGameplayRngIds[RNG_AUTOMATION]) & 0x7fffffffu;
      gameplay_effect_push(rt, EFFECT_HAND_PICKED, 0, (uint32_t)i, value);
      continue;
    }
    if (phase >= HAND_PHASE_RETRACT) {
      h.phase[i] = HAND_PHASE_COOLDOWN;
      h.remaining_sec[i] = hands_phase_duration(HAND_PHASE_COOLDOWN, rt->params.grab_speed);
      h.has_claim[i] = false;
      continue;
    }
    // The delivery is pushed when the hold runs out, just before the step to the next phase. The
    // claim limits it to one per cycle.
    if (phase == HAND_PHASE_HOLD && h.has_claim[i]) {
      h.grabs += 1;
      h.has_claim[i] = false;
      gameplay_effect_push(rt, EFFECT_HAND_DELIVERED, 0, (uint32_t)i, 0);
    }
    h.phase[i] = (uint8_t)(phase + 1);
    h.remaining_sec[i] = kDurations[phase + 1];
  }
}

void hands_pick(GameplayRuntime* rt, GameWorld* world, uint32_t hand, uint32_t value) {
  if (hand >= GAME_HAND_CAP) return;
  WorldHandVisual& v = world->hand[hand];
  int32_t slot = crowd_pick_random(world, value);
  if (slot < 0) {
    // Nobody could be picked: the phases still run on, but with id 0 and present false
    // hands_publish_world draws nothing for this hand.
    rt->hand_target_id[hand] = 0;
    v.target_id = 0;
    v.present = false;
    return;
  }
  CrowdPeople& p = world->people;
  p.provenance[slot] = PROVENANCE_AUTO;
  p.carried_by_hand[slot] = 1;
  rt->hand_target_id[hand] = p.stable_id[slot];
  v.target_id = p.stable_id[slot];
  v.target_x = p.x[slot];
  v.target_z = p.z[slot];
  v.target_lift = p.lift[slot];
  v.target_size = p.size[slot];
  track_rail_point(p.x[slot], p.z[slot], &v.drop_x, &v.drop_z);
  v.present = true;
}

void hands_deliver(GameplayRuntime* rt, GameWorld* world, uint32_t hand) {
  if (hand >= GAME_HAND_CAP) return;
  uint64_t id = rt->hand_target_id[hand];
  // Cleared before the lookup, so a second delivery for the same pick finds 0 and does nothing.
  rt->hand_target_id[hand] = 0;
  if (!id) return;
  int32_t slot = crowd_find(world, id);
  // The person may have left the carried state since the pick; crowd_kill, for one, sets
  // PHASE_DYING, and such a person must not go onto the rails.
  if (slot >= 0 && world->people.phase[slot] == PHASE_CARRIED) crowd_place_on_rails(world, slot);
}

void hands_pose(int32_t i, int32_t phase, float p, float x, float z, float y, float s, WorldHandVisual* out) {
  float sc = fminf(2.3664f, fmaxf(0.66f, s));
  // Model scale from target size, linear in two pieces that meet at size 1: 0.66 gives 0.49, 1
  // gives 0.76 and 2.3664 gives 1.22.
  float l = sc <= 1.0f ? 0.49f + 0.27f * (sc - 0.66f) / 0.34f : 0.76f + 0.46f * (sc - 1.0f) / 1.3664f;
  float m = (i % 2 == 0) ? 1.0f : -1.0f;
  // Hands come in mirrored pairs, each pair resting further out, higher and further back. Hand 2
  // has m = 1 and k = 1, so it rests at x + 4.5; hand 3 rests at x - 4.5.
  float k = (float)(i / 2);
  float g = y - 0.1f - 0.1f * l;
  float rx = x + m * (3.8f + 0.7f * k), ry = g + 4.8f + 0.45f * k, rz = z - 0.8f - 0.45f * k;
  const float kZ = -0.8290314f * m;
  float sp = smooth(p);
  // Zero at both ends of a phase, so offsets scaled by it swell and die away within that phase.
  float sn = sinf(kPi * p);
  bool grip = false;
  float px = x, py = g, pz = z, ax = 0.0f, az = kZ;
  switch (phase) {
    case HAND_PHASE_REACH:
      px = rx + (x - rx) * sp;
      py = ry + (g - ry) * sp;
      pz = rz + (z - rz) * sp;
      ax = 0.3f * sp - 0.3f;
      az = kZ + 0.18f * m * (1.0f - sp);
      break;
    case HAND_PHASE_SQUEEZE:
      grip = true;
      py = g + 0.1f * l * sn;
      pz = z + 0.07f * s;
      ax = -0.12f * sn;
      break;
    case HAND_PHASE_HOLD:
      grip = true;
      pz = z + 0.07f * s;
      ax = 0.22f * sp - 0.08f;
      az = kZ + 0.14f * m * sn;
      break;
    case HAND_PHASE_THROW:
      px = x + 0.18f * m * sp;
      py = g + 0.28f * sn;
      ax = 0.22f * (1.0f - p);
      break;
    case HAND_PHASE_LINGER:
      px = x + 0.18f * m;
      py = g + 0.1f + 0.06f * sn;
      az = kZ + 0.1f * m * sn;
      break;
    // Starts where linger ends and finishes at the rest point with the same angles reach starts
    // from. Change these offsets together or the hand jumps.
    case HAND_PHASE_RETRACT: {
      float qx = x + 0.18f * m, qy = g + 0.1f, qz = z;
      px = qx + (rx - qx) * sp;
      py = qy + (ry - qy) * sp;
      pz = qz + (rz - qz) * sp;
      ax = -0.3f * sp;
      az = kZ + 0.18f * m * sp;
      break;
    }
    default:  // cooldown: at rest
      px = rx;
      py = ry;
      pz = rz;
      break;
  }
  out->model = grip ? 2 : 1;
  out->phase = (uint8_t)phase;
  out->progress = p;
  out->x = px;
  out->y = py;
  out->z = pz;
  out->angle_x = ax;
  out->angle_y = grip ? 2.4434610f : 2.6179938f;
  out->angle_z = az;
  out->scale = l;
}

void hands_publish_world(GameplayRuntime* rt, GameWorld* world) {
  int32_t n = hands_running(rt);
  for (int32_t i = 0; i < GAME_HAND_CAP; ++i) {
    WorldHandVisual& v = world->hand[i];
    uint8_t phase = rt->hands.phase[i];
    if (i >= n || phase == HAND_PHASE_COOLDOWN) {
      clear_visual(&v);
      continue;
    }
    // The visual keeps the target it was given at the pick, also after the
    // delivery, so the hand follows the person through its last phases.
    uint64_t id = v.target_id ? v.target_id : rt->hand_target_id[i];
    int32_t slot = id ? crowd_find(world, id) : -1;
    if (slot >= 0) {
      const CrowdPeople& p = world->people;
      v.target_id = id;
      v.target_x = p.x[slot];
      v.target_z = p.z[slot];
      v.target_lift = p.lift[slot];
      v.target_size = p.size[slot];
      // Once present is set, losing the person later keeps the last target position, and the hand
      // finishes its cycle there.
      v.present = true;
    } else if (!v.present) {
      clear_visual(&v);  // never seen: nothing to draw
      continue;
    }
    float dur = hands_phase_duration(phase, rt->params.grab_speed);
    // With 0.07 of reach's 0.35 seconds left, progress is 1 - 0.2 = 0.8. The clamp below covers a
    // remaining time outside the phase length.
    float p = dur > 0.0f ? 1.0f - rt->hands.remaining_sec[i] / dur : 1.0f;
    p = fminf(1.0f, fmaxf(0.0f, p));
    v.shown = true;
    hands_pose(i, phase, p, v.target_x, v.target_z, v.target_lift, v.target_size, &v);
  }
}
