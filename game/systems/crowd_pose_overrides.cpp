// Pose overrides of the crowd, built with the walker pose builder.
#include "game/systems/crowd_pose_overrides.h"

#include <math.h>
#include <string.h>

#include "game/records/gameplay_records.h"
#include "game/systems/walker_pose.h"

// The update copies sizeof e.pose bytes out of a WalkerPose, so differing sizes would read beyond
// it or cut the pose short.
static_assert((int)POSE_OVERRIDE_FLOATS == (int)WALKER_POSE_FLOATS, "a pose override holds one walker pose");
static_assert((int)POSE_OVERRIDE_BODY_FLOATS == (int)WALKER_BODY_PARAM_COUNT + 1, "body parameters and the pitch");

namespace {

constexpr int kLastPhase = PHASE_FLEEING;

// The phase time must be tested for both finiteness and sign, as positive infinity would pass the
// sign test alone.
bool inputs_usable(const CrowdPeople& p, uint32_t i) {
  return p.phase[i] <= kLastPhase && isfinite(p.gait[i]) && isfinite(p.phase_time[i]) &&
         isfinite(p.walk_speed[i]) && p.phase_time[i] >= 0.0f;
}

}  // namespace

uint32_t crowd_pose_override_hash(uint64_t stable_id) {
  return (uint32_t)rng_splitmix64_finalize(stable_id + 0x9E3779B97F4A7C15ull);
}

void crowd_pose_overrides_update(PoseOverrides* table, const GameWorld* world) {
  // Clearing every flag first drops the poses of people who died or whose slots are no longer in
  // use.
  for (PoseOverride& e : table->entry) e.active = false;
  if (!world) return;
  const CrowdPeople& p = world->people;
  int32_t n = world->person_count < 0 ? 0 : (world->person_count > GAME_PEOPLE_CAP ? GAME_PEOPLE_CAP : world->person_count);
  for (int32_t i = 0; i < n; ++i) {
    if (p.phase[i] == PHASE_DEAD || p.stable_id[i] == 0) continue;
    PoseOverride& e = table->entry[i];
    // The id and its hash are written before the inputs are checked, so they are current even for
    // an entry that stays inactive.
    e.stable_id = p.stable_id[i];
    e.id_hash = crowd_pose_override_hash(p.stable_id[i]);
    if (!inputs_usable(p, (uint32_t)i)) continue;
    WalkerLook look;
    walker_look_from_hash(id_hash(p.stable_id[i]), p.tier[i], &look);
    WalkerBody body = walker_body_params(p.phase[i], p.gait[i], p.phase_time[i], p.walk_speed[i], &look);
    if (!walker_body_usable(&body)) continue;
    WalkerPose pose;
    walker_pose_from_body(&body, &kWalkerRigStandard, true, &pose);
    if (!walker_pose_finite(&pose)) continue;
    memcpy(e.pose, pose.m, sizeof e.pose);
    memcpy(e.body, body.p, sizeof body.p);
    // The slot after the body parameters holds the pitch; the second assertion above guarantees
    // that it exists.
    e.body[WALKER_BODY_PARAM_COUNT] = body.pitch;
    // Set last, so each early continue above leaves the entry inactive.
    e.active = true;
  }
}

// Comparing the id keeps a person who has taken over a slot since the last update from getting the
// previous holder's pose.
const PoseOverride* crowd_pose_override_get(const PoseOverrides* table, uint32_t slot, uint64_t stable_id) {
  if (slot >= GAME_PEOPLE_CAP || stable_id == 0) return nullptr;
  const PoseOverride& e = table->entry[slot];
  return e.active && e.stable_id == stable_id ? &e : nullptr;
}
