// The gameplay runtime: creation, the application of the effect queue, the
// parameter push, the runtime tick in its fixed order, the view snapshot and
// the command entry, each calling its systems directly.
#include "game/runtime/gameplay_runtime.h"

#include <math.h>
#include <string.h>

#include "engine/core/core.h"
#include "game/records/game_sim.h"
#include "game/records/game_world.h"
#include "game/runtime/gameplay_documents.h"
#include "game/systems/abilities.h"
#include "game/systems/act_table.h"
#include "game/systems/away.h"
#include "game/systems/boss.h"
#include "game/systems/boxes.h"
#include "game/systems/choices.h"
#include "game/systems/crowd.h"
#include "game/systems/hands.h"
#include "game/systems/onboarding.h"
#include "game/systems/population.h"
#include "game/systems/ranks.h"
#include "game/systems/wallet.h"
#include "game/state/progression.h"

namespace {
// These two constants are the same tick in seconds and in milliseconds and must change together:
// the accumulator is spent in one and `sim_ms` advances in the other.
const double kInnerTick = 1.0 / 60.0;
const double kInnerTickMs = 16.666666666666668;
}  // namespace

// Copies values one way, from the runtime into the world's tuning. The weight of tier 0 is a
// constant, so only the three higher tiers shift the mix through parameters.
void gameplay_params_push_to_world(GameplayRuntime* rt, GameWorld* world) {
  const GameplayParams& p = rt->params;
  WorldTuning& t = world->tuning;
  t.act = act_clamp(rt->campaign.active_act);
  t.tier_weight[0] = POPULATION_NORMAL_WEIGHT;
  t.tier_weight[1] = p.rich_weight;
  t.tier_weight[2] = p.rare_weight;
  t.tier_weight[3] = p.vip_weight;
  for (int i = 0; i < 3; ++i) t.variant_probability[i] = p.variant_probability[i];
  // Switching marking off is expressed as probability 0, so the world needs no separate flag.
  t.marked_probability = p.marking_enabled ? p.marked_probability : 0.0f;
  t.marked_reward_mult = p.marked_reward_mult;
  t.marked_damage_mult = p.marked_damage_mult;
  for (int i = 0; i < 4; ++i) t.tier_reward_mult[i] = p.tier_reward_mult[i];
  // The reward multiplier is relative to the base parameters: `coin_mult` 3 over a base of 2 gives
  // 1.5, then the golden factor multiplies that. A base of zero or less counts as 1, which keeps
  // the division defined.
  float base = rt->base_params.coin_mult > 0.0f ? rt->base_params.coin_mult : 1.0f;
  t.reward_mult = p.coin_mult / base * (float)abilities_golden_reward_factor(rt);
  t.snacks_mode = p.snacks_mode;
  t.snacks_active = gameplay_snacks_active(rt);
  t.tram_speed_mult = p.tram_speed_mult;
  t.tram_damage_mult = p.tram_damage_mult;
  t.drain_mult = p.energy_drain_mult;
  t.overcharge_drain_mult = p.overcharge_drain_mult;
}

