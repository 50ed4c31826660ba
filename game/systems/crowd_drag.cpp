// The player's drag chain: picking people up near the pointer, carrying the
// chain, and the release that throws it onto the rails or spreads it out.
#include <math.h>
#include <string.h>

#include "game/systems/crowd.h"
#include "game/systems/crowd_internal.h"
#include "game/systems/track.h"

using namespace crowd_detail;

namespace {

// Longest gap follow() leaves between a chain member and the point it trails, be that the pointer
// or the member before it.
constexpr float kLink = 0.75f;
// Gap between neighbours along the rails and radius of the ring used off the rails. Half of it,
// 0.31, is how close a tied person may be before a rail spot counts as crowded.
constexpr float kSpacing = 0.62f;

// The upper clamp matters because crowd_drag_release fills local arrays of GAME_DRAG_CHAIN_CAP
// entries, so a larger tuned value must not let the chain outgrow them.
int32_t drag_capacity(const GameWorld* world) {
  int32_t c = world->tuning.drag_capacity;
  return c < 1 ? 1 : (c > GAME_DRAG_CHAIN_CAP ? GAME_DRAG_CHAIN_CAP : c);
}

// The comparison is strict and starts from the squared reach, so somebody exactly at the reach is
// not found, and of two equally near people the lower slot wins.
int nearest_grabbable(const GameWorld* world, float x, float z) {
  float reach = world->tuning.drag_reach;
  float best = reach * reach;
  int found = -1;
  for (int i = 0; i < world->person_count; ++i) {
    if (!crowd_grabbable(world, i)) continue;
    float dx = world->people.x[i] - x, dz = world->people.z[i] - z;
    float d2 = dx * dx + dz * dz;
    if (d2 < best) {
      best = d2;
      found = i;
    }
  }
  return found;
}

// Drops members whose slot no longer holds a carried person of that id.
void prune_chain(GameWorld* world) {
  CrowdDrag& d = world->drag;
  int32_t kept = 0;
  for (int32_t m = 0; m < d.count; ++m) {
    int s = d.slot[m];
    // A slot can be given to a new person, so the id must match as well. Survivors are compacted
    // in place, which keeps the chain order.
    if (s < world->person_count && world->people.stable_id[s] == d.id[m] && world->people.phase[s] == PHASE_CARRIED) {
      d.slot[kept] = d.slot[m];
      d.id[kept] = d.id[m];
      kept += 1;
    }
  }
  d.count = kept;
}

void follow(float* x, float* z, float tx, float tz, float ease) {
  *x += (tx - *x) * ease;
  *z += (tz - *z) * ease;
  float dx = *x - tx, dz = *z - tz;
  float d = sqrtf(dx * dx + dz * dz);
  // Easing alone would let a fast pointer stretch the chain. The division cannot meet a zero
  // distance, because d is above 0.75 here.
  if (d > kLink) {
    *x = tx + dx / d * kLink;
    *z = tz + dz / d * kLink;
  }
}

void throw_to(GameWorld* world, int slot, float tx, float tz) {
  CrowdPeople& p = world->people;
  float lift = p.lift[slot];
  // Flight time until the lift is zero, solved from lift + 0.7 t - 4.9 t^2 = 0. A lift of 1.15
  // gives (4.80 + 0.7) / 9.8 = 0.56 s, and a lift of 0 still gives 0.14 s, so the divisions below
  // have a nonzero time.
  float t = (sqrtf(19.6f * lift + 0.49f) + 0.7f) / 9.8f;
  p.phase[slot] = PHASE_THROWN;
  p.phase_time[slot] = 0.0f;
  p.target_x[slot] = tx;
  p.target_z[slot] = tz;
  p.vy[slot] = 0.7f;
  p.vx[slot] = (tx - p.x[slot]) / t;
  p.vz[slot] = (tz - p.z[slot]) / t;
  p.carried_by_hand[slot] = 0;
}

}  // namespace

// >>rail spread
bool crowd_rail_spread(const GameWorld* world, float x, float z, int32_t n, float* out_x, float* out_z) {
  if (!isfinite(x) || !isfinite(z) || !track_on_rails(x, z)) return false;
  float center = track_angle_of(x, z);
  for (int32_t m = 0; m < n; ++m) {
    // 0, +1, -1, +2, -2 ... spacings from the middle outwards.
    int k = (m + 1) / 2;
    float sign = (m % 2 == 1) ? 1.0f : -1.0f;
    // Member 1 gets +0.62, member 2 gets -0.62, member 3 gets +1.24 and so on. Dividing by
    // track_speed_at below turns this distance into a track angle.
    float along = m == 0 ? 0.0f : sign * (float)k * kSpacing;
    float dir = m == 0 ? 1.0f : sign;
    float theta = center + along / track_speed_at(center);
    float pushed = 0.0f;
    for (;;) {
      float px, pz;
      track_point(theta, &px, &pz);
      bool crowded = false;
      for (int i = 0; i < world->person_count && !crowded; ++i) {
        if (world->people.phase[i] != PHASE_TIED) continue;
        float dx = world->people.x[i] - px, dz = world->people.z[i] - pz;
        crowded = dx * dx + dz * dz < (kSpacing * 0.5f) * (kSpacing * 0.5f);
      }
      // A crowded spot is pushed outwards in steps of 0.15. After three steps (0.45) the spot is
      // taken even if crowded, which ends the loop; the small tolerance absorbs rounding in the
      // sum.
      if (!crowded || pushed >= 0.45f - 1e-6f) {
        out_x[m] = px;
        out_z[m] = pz;
        break;
      }
      pushed += 0.15f;
      theta += dir * 0.15f / track_speed_at(theta);
    }
  }
  return true;
}

