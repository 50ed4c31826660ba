// The records' own operations: the parameter block's defaults, the ability
// deadlines against now_ms, and the effect queue ring.
#include "game/records/gameplay_records.h"

#include <string.h>

// >>parameters
void gameplay_params_defaults(GameplayParams* p) {
  // Clearing first leaves every unlock, enable flag and weight off; the lines below set just the
  // values that must not be zero.
  memset(p, 0, sizeof *p);
  p->drag_capacity = 1;
  p->drag_reach = 1.0f;
  p->coin_mult = 1.0f;
  p->burst_probability = 0.1f;
  p->burst_size = 5;
  p->marked_probability = 0.1f;
  p->marked_reward_mult = 3.0f;
  p->marked_damage_mult = 2.0f;
  // Multipliers are neutral at 1; left at 0 they would wipe out whatever they scale.
  for (float& m : p->tier_reward_mult) m = 1.0f;
  p->spawn_multiplier = 1.0f;
  p->tier_weight_boost_factor = 1.0f;
  p->boss_reward_factor = 1.0f;
  p->golden_cooldown_factor = 1.0f;
  p->golden_duration_factor = 1.0f;
  p->tram_damage_mult = 1.0f;
  p->tram_speed_mult = 1.0f;
  p->overcharge_drain_mult = 1.0f;
  p->energy_drain_mult = 1.0f;
}

// The deadline itself is already outside: at now_ms 5000 with a deadline of 5000 this is false.
// The cast keeps the comparison signed.
bool gameplay_golden_active(const GameplayRuntime* rt) {
  return (int64_t)rt->now_ms < rt->abilities.golden_active_until_ms;
}

bool gameplay_snacks_active(const GameplayRuntime* rt) {
  return (int64_t)rt->now_ms < rt->abilities.snacks_active_until_ms;
}

// >>effect queue
void gameplay_effect_push(GameplayRuntime* rt, uint32_t kind, uint64_t subject, uint32_t a, uint32_t b) {
  uint32_t index;
  if (rt->effect_count < GAME_EFFECT_QUEUE_CAP) {
    // Wraps past the end: head 4090 with 10 entries writes slot 4100 % 4096 = 4.
    index = (rt->effect_head + rt->effect_count) % GAME_EFFECT_QUEUE_CAP;
    rt->effect_count += 1;
  } else {
    // Full: the oldest entry is overwritten.
    index = rt->effect_head;
    // The head moves on, so the new entry counts as the youngest and effect_count stays at the
    // cap.
    rt->effect_head = (rt->effect_head + 1) % GAME_EFFECT_QUEUE_CAP;
  }
  GameplayEffect& e = rt->effect[index];
  // Tick 2 with 5 effects queued before gives 5 + 8192 + 1 = 8198. Within a tick the number rises
  // by one per push.
  e.seq = rt->effect_running + (uint64_t)rt->fixed_tick * GAME_EFFECT_QUEUE_CAP + 1;
  e.subject = subject;
  e.kind = kind;
  e.a = a;
  e.b = b;
  rt->effect_running += 1;
}