// >>effect queue
void gameplay_effects_apply(GameplayRuntime* rt) {
  GameWorld* world = rt->world;
  // The highest seq seen is gathered in a local and published after the loop, so the skip test
  // compares every entry with the mark from before this pass.
  uint64_t last = rt->effect_applied_seq;
  for (uint32_t n = 0; n < rt->effect_count; ++n) {
    const GameplayEffect& e = rt->effect[(rt->effect_head + n) % GAME_EFFECT_QUEUE_CAP];
    // Nothing is removed from the ring here, so this test alone keeps an entry from being applied
    // again on the next tick.
    if (e.seq <= rt->effect_applied_seq) continue;
    if (e.seq > last) last = e.seq;
    // Informational kinds count as a change too, so the tick stores the documents after them as
    // well.
    rt->changed = true;
    switch (e.kind) {
      case EFFECT_SPAWN_PERSON:
        // `b` packs two values: the low byte and a flag in bit 8. For example 0x102 gives 2 and 1.
        if (world) crowd_spawn_person(world, e.a, e.b & 0xffu, (e.b >> 8) & 1u);
        break;
      case EFFECT_PEOPLE_GRANTED: break;  // informational
      case EFFECT_COIN_PAYOUT: {
        static const char* const kReasons[4] = {"reward:gameplay", "loot:boss_hit", "loot:boss_defeat", "loot:box"};
        // An `a` above 3 falls back to the first reason, which keeps the table index in range.
        // Empty payouts never reach the wallet.
        if (rt->sim && e.b > 0) wallet_credit(rt->sim, e.b, kReasons[e.a <= 3 ? e.a : 0]);
        break;
      }
      case EFFECT_BOSS_DEFEATED:
        // Without a world this effect, like the other world effects, does nothing but still counts
        // as applied, so it is not replayed when a world appears later.
        if (world) boss_defeated_effect(world, &e);
        break;
      case EFFECT_ABILITY_ON:
        if (world) abilities_switched_on(world, e.a);
        break;
      case EFFECT_HAND_DELIVERED:
        if (world) hands_deliver(rt, world, e.a);
        break;
      case EFFECT_HAND_PICKED:
        if (world) hands_pick(rt, world, e.a, e.b);
        break;
      case EFFECT_BLADES_STRIKE:
        if (world) abilities_blade_strike(rt, world);
        break;
      // Informational: the world draws boxes from the published mirror, and
      // ranks, offers, choices and act changes have no world side.
      default: break;
    }
  }
  rt->effect_applied_seq = last;
}

// >>lifecycle
void gameplay_runtime_create(GameplayRuntime* rt, GameWorld* world, GameSim* sim, int64_t wall_ms) {
  // The wipe has to come first, since everything below writes into the cleared record. It also
  // leaves `loaded` false, so ticks do nothing until that flag is set.
  memset(rt, 0, sizeof *rt);
  rng_seed_streams(rt);
  // `now_ms` is unsigned, so a negative clock would turn into a huge time.
  if (wall_ms < 0) wall_ms = 0;
  rt->sim_ms = (double)wall_ms;
  rt->now_ms = (uint64_t)wall_ms;
  rt->boss.act_index = -1;
  // The total and the tier counts describe the same people, so the 50 must appear in both.
  rt->budget.population = 50;
  rt->budget.tier_count[TIER_NORMAL] = 50;
  gameplay_params_defaults(&rt->base_params);
  gameplay_params_defaults(&rt->params);
  rt->world = world;
  rt->sim = sim;
  rt->store_documents = gameplay_store_documents;
}

// >>tick
void gameplay_runtime_tick(GameplayRuntime* rt, double step, int64_t wall_ms) {
  if (!rt->loaded || !(step > 0.0)) return;
  GameWorld* world = rt->world;

  // 1. inner clock: follow a wall clock that ran ahead, then whole 1/60 s ticks
  if ((double)wall_ms > rt->sim_ms + 1000.0 * step) {
    rt->sim_ms = (double)wall_ms - 1000.0 * step;
    rt->now_ms = (uint64_t)floor(rt->sim_ms);
  }
  rt->clock_accumulator += step;
  int64_t ticks = (int64_t)floor((rt->clock_accumulator + 1e-7) / kInnerTick);
  rt->clock_accumulator -= (double)ticks * kInnerTick;
  if (rt->clock_accumulator < 0.0 && rt->clock_accumulator > -1e-6) rt->clock_accumulator = 0.0;
  for (int64_t i = 0; i < ticks; ++i) {
    rt->sim_ms += kInnerTickMs;
    rt->now_ms = (uint64_t)floor(rt->sim_ms);
    rt->fixed_tick += 1;
    population_spawn_step(rt, kInnerTick);
    hands_phase_tick(rt);
    abilities_blades_tick(rt);
  }
  away_income_tick(rt, (int32_t)ticks);

  // 2. the view the systems below read
  if (rt->sim) gameplay_view_build(rt, &rt->sim->snapshot);

  rt->changed = false;
  if (world) {
    if (onboarding_step_actions(rt, world)) rt->changed = true;     // 3
    if (boxes_tram_step(rt, world)) rt->changed = true;             // 4
    if (boss_contact_step_runtime(rt, world)) rt->changed = true;   // 5
  }
  gameplay_effects_apply(rt);                                       // 6
  if (world) hands_publish_world(rt, world);                        // 7
  // 8. kills into rank experience, pending level-ups, rank commands
  if (ranks_experience_from_kills(rt)) rt->changed = true;
  progression_update();
  if (ranks_commands_from_levels(rt)) rt->changed = true;

  // 9. the world's live people feed the budget
  if (world && world->runtime_driven) {
    CrowdCounts c = crowd_counts(world);
    rt->budget.population = c.total;
    for (int t = 0; t < 4; ++t) rt->budget.tier_count[t] = c.tier[t];
    rt->budget.variant_count = c.variants;
    rt->budget.marked_count = c.marked;
  }

  if (world) gameplay_publish_boss_and_boxes(rt, world);     // 10

  // 11. documents: on change, and at least every 60 runtime ticks
  if (rt->changed || rt->fixed_tick - rt->last_refresh_tick > 59) gameplay_store_documents(rt);
  if (world) gameplay_params_push_to_world(rt, world);
}

