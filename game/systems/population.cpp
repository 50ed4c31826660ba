// Population budget: the spawn step and taking people out of the budget.
#include "game/systems/population.h"

#include <math.h>

#include "game/systems/abilities.h"
#include "game/systems/act_table.h"
#include "game/systems/boxes.h"

namespace {

bool snacks_crowd(const GameplayRuntime* rt) {
  return rt->params.snacks_mode == SNACKS_MODE_SODA && gameplay_snacks_active(rt);
}

uint32_t draw_mod(GameplayRuntime* rt, int stream) { return rng_next(rt, kGameplayRngIds[stream]) % 1000000u; }

}  // namespace

int32_t population_cap(const GameplayRuntime* rt) {
  int32_t act_cap = act_row(rt->campaign.active_act)->population_cap;
  int32_t bonus = rt->params.npc_count + 50;
  if (snacks_crowd(rt)) {
    act_cap *= ABILITY_SNACKS_CAP_FACTOR;
    bonus *= ABILITY_SNACKS_CAP_FACTOR;
  }
  int32_t cap = act_cap < bonus ? act_cap : bonus;
  return cap < 2 ? 1 : cap;
}

float population_rate(const GameplayRuntime* rt) {
  double cap = population_cap(rt);
  double f = 1.0 - (double)rt->budget.population / cap - 0.25;
  if (f < 0.0) f = 0.0;
  double rate = (8.0 * f * f + 1.0) * ((double)rt->params.spawn_rate + 3.0) * (double)rt->params.spawn_multiplier;
  if (snacks_crowd(rt)) rate *= ABILITY_SNACKS_SPAWN_FACTOR;
  return (float)rate;
}

int32_t population_refill_size(const GameplayRuntime* rt) {
  int32_t n = (int32_t)floor(0.2 * (double)population_cap(rt));
  return n < 1 ? 1 : n;
}

bool population_spawn_one(GameplayRuntime* rt) {
  if (rt->budget.population >= population_cap(rt)) return false;
  const GameplayParams& prm = rt->params;
  double boost = prm.tier_weight_boost ? (double)prm.tier_weight_boost_factor : 1.0;
  double w[4] = {(double)POPULATION_NORMAL_WEIGHT, (double)prm.rich_weight * boost, (double)prm.rare_weight * boost, (double)prm.vip_weight * boost};
  double sum = 0.0;
  for (double& v : w) {
    // Written as a negated test so that NaN becomes 0 as well as negative weights.
    if (!(v > 0.0)) v = 0.0;
    sum += v;
  }
  double pick = (double)draw_mod(rt, RNG_TIERS) / 1000000.0 * sum;
  int tier = 0;
  double acc = 0.0;
  // Stops before the last tier, which takes whatever is left, rounding included. With weights 80,
  // 10, 5, 5 a pick of 85 passes 80, falls below 90 and gives tier 1.
  for (tier = 0; tier < 3; ++tier) {
    acc += w[tier];
    if (pick < acc) break;
  }
  uint32_t variant = VARIANT_NONE;
  // With all probabilities at zero no number is drawn, so the variant stream doesn't advance.
  if (tier == TIER_NORMAL && (prm.variant_probability[0] > 0.0f || prm.variant_probability[1] > 0.0f ||
                              prm.variant_probability[2] > 0.0f)) {
    uint32_t v = draw_mod(rt, RNG_VARIANTS);
    uint32_t cum = 0;
    for (int k = 0; k < 3; ++k) {
      // The probabilities are stacked into ranges: 0.25 and 0.125 give variant 1 below 250000 and
      // variant 2 below 375000.
      cum += (uint32_t)(prm.variant_probability[k] * 1000000.0);
      if (v < cum) {
        variant = (uint32_t)(k + 1);
        break;
      }
    }
    if (variant != VARIANT_NONE) rt->budget.variant_count += 1;
  }
  uint32_t marked = 0;
  if (prm.marking_enabled && rng_chance(rng_next(rt, kGameplayRngIds[RNG_MARKED]), prm.marked_probability)) {
    marked = 1;
    rt->budget.marked_count += 1;
  }
  rt->budget.population += 1;
  rt->budget.tier_count[tier] += 1;
  // The variant sits in the low bits and the mark in bit 8, so a marked variant 2 is sent as 258.
  gameplay_effect_push(rt, EFFECT_SPAWN_PERSON, 0, (uint32_t)tier, variant | (marked << 8));
  return true;
}

void population_spawn_step(GameplayRuntime* rt, double dt) {
  int32_t cap = population_cap(rt);
  if ((double)rt->budget.population < 0.15 * (double)cap) {
    int32_t n = population_refill_size(rt);
    for (int32_t i = 0; i < n; ++i) population_spawn_one(rt);
  }
  rt->budget.spawn_budget += dt * (double)population_rate(rt);
  while (rt->budget.spawn_budget >= 1.0) {
    // The fraction carries over to the next step. A unit is spent even when the cap refuses the
    // spawn, so no backlog builds up in a full world.
    rt->budget.spawn_budget -= 1.0;
    const GameplayParams& prm = rt->params;
    // A burst costs one unit of budget whatever its size.
    if (prm.bursts_enabled && rng_chance(rng_next(rt, kGameplayRngIds[RNG_BURST]), prm.burst_probability)) {
      for (int32_t i = 0; i < prm.burst_size; ++i) population_spawn_one(rt);
    } else {
      population_spawn_one(rt);
    }
  }
  if (rt->params.boxes_enabled) boxes_spawn_step(rt, dt);
}

int32_t population_take(GameplayRuntime* rt, int32_t tier, int32_t count, bool with_variant, bool marked) {
  if (tier < 0 || tier > 3 || count <= 0) return 0;
  PopulationBudget& b = rt->budget;
  int32_t n = count;
  // Limited by both the tier's count and the total, so neither goes negative; the return value can
  // be less than count.
  if (n > b.tier_count[tier]) n = b.tier_count[tier];
  if (n > b.population) n = b.population;
  if (n <= 0) return 0;
  b.tier_count[tier] -= n;
  b.population -= n;
  if (with_variant) b.variant_count = b.variant_count > n ? b.variant_count - n : 0;
  if (marked) b.marked_count = b.marked_count > n ? b.marked_count - n : 0;
  return n;
}
