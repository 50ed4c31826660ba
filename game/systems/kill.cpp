// Kill events, reward factors and kill coins.
#include "game/systems/kill.h"

#include <math.h>
#include <string.h>

#include "engine/core/hash.h"
#include "game/events/game_events.h"
#include "game/systems/act_table.h"
#include "game/systems/crowd.h"
#include "game/systems/crowd_internal.h"

// Prices a kill in two stages. crowd_kill fixes a reward factor from the act, tier and mark, takes
// the person out of crowd play and emits the event with that factor inside; kill_coins later turns
// the factor into whole coins using the coin multiplier and bonuses.
uint64_t kill_event_type(void) {
  static const uint64_t kType = qv_hash64_str("crowd.kill");
  return kType;
}

bool kill_emit(const CrowdKillPayload* payload) {
  return game_events_emit(kill_event_type(), payload, (uint32_t)sizeof *payload, 8) != nullptr;
}

int64_t kill_coins(double reward, int32_t tier, int32_t variant, const KillCoinInputs* in) {
  static const int32_t kTierCoins[4] = {1, 5, 10, 30};
  double t = (tier >= 0 && tier < 4) ? kTierCoins[tier] : 1.0;
  double w = 1.0;
  if (tier == TIER_NORMAL) {
    if (variant == VARIANT_CLOWN || variant == VARIANT_MIME) w = 2.0;
    if (variant == VARIANT_SCIENTIST) w = 3.0;
  }
  // A scientist with t = 1, no bonus, and reward and coin_mult of 1 is worth 5 * 1 * 3 = 15 coins.
  double b = 5.0;
  if (tier == TIER_NORMAL) b = (double)in->bonus_normal + 5.0;
  if (tier == TIER_RICH) b = (double)in->bonus_rich + 5.0;
  if (tier == TIER_VIP) b = (double)in->bonus_vip + 5.0;
  double coins = reward * ((double)in->coin_mult * (b * t * w));
  if (!isfinite(coins) || coins <= 0.0) return 0;
  // Capped below the int64_t maximum, since converting a larger double would be undefined.
  if (coins > 9.0e18) return (int64_t)9000000000000000000LL;
  return (int64_t)nearbyint(coins);  // the default rounding mode: ties to even
}

// Leaves out coin_mult and the tier bonuses: kill_coins applies those, so adding them here would
// count them twice.
float crowd_reward_factor(const GameWorld* world, int32_t slot) {
  const WorldTuning& t = world->tuning;
  int tier = world->people.tier[slot] < 4 ? world->people.tier[slot] : 0;
  float f = (float)act_row(t.act)->coin_multiplier * t.tier_reward_mult[tier] * t.reward_mult;
  if (world->people.marked[slot]) f *= t.marked_reward_mult;
  return f;
}

void crowd_kill(GameWorld* world, int32_t slot, int32_t cause) {
  CrowdPeople& p = world->people;
  float reward = crowd_reward_factor(world, slot);
  crowd_detail::crowd_detach_leader(world, slot);
  crowd_detail::crowd_leave_queue(world, slot);
  p.phase[slot] = PHASE_DYING;
  p.phase_time[slot] = 0.0f;
  p.lift[slot] = 0.25f;
  p.vx[slot] = p.vz[slot] = p.vy[slot] = 0.0f;
  CrowdKillPayload k;
  // A payload field not assigned below goes out as zero instead of stack contents.
  memset(&k, 0, sizeof k);
  k.stable_id = p.stable_id[slot];
  k.tier = p.tier[slot];
  k.variant = p.variant[slot];
  k.marked = p.marked[slot] ? 1u : 0u;
  k.cause = cause;
  k.tutorial_role = p.tutorial_role[slot];
  k.tutorial_cohort_id = p.tutorial_cohort_id[slot];
  k.placement_provenance = p.provenance[slot];
  k.reward_factor = (double)reward;
  k.x = (double)p.x[slot];
  k.z = (double)p.z[slot];
  kill_emit(&k);
}