// >>view
void gameplay_view_build(const GameplayRuntime* rt, GameplayView* v) {
  memset(v, 0, sizeof *v);
  const GameplayParams& p = rt->params;
  v->fixed_tick = rt->fixed_tick;
  v->population = rt->budget.population;
  v->population_cap = population_cap(rt);
  v->spawn_rate = population_rate(rt);
  v->refill_size = population_refill_size(rt);
  for (int t = 0; t < 4; ++t) v->tier_count[t] = rt->budget.tier_count[t];
  v->variant_count = rt->budget.variant_count;
  v->marked_count = rt->budget.marked_count;
  for (int i = 0; i < GAME_BOX_CAP; ++i) {
    const GameplayBox& b = rt->boxes.box[i];
    if (!b.live) continue;
    v->box[v->box_count].x = b.x;
    v->box[v->box_count].z = b.z;
    v->box[v->box_count].hp = b.hp;
    v->box_count += 1;
  }
  v->active_act = rt->campaign.active_act;
  v->kills = rt->ranks.kills;
  v->boss_hp = rt->boss.hp;
  v->boss_alive = rt->boss.alive;
  v->pending_decree = rt->campaign.pending_decree;
  v->pending_mask = rt->choices.pending_mask;
  v->pending_choices = __builtin_popcount((unsigned)rt->choices.pending_mask);
  memcpy(v->decision, rt->choices.decision, sizeof v->decision);
  v->offered_choice = rt->choices.offered_choice;
  v->ending = rt->choices.ending;
  v->hand_count = p.hand_count < 0 ? 0 : (p.hand_count > GAME_HAND_CAP ? GAME_HAND_CAP : p.hand_count);
  for (int i = 0; i < GAME_HAND_CAP; ++i) {
    v->hand_phase[i] = rt->hands.phase[i];
    v->hand_remaining[i] = rt->hands.remaining_sec[i];
  }
  v->grabs = rt->hands.grabs;

  int64_t now = (int64_t)rt->now_ms;
  const GameplayAbilities& a = rt->abilities;
  v->golden_unlocked = p.golden_unlocked;
  v->golden_active = now < a.golden_active_until_ms;
  v->golden_cooling = now < a.golden_cooldown_until_ms;
  v->golden_active_left = v->golden_active ? (float)(a.golden_active_until_ms - now) / 1000.0f : 0.0f;
  v->golden_cooldown_left = v->golden_cooling ? (float)(a.golden_cooldown_until_ms - now) / 1000.0f : 0.0f;
  v->golden_duration = abilities_golden_duration(&p);
  v->golden_cooldown = abilities_golden_cooldown(&p);
  v->blades_unlocked = p.blades_unlocked;
  v->blades_active = a.blades_active;
  v->blades_cooling = !a.blades_active && a.blades_cooldown > 0.0f;
  v->blades_duration = abilities_blades_active_length(&p);
  v->blades_cooldown = abilities_blades_cooldown_length(&p);
  v->blades_active_left = a.blades_active ? v->blades_duration - a.blades_elapsed : 0.0f;
  v->blades_cooldown_left = v->blades_cooling ? a.blades_cooldown : 0.0f;
  v->blade_radius = abilities_blade_radius(&p);
  v->snacks_unlocked = p.snacks_mode != 0;
  v->snacks_active = now < a.snacks_active_until_ms;
  v->snacks_cooling = now < a.snacks_cooldown_until_ms;
  v->snacks_active_left = v->snacks_active ? (float)(a.snacks_active_until_ms - now) / 1000.0f : 0.0f;
  v->snacks_cooldown_left = v->snacks_cooling ? (float)(a.snacks_cooldown_until_ms - now) / 1000.0f : 0.0f;
  v->snacks_duration = abilities_snacks_duration(&p);
  v->snacks_cooldown = abilities_snacks_cooldown(&p);
  v->snacks_mode = p.snacks_mode;
  v->first_interaction = rt->first_interaction;
  v->onboarding_done = rt->onboarding.done;
  v->onboarding_step = rt->onboarding.step;
  const away_earnings_state* away = away_earnings_live();
  v->away_offer_coins = away->offer_coins;
  v->away_offer_seconds = (int32_t)(away->offer_away_ms / 1000);
}