// >>drag
bool crowd_drag_begin(GameWorld* world, int32_t pointer_id, float x, float z, bool allow_pending) {
  CrowdDrag& d = world->drag;
  if (!isfinite(x) || !isfinite(z)) return false;
  world->pointer_x = x;
  world->pointer_z = z;
  int head = nearest_grabbable(world, x, z);
  if (head < 0 && !allow_pending) return false;
  d.active = true;
  d.pointer_id = pointer_id;
  d.count = 0;
  // If the claim is refused the drag still becomes active with an empty chain, and crowd_drag_grow
  // can fill it on later ticks.
  if (head >= 0 && crowd_claim(world, head)) {
    d.slot[0] = (int16_t)head;
    d.id[0] = world->people.stable_id[head];
    d.count = 1;
  }
  return d.count > 0;
}

bool crowd_drag_grow(GameWorld* world) {
  CrowdDrag& d = world->drag;
  if (!d.active) return false;
  // Pruning comes first so that lost members do not use up capacity.
  prune_chain(world);
  if (d.count >= drag_capacity(world)) return false;
  int s = nearest_grabbable(world, world->pointer_x, world->pointer_z);
  if (s < 0 || !crowd_claim(world, s)) return false;
  d.slot[d.count] = (int16_t)s;
  d.id[d.count] = world->people.stable_id[s];
  d.count += 1;
  return true;
}

void crowd_drag_release(GameWorld* world, float x, float z) {
  CrowdDrag& d = world->drag;
  if (!d.active) return;
  prune_chain(world);
  // An unusable release point falls back to the last pointer position, so the drag still ends and
  // nobody stays carried.
  if (!isfinite(x) || !isfinite(z)) {
    x = world->pointer_x;
    z = world->pointer_z;
  }
  float px[GAME_DRAG_CHAIN_CAP], pz[GAME_DRAG_CHAIN_CAP];
  if (d.count > 0 && !crowd_rail_spread(world, x, z, d.count, px, pz)) {
    for (int32_t m = 0; m < d.count; ++m) {
      // Off the rails, each further member is turned by about 137.5 degrees on a ring of 0.62
      // around the point, so consecutive members land well apart.
      float a = 2.3999631f * (float)m;
      float r = m == 0 ? 0.0f : kSpacing;
      px[m] = crowd_clampf(x + cosf(a) * r, world->x_min, world->x_max);
      pz[m] = crowd_clampf(z + sinf(a) * r, world->z_min, world->z_max);
      if (m == 0) {
        px[m] = x;
        pz[m] = z;
      }
    }
  }
  for (int32_t m = 0; m < d.count; ++m) throw_to(world, d.slot[m], px[m], pz[m]);
  // Must be read before the memset, which clears the count along with the active flag.
  bool released = d.count > 0;
  memset(&d, 0, sizeof d);
  if (released) world->refresh_requested = true;
}

void crowd_drag_cancel(GameWorld* world) {
  CrowdDrag& d = world->drag;
  if (!d.active) return;
  prune_chain(world);
  CrowdPeople& p = world->people;
  for (int32_t m = 0; m < d.count; ++m) {
    int s = d.slot[m];
    p.phase[s] = PHASE_WANDER;
    p.phase_time[s] = 0.0f;
    p.lift[s] = 0.0f;
    p.vy[s] = 0.0f;
    p.provenance[s] = PROVENANCE_NONE;
    // Matching the desired heading to the current one keeps the person from turning towards a
    // heading set before the pick-up.
    p.desired_yaw[s] = p.yaw[s];
  }
  memset(&d, 0, sizeof d);
}

void crowd_drag_preview(GameWorld* world) {
  CrowdDrag& d = world->drag;
  // Cleared first, so a pointer off the rails or an ended drag leaves no old preview behind.
  d.preview_count = 0;
  if (!d.active && !world->boss_drag) return;
  int32_t n = d.active ? d.count : 0;
  if (n <= 0 && world->boss_drag) n = 1;
  if (n <= 0) return;
  if (crowd_rail_spread(world, world->pointer_x, world->pointer_z, n, d.preview_x, d.preview_z)) d.preview_count = n;
}

namespace crowd_detail {

void crowd_drag_chain_step(GameWorld* world, float dt) {
  CrowdDrag& d = world->drag;
  if (!d.active) return;
  // Growing also prunes the chain, so the slots used below still belong to the members. At most
  // one person joins per tick.
  crowd_drag_grow(world);
  // The exponential form makes the motion nearly independent of the tick length: at dt = 1/60 it
  // covers about 9 % of the gap.
  float ease = 1.0f - expf(-dt / 0.18f);
  CrowdPeople& p = world->people;
  float tx = world->pointer_x, tz = world->pointer_z;
  for (int32_t m = 0; m < d.count; ++m) {
    int s = d.slot[m];
    follow(&p.x[s], &p.z[s], tx, tz, ease);
    p.lift[s] = kCarryLift;
    // The next member trails this one's new position, which is what strings the people into a
    // chain.
    tx = p.x[s];
    tz = p.z[s];
  }
}

}  // namespace crowd_detail