void gameplay_publish_boss_and_boxes(GameplayRuntime* rt, GameWorld* world) {
  boss_world_sync(world, rt->boss.act_index, rt->boss.hp, rt->boss.alive);
  boxes_publish(rt, world);
}

// Returns a private copy, which later ticks do not alter.
GameplayView gameplay_view(const GameplayRuntime* rt) {
  GameplayView v;
  gameplay_view_build(rt, &v);
  return v;
}

// >>commands
bool gameplay_command(GameplayRuntime* rt, const GameplayCommand* cmd) {
  if (!rt || !cmd) qv_fatal("gameplay_command", "runtime and command are required");
  bool changed = false;
  switch (cmd->kind) {
    case GAMEPLAY_CMD_FIRST_INTERACTION:
      if (!rt->first_interaction) {
        rt->first_interaction = true;
        changed = true;
      }
      break;
    case GAMEPLAY_CMD_GRANT_PEOPLE: {
      int32_t count = cmd->id0 > 1000000 ? 1000000 : (int32_t)cmd->id0;
      int32_t taken = population_take(rt, cmd->i0, count, cmd->i1 != 0, cmd->id1 != 0);
      if (taken > 0) {
        int64_t kills = (int64_t)rt->ranks.kills + taken;
        rt->ranks.kills = kills > 2000000000 ? 2000000000 : (int32_t)kills;
        gameplay_effect_push(rt, EFFECT_PEOPLE_GRANTED, 0, (uint32_t)taken, 0);
        changed = true;
      }
      break;
    }
    case GAMEPLAY_CMD_ONBOARDING_SEEDED_GONE:
    case GAMEPLAY_CMD_ONBOARDING_COUNT_RESIDENT:
    case GAMEPLAY_CMD_ONBOARDING_SKIP:
    case GAMEPLAY_CMD_ONBOARDING_LEVER:
    case GAMEPLAY_CMD_ONBOARDING_UPGRADE: changed = onboarding_command(rt, cmd); break;
    case GAMEPLAY_CMD_BOSS_TRAM_HIT: changed = boss_command_hit(rt, cmd->f0, true); break;
    case GAMEPLAY_CMD_BOSS_BLADE_HIT: changed = boss_command_hit(rt, cmd->f0, false); break;
    case GAMEPLAY_CMD_ACCEPT_DECREE: changed = boss_accept_decree(rt); break;
    case GAMEPLAY_CMD_TAKE_CHOICE: changed = choices_take(rt, cmd->i0, cmd->i1); break;
    case GAMEPLAY_CMD_SWITCH_CHOICE: changed = choices_switch(rt, cmd->i0, cmd->i1); break;
    case GAMEPLAY_CMD_GOLDEN: changed = abilities_golden(rt); break;
    case GAMEPLAY_CMD_BLADES: changed = abilities_blades_now(rt); break;
    case GAMEPLAY_CMD_SNACKS: changed = abilities_snacks(rt); break;
    case GAMEPLAY_CMD_HIT_BOX: changed = boxes_command_hit(rt, cmd->id0, cmd->i0 != 0, cmd->f0); break;
    case GAMEPLAY_CMD_REACH_RANK: changed = choices_reach_rank(rt, cmd->i0); break;
    case GAMEPLAY_CMD_TAKE_AWAY_EARNINGS: changed = away_take(rt); break;
    default: break;
  }
  if (changed) rt->changed = true;
  return changed;
}
