// The runtime's document exchange, the world rebuild and the new-game reset.
#include "game/runtime/gameplay_documents.h"

#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "game/records/game_sim.h"
#include "game/records/game_world.h"
#include "game/runtime/gameplay_runtime.h"
#include "game/save/save_handler.h"
#include "game/systems/boss.h"
#include "game/systems/choices.h"
#include "game/systems/crowd.h"
#include "game/systems/kill_reactors.h"
#include "game/systems/onboarding.h"
#include "game/systems/population.h"
#include "game/systems/tram.h"
#include "game/systems/upgrade_catalogue.h"
#include "game/systems/wallet.h"
#include "game/state/doc_gameplay_abilities.h"
#include "game/state/doc_gameplay_automation.h"
#include "game/state/doc_gameplay_boss.h"
#include "game/state/doc_gameplay_boxes.h"
#include "game/state/doc_gameplay_campaign.h"
#include "game/state/doc_gameplay_choices.h"
#include "game/state/doc_gameplay_onboarding.h"
#include "game/state/doc_gameplay_population.h"
#include "game/state/doc_gameplay_ranks.h"
#include "game/state/doc_gameplay_rng.h"

namespace {

// Moves the game state between the runtime and the live save documents, in both directions.
// Applying creates the runtime afresh, overlays each document on it, places the people and only
// then pushes the derived parameters into the world; storing writes the runtime and the collected
// crowd back and marks the save dirty. The boxes and the boss are checked as a whole in both
// directions, and a rejected one leaves its destination as it was while the other documents still
// go through. A new game is a world rebuild followed by an apply, in that order, because the apply
// builds on the defaults and the crowd that the rebuild leaves.
void put_msg(char* msg, int msg_len, const char* text) {
  if (msg && msg_len > 0) snprintf(msg, (size_t)msg_len, "%s", text);
}

// A positive decimal number filling the whole text.
bool parse_positive_id(const char* text, uint64_t* out) {
  if (!text || !*text) return false;
  uint64_t v = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    uint64_t d = (uint64_t)(*c - '0');
    // Tests before multiplying, so v * 10 + d cannot wrap: 18446744073709551615 still passes,
    // while a last digit of 6 is refused. Leading zeros are accepted, so "07" and "7" both give 7.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  if (v == 0) return false;
  *out = v;
  return true;
}

// A key shorter than the prefix fails the strncmp, so key + n stays inside the string.
// "resident_42" gives 42; "resident_" alone fails because no digits follow.
bool parse_prefixed_id(const char* key, const char* prefix, uint64_t* out) {
  size_t n = strlen(prefix);
  if (strncmp(key, prefix, n) != 0) return false;
  return parse_positive_id(key + n, out);
}

// The documents' i64 counters end at 9000000000000000000: whatever the
// runtime has counted past that is stored as the ceiling, so that every
// value written reads back.
const int64_t kCounterCeiling = 9000000000000000000LL;
int64_t counter(int64_t v) { return v < 0 ? 0 : (v > kCounterCeiling ? kCounterCeiling : v); }
// Compares while still unsigned; a value above INT64_MAX would otherwise turn negative in the cast
// and miss the ceiling.
int64_t counter_u(uint64_t v) { return v > (uint64_t)kCounterCeiling ? kCounterCeiling : (int64_t)v; }

float clamp_budget(double v) {
  // NaN, either infinity and negative budgets all become 0; only a finite excess is cut to
  // 1000000.
  if (!isfinite(v) || v < 0.0) return 0.0f;
  return v > 1000000.0 ? 1000000.0f : (float)v;
}

// >>boxes document
bool boxes_check(const GameplayBoxes* b, bool restoring) {
  if (!(b->next_id > 0) || !isfinite(b->spawn_budget) || b->spawn_budget < 0.0) return false;
  for (int i = 0; i < GAME_BOX_CAP; ++i) {
    const GameplayBox& x = b->box[i];
    if (!x.live) continue;
    // On restore each live id must lie below next_id, so that an id handed out from next_id later
    // cannot match a box that already exists. With next_id 8, ids 1 to 7 are accepted.
    if (x.id == 0 || (restoring && x.id >= (uint64_t)b->next_id)) return false;
    if (!isfinite(x.hp) || !(x.hp > 0.0f) || !isfinite(x.x) || !isfinite(x.z)) return false;
    for (int j = 0; j < i && restoring; ++j) {
      if (b->box[j].live && b->box[j].id == x.id) return false;
    }
  }
  return true;
}

void apply_boxes(GameplayRuntime* rt) {
  char msg[128];
  // Works on a copy, so a rejected document leaves the boxes that gameplay_runtime_create set up.
  GameplayBoxes staged = rt->boxes;
  if (!boxes_restore(&staged, msg, (int)sizeof msg)) {
    fprintf(stderr, "gameplay boxes load failed: %s\n", msg);
    return;
  }
  rt->boxes = staged;
}

void store_boxes(const GameplayRuntime* rt) {
  char msg[128];
  if (!boxes_store(&rt->boxes, msg, (int)sizeof msg)) fprintf(stderr, "gameplay boxes store failed: %s\n", msg);
}

// >>boss document
bool boss_invariants(const GameplayBoss* b) {
  // An act index of -1 is allowed only without a living boss. A dead boss must have exactly 0 hp;
  // a living one needs an act, positive hp and an act not yet defeated. Act 2 alive with 50 hp is
  // refused if defeated[2] is set.
  if (b->act_index < -1 || b->act_index > 4 || b->hp < 0) return false;
  if (!b->alive) return b->hp == 0;
  return b->act_index >= 0 && b->hp > 0 && !b->defeated[b->act_index];
}

// >>hands and onboarding
void apply_hands(GameplayRuntime* rt) {
  gameplay_automation_state* doc = gameplay_automation_live();
  for (int i = 0; i < GAMEPLAY_HAND_CAP; ++i) {
    const gameplay_hand_slot& s = doc->hands[i];
    if (!s.in_use) continue;
    int index = -1;
    char tail = 0;
    // The extra %c catches trailing text: "hand_3" converts one item and is taken, "hand_3x"
    // converts two and is skipped. The index comes from the key, not from the slot position.
    if (sscanf(s.key, "hand_%d%c", &index, &tail) != 1 || index < 0 || index >= GAME_HAND_CAP) continue;
    rt->hands.phase[index] = (uint8_t)(s.value.phase < GAMEPLAY_HAND_PHASE_COUNT ? s.value.phase : 0);
    rt->hands.remaining_sec[index] = s.value.remaining_sec;
    rt->hands.has_claim[index] = s.value.has_claim;
    uint64_t id = 0;
    // A claim whose target does not parse keeps has_claim with id 0 for now; reclaim_hand_targets
    // settles it once the people are in place.
    rt->hand_target_id[index] =
        (s.value.has_claim && parse_prefixed_id(s.value.target_id, "resident_", &id)) ? id : 0;
  }
}

// Hands whose resident is gone or cannot be claimed drop their claim; the
// others take their person up again.
void reclaim_hand_targets(GameplayRuntime* rt, GameWorld* world) {
  for (int i = 0; i < GAME_HAND_CAP; ++i) {
    if (!rt->hands.has_claim[i]) {
      rt->hand_target_id[i] = 0;
      continue;
    }
    // Looks the person up by stable id, because slots are assigned anew when the crowd is placed.
    // A failed lookup or claim clears both has_claim and the id, so the two never disagree
    // afterwards.
    int32_t slot = crowd_find(world, rt->hand_target_id[i]);
    if (slot < 0 || !crowd_claim(world, slot)) {
      rt->hands.has_claim[i] = false;
      rt->hand_target_id[i] = 0;
      continue;
    }
    // The claim alone does not record who holds the person; these two fields mark them as carried
    // by a hand again.
    world->people.provenance[slot] = PROVENANCE_AUTO;
    world->people.carried_by_hand[slot] = 1;
  }
}

void apply_onboarding(GameplayRuntime* rt) {
  gameplay_onboarding_state* doc = gameplay_onboarding_live();
  GameplayOnboarding& o = rt->onboarding;
  memset(&o, 0, sizeof o);
  // From a tutorial revision below 3 only the done flag is kept. An unfinished tutorial restarts
  // at step 0, and its stored step and counted residents are ignored.
  if (doc->tutorial_revision < 3) {
    o.done = doc->done;
    o.step = doc->done ? 4 : 0;
    return;
  }
  o.done = doc->done;
  o.step = doc->done ? 4 : doc->step;
  // Takes at most three distinct positive ids. Progress is then derived from the list rather than
  // read from the document: stored ids 5, 5 and 9 give a count and a progress of 2.
  for (int i = 0; i < GAMEPLAY_COUNTED_RESIDENT_CAP && o.counted_count < 3; ++i) {
    const gameplay_counted_resident_slot& s = doc->counted_residents[i];
    if (!s.in_use || s.value.stable_id <= 0) continue;
    uint64_t id = (uint64_t)s.value.stable_id;
    bool dup = false;
    for (int k = 0; k < o.counted_count; ++k) dup = dup || o.counted[k] == id;
    if (!dup) o.counted[o.counted_count++] = id;
  }
  o.progress = o.counted_count;
}

void apply_population(GameplayRuntime* rt, GameWorld* world) {
  gameplay_population_state* doc = gameplay_population_live();
  rt->budget.spawn_budget = doc->spawn_budget;
  // The spawn budget above is taken even from an uninitialized document, but the people are not:
  // the crowd already in the world stays, and the budget's head counts are left alone.
  if (!doc->initialized) return;
  int32_t n = 0;
  for (int i = 0; i < GAMEPLAY_RESIDENT_CAP && n < GAME_PEOPLE_CAP; ++i) {
    const gameplay_resident_slot& s = doc->residents[i];
    if (!s.in_use) continue;
    ResidentStage& r = rt->staging[n++];
    r.stable_id = (uint64_t)s.value.stable_id;
    r.tier = (uint8_t)s.value.tier;
    r.variant = (uint8_t)s.value.variant;
    r.phase = (uint8_t)s.value.phase;
    r.tutorial_role = (uint8_t)s.value.tutorial_role;
    r.placement_provenance = (uint8_t)s.value.placement_provenance;
    r.marked = s.value.marked;
    r.tutorial_cohort_id = s.value.tutorial_cohort_id;
    r.hp = s.value.hp;
  }
  rt->staging_count = n;
  crowd_place(world, rt->staging, n);
  // Counts the crowd as it stands in the world after placing, not the staged entries, so the
  // budget describes the people really there.
  CrowdCounts c = crowd_counts(world);
  rt->budget.population = c.total;
  for (int t = 0; t < 4; ++t) rt->budget.tier_count[t] = c.tier[t];
  rt->budget.variant_count = c.variants;
  rt->budget.marked_count = c.marked;
}

void reset_world_boss(GameWorld* world) {
  memset(&world->boss, 0, sizeof world->boss);
  // Zero is a valid act index, so the cleared record needs -1 to mean that no act is set.
  world->boss.act = -1;
  world->boss.size = BOSS_SIZE;
  world->boss_drag = false;
}

void world_tuning_defaults(GameWorld* world) {
  WorldTuning& t = world->tuning;
  // Everything not named below stays 0. The multipliers must be set to 1 explicitly, since a
  // factor of 0 would wipe out whatever it scales.
  memset(&t, 0, sizeof t);
  t.tram_damage_base = 10.0f;
  t.tram_speed_mult = t.tram_damage_mult = 1.0f;
  t.drain_mult = t.overcharge_drain_mult = 1.0f;
  t.drag_capacity = 1;
  t.drag_reach = 1.0f;
  for (float& m : t.tier_reward_mult) m = 1.0f;
  t.reward_mult = 1.0f;
  t.marked_reward_mult = 3.0f;
  t.marked_damage_mult = 2.0f;
  t.coin_mult = 1.0f;
  // Only tier 0 gets a weight here; the other tiers keep 0 from the memset.
  t.tier_weight[0] = POPULATION_NORMAL_WEIGHT;
  upgrade_fold_start(&world->fold);
}

}  // namespace

// >>validation of the boxes and boss documents
bool boxes_restore(GameplayBoxes* out, char* msg, int msg_len) {
  const gameplay_boxes_state* doc = gameplay_boxes_live();
  if (!doc) {
    put_msg(msg, msg_len, "missing boxes domain");
    return false;
  }
  if (doc->next_id <= 0) {
    put_msg(msg, msg_len, "invalid boxes next_id");
    return false;
  }
  GameplayBoxes b;
  // Builds the result in a zeroed local, so unfilled places are not live and *out is written only
  // after every check has passed.
  memset(&b, 0, sizeof b);
  b.next_id = doc->next_id;
  b.spawn_budget = doc->spawn_budget;
  int place = 0;
  for (int i = 0; i < GAMEPLAY_BOX_CAP; ++i) {
    const gameplay_box_slot& s = doc->boxes[i];
    if (!s.in_use) continue;
    // The prefix test comes before s.key + 4 is read. More used slots than GAME_BOX_CAP reject the
    // whole document instead of dropping the surplus.
    if (strncmp(s.key, "box_", 4) != 0 || place >= GAME_BOX_CAP) {
      put_msg(msg, msg_len, "invalid boxes map key");
      return false;
    }
    uint64_t id = 0;
    if (!parse_positive_id(s.key + 4, &id) || !isfinite(s.value.hp) || !(s.value.hp > 0.0f) ||
        !isfinite(s.value.x) || !isfinite(s.value.z)) {
      put_msg(msg, msg_len, "invalid persisted box");
      return false;
    }
    GameplayBox& x = b.box[place++];
    x.id = id;
    x.hp = s.value.hp;
    x.x = s.value.x;
    x.z = s.value.z;
    x.claimed = s.value.claimed;
    x.live = true;
  }
  // Catches what a single entry cannot show: ids at or above next_id, and duplicates. The keys
  // "box_7" and "box_07" differ as text but are both id 7, so together they are refused.
  if (!boxes_check(&b, true)) {
    put_msg(msg, msg_len, "boxes domain restore rejected state");
    return false;
  }
  *out = b;
  return true;
}

bool boxes_store(const GameplayBoxes* b, char* msg, int msg_len) {
  // All checks run before the document is touched, so a refused store keeps the last good
  // contents.
  if (!(b->next_id > 0) || !isfinite(b->spawn_budget) || b->spawn_budget < 0.0) {
    put_msg(msg, msg_len, "invalid boxes domain");
    return false;
  }
  for (const GameplayBox& x : b->box) {
    if (x.live && (x.id == 0 || !isfinite(x.hp) || !(x.hp > 0.0f) || !isfinite(x.x) || !isfinite(x.z))) {
      put_msg(msg, msg_len, "invalid live box");
      return false;
    }
  }
  gameplay_boxes_state* doc = gameplay_boxes_live();
  memset(doc->boxes, 0, sizeof doc->boxes);
  // Live boxes are packed into the first slots, so a box may come back at another array position;
  // its id is what identifies it.
  int slot = 0;
  for (const GameplayBox& x : b->box) {
    if (!x.live || slot >= GAMEPLAY_BOX_CAP) continue;
    gameplay_box_slot& s = doc->boxes[slot++];
    s.in_use = true;
    snprintf(s.key, sizeof s.key, "box_%llu", (unsigned long long)x.id);
    s.value.hp = x.hp < 1e-6f ? 1e-6f : (x.hp > 1000000.0f ? 1000000.0f : x.hp);  // the document's range
    s.value.claimed = x.claimed;
    s.value.x = x.x;
    s.value.z = x.z;
  }
  doc->next_id = counter(b->next_id);
  doc->spawn_budget = clamp_budget(b->spawn_budget);
  return true;
}

bool boss_restore(GameplayBoss* out, char* msg, int msg_len) {
  const gameplay_boss_state* doc = gameplay_boss_live();
  if (!doc) {
    put_msg(msg, msg_len, "missing boss domain");
    return false;
  }
  // One bit per act, five bits in all, so 31 is the highest mask.
  if (doc->defeated_mask < 0 || doc->defeated_mask >= 32) {
    put_msg(msg, msg_len, "invalid boss defeated mask");
    return false;
  }
  GameplayBoss b;
  memset(&b, 0, sizeof b);
  b.act_index = doc->act_index;
  b.hp = doc->hp;
  b.alive = doc->alive;
  // Bit a stands for act a: a mask of 5, binary 101, marks acts 0 and 2 as defeated.
  for (int a = 0; a < GAME_ACT_COUNT; ++a) b.defeated[a] = (doc->defeated_mask >> a) & 1;
  if (!boss_invariants(&b)) {
    put_msg(msg, msg_len, "invalid boss state");
    return false;
  }
  *out = b;
  return true;
}

bool boss_store(const GameplayBoss* b, char* msg, int msg_len) {
  // The same rules as on restore, so a boss that would be refused on the next load is never
  // written.
  if (!boss_invariants(b)) {
    put_msg(msg, msg_len, "invalid boss domain");
    return false;
  }
  gameplay_boss_state* doc = gameplay_boss_live();
  doc->act_index = b->act_index;
  doc->hp = b->hp;
  doc->alive = b->alive;
  int mask = 0;
  // The inverse of the unpacking in boss_restore: acts 0 and 2 give 1 | 4 = 5.
  for (int a = 0; a < GAME_ACT_COUNT; ++a) mask |= b->defeated[a] ? (1 << a) : 0;
  doc->defeated_mask = mask;
  return true;
}

// >>apply
void gameplay_apply_documents(GameplayRuntime* rt, GameWorld* world, GameSim* sim, int64_t wall_ms) {
  reset_world_boss(world);
  // Must come before the documents are read: each block below overwrites the created defaults, and
  // whatever a document leaves out or gets refused for keeps them.
  gameplay_runtime_create(rt, world, sim, wall_ms);
  world->runtime_driven = true;
  crowd_make_plain(world);

  const gameplay_rng_state* rng = gameplay_rng_live();
  rt->fixed_tick = rng->fixed_tick;
  // Streams are matched by name, not by slot, so their order in the document does not matter. A
  // state must be from 1 to 4294967295 to fit the 32-bit generator; otherwise the stream keeps its
  // created state.
  for (int i = 0; i < GAME_RNG_STREAM_COUNT; ++i) {
    for (int s = 0; s < GAMEPLAY_RNG_STREAM_CAP; ++s) {
      const gameplay_rng_stream_slot& slot = rng->streams[s];
      if (slot.in_use && strcmp(slot.key, kGameplayRngNames[i]) == 0 && slot.value.state >= 1 &&
          slot.value.state <= 4294967295LL) {
        rt->stream[i].state = (uint32_t)slot.value.state;
      }
    }
  }

  const gameplay_campaign_state* campaign = gameplay_campaign_live();
  rt->campaign.active_act = campaign->active_act;
  rt->campaign.pending_decree = campaign->pending_decree;
  rt->campaign.transition_id = campaign->transition_id;

  char msg[128];
  GameplayBoss boss;
  if (boss_restore(&boss, msg, (int)sizeof msg)) {
    rt->boss = boss;
  } else {
    fprintf(stderr, "gameplay boss load failed: %s\n", msg);
  }

  const gameplay_ranks_state* ranks = gameplay_ranks_live();
  rt->ranks.kills = ranks->kills;
  rt->ranks.delivered_mask = ranks->delivered_mask;
  rt->ranks.rank_level_seen = 0;
  // Starts level with the loaded kill count, so the two totals agree at load.
  rt->kills_credited = ranks->kills;

  const gameplay_choices_state* choices = gameplay_choices_live();
  for (int i = 0; i < GAMEPLAY_DECISION_CAP; ++i) {
    const gameplay_decision_slot& s = choices->decisions[i];
    if (!s.in_use) continue;
    char* end = nullptr;
    long n = strtol(s.key, &end, 10);
    // Printing the number back and comparing it with the key rejects forms that strtol lets
    // through, such as "03", "+3" or "3x". A number too long for the buffer has already failed the
    // range test.
    char canonical[8];
    snprintf(canonical, sizeof canonical, "%ld", n);
    if (n < 1 || n > GAME_CHOICE_COUNT || strcmp(canonical, s.key) != 0) continue;  // keys "1" ... "10" only
    // An unknown side becomes 0, which the store treats as undecided and leaves out.
    rt->choices.decision[n] = (uint8_t)(s.value.side < GAMEPLAY_SIDE_COUNT ? s.value.side : 0);
  }
  rt->choices.pending_mask = choices->pending_mask;
  rt->choices.offered_choice = choices->offered_choice;
  rt->choices.ending = (int32_t)choices->ending;
  choices_offer_update(rt);  // from the loaded inputs, not the stored offer alone

  const gameplay_abilities_state* abilities = gameplay_abilities_live();
  rt->abilities.golden_active_until_ms = abilities->golden_active_until_ms;
  rt->abilities.golden_cooldown_until_ms = abilities->golden_cooldown_until_ms;
  rt->abilities.snacks_active_until_ms = abilities->snacks_active_until_ms;
  rt->abilities.snacks_cooldown_until_ms = abilities->snacks_cooldown_until_ms;

  apply_hands(rt);
  apply_onboarding(rt);
  apply_boxes(rt);
  apply_population(rt, world);
  // Needs both earlier steps: apply_hands supplies the target ids and apply_population places the
  // people they refer to.
  reclaim_hand_targets(rt, world);

  // The parameters are computed first and then pushed to the world; swapping the two calls would
  // push values that do not yet reflect the loaded state.
  upgrade_runtime_params(world, rt);
  gameplay_params_push_to_world(rt, world);
  onboarding_after_documents(rt, world);
  gameplay_publish_boss_and_boxes(rt, world);  // the boss's body and the boxes are there before the first tick

  rt->reader.tick = game_events_tick();
  rt->reader.index = 0;
  // The refresh interval counts from the loaded tick, as it does after a store. The loaded flag is
  // set last, once everything above is in place.
  rt->last_refresh_tick = rt->fixed_tick;
  rt->loaded = true;
}

// >>store
void gameplay_store_documents(GameplayRuntime* rt) {
  GameWorld* world = rt->world;

  gameplay_rng_state* rng = gameplay_rng_live();
  rng->fixed_tick = counter(rt->fixed_tick);
  memset(rng->streams, 0, sizeof rng->streams);
  for (int i = 0; i < GAME_RNG_STREAM_COUNT && i < GAMEPLAY_RNG_STREAM_CAP; ++i) {
    gameplay_rng_stream_slot& s = rng->streams[i];
    s.in_use = true;
    snprintf(s.key, sizeof s.key, "%s", kGameplayRngNames[i]);
    // A state of 0 would be refused on load, so it is stored as 1.
    s.value.state = rt->stream[i].state ? rt->stream[i].state : 1;
  }

  gameplay_campaign_state* campaign = gameplay_campaign_live();
  campaign->active_act = rt->campaign.active_act;
  campaign->pending_decree = rt->campaign.pending_decree;
  campaign->transition_id = counter(rt->campaign.transition_id);

  char msg[128];
  // A refused boss is only reported; the remaining documents are still written.
  if (!boss_store(&rt->boss, msg, (int)sizeof msg)) fprintf(stderr, "gameplay boss store failed: %s\n", msg);

  gameplay_ranks_state* ranks = gameplay_ranks_live();
  ranks->kills = rt->ranks.kills;
  ranks->delivered_mask = rt->ranks.delivered_mask;

  gameplay_choices_state* choices = gameplay_choices_live();
  // Cleared first, so that a decision no longer held does not linger. Decided choices are packed
  // into the first slots, and the key carries the choice number.
  memset(choices->decisions, 0, sizeof choices->decisions);
  int slot = 0;
  for (int n = 1; n <= GAME_CHOICE_COUNT && slot < GAMEPLAY_DECISION_CAP; ++n) {
    if (rt->choices.decision[n] == 0) continue;
    gameplay_decision_slot& s = choices->decisions[slot++];
    s.in_use = true;
    snprintf(s.key, sizeof s.key, "%d", n);
    s.value.side = rt->choices.decision[n];
  }
  choices->pending_mask = rt->choices.pending_mask;
  choices->offered_choice = rt->choices.offered_choice;
  choices->ending = (uint32_t)rt->choices.ending;

  gameplay_abilities_state* abilities = gameplay_abilities_live();
  abilities->golden_active_until_ms = counter(rt->abilities.golden_active_until_ms);
  abilities->golden_cooldown_until_ms = counter(rt->abilities.golden_cooldown_until_ms);
  abilities->snacks_active_until_ms = counter(rt->abilities.snacks_active_until_ms);
  abilities->snacks_cooldown_until_ms = counter(rt->abilities.snacks_cooldown_until_ms);

  gameplay_automation_state* automation = gameplay_automation_live();
  memset(automation->hands, 0, sizeof automation->hands);
  // Only the hands that the current parameters grant are written; the memset has removed the rest.
  // With a hand_count of 2 the document holds "hand_0" and "hand_1".
  int32_t hand_count = rt->params.hand_count;
  for (int i = 0; i < GAME_HAND_CAP && i < hand_count; ++i) {
    gameplay_hand_slot& s = automation->hands[i];
    s.in_use = true;
    snprintf(s.key, sizeof s.key, "hand_%d", i);
    s.value.phase = rt->hands.phase[i];
    float rem = rt->hands.remaining_sec[i];
    // The negated comparison sends NaN to 0 along with negative times; the upper end is cut at 60
    // seconds.
    s.value.remaining_sec = !(rem > 0.0f) ? 0.0f : (rem > 60.0f ? 60.0f : rem);
    s.value.has_claim = rt->hands.has_claim[i];
    if (rt->hands.has_claim[i] && rt->hand_target_id[i]) {
      snprintf(s.value.target_id, sizeof s.value.target_id, "resident_%llu", (unsigned long long)rt->hand_target_id[i]);
    }
  }

  gameplay_onboarding_state* onboarding = gameplay_onboarding_live();
  memset(onboarding->counted_residents, 0, sizeof onboarding->counted_residents);
  onboarding->step = rt->onboarding.step;
  onboarding->progress = rt->onboarding.counted_count;
  onboarding->done = rt->onboarding.done;
  // Revision 3 is what makes apply_onboarding read the step and the counted residents back.
  onboarding->tutorial_revision = 3;
  for (int i = 0; i < rt->onboarding.counted_count && i < GAMEPLAY_COUNTED_RESIDENT_CAP; ++i) {
    gameplay_counted_resident_slot& s = onboarding->counted_residents[i];
    s.in_use = true;
    snprintf(s.key, sizeof s.key, "resident_%llu", (unsigned long long)rt->onboarding.counted[i]);
    s.value.stable_id = counter_u(rt->onboarding.counted[i]);
  }

  gameplay_population_state* population = gameplay_population_live();
  population->spawn_budget = clamp_budget(rt->budget.spawn_budget);
  // Without a world there is nobody to collect, so the residents already in the document are kept
  // rather than emptied.
  if (world) {
    int32_t n = crowd_collect(world, rt->staging, GAME_PEOPLE_CAP);
    rt->staging_count = n;
    population->initialized = true;
    for (int i = 0; i < GAMEPLAY_RESIDENT_CAP; ++i) {
      gameplay_resident_slot& s = population->residents[i];
      // Entries past the collected count are freed by clearing the flag and the key. Their old
      // values remain, so readers must test in_use first.
      if (i >= n) {
        s.in_use = false;
        s.key[0] = 0;
        continue;
      }
      const ResidentStage& r = rt->staging[i];
      s.in_use = true;
      snprintf(s.key, sizeof s.key, "%d", i);
      s.value.stable_id = counter_u(r.stable_id);
      s.value.tier = r.tier;
      s.value.variant = r.variant;
      s.value.phase = r.phase;
      s.value.tutorial_role = r.tutorial_role;
      s.value.tutorial_cohort_id = r.tutorial_cohort_id;
      s.value.placement_provenance = r.placement_provenance;
      s.value.marked = r.marked;
      s.value.hp = r.hp > 1000000.0f ? 1000000.0f : r.hp;
    }
  }

  store_boxes(rt);
  rt->last_refresh_tick = rt->fixed_tick;
  // Comes after all documents are written, so the dirty mark covers the complete set.
  game_save_mark_dirty();
}

// >>world rebuild and new game
void game_world_rebuild(GameWorld* world, GameSim* sim) {
  world->clock = 0.0f;
  world->bob = 0.0f;
  for (bool& f : world->feature) f = true;
  world->running = true;
  // Stays false until gameplay_apply_documents hands the world to the runtime.
  world->runtime_driven = false;
  world->refresh_requested = false;
  world->x_min = CROWD_X_MIN;
  world->x_max = CROWD_X_MAX;
  world->z_min = CROWD_Z_MIN;
  world->z_max = CROWD_Z_MAX;
  // Must precede the upgrade fold below: it clears the tuning and restarts the fold, which would
  // discard upgrades already folded in.
  world_tuning_defaults(world);
  tram_reset(world);
  reset_world_boss(world);
  memset(world->hand, 0, sizeof world->hand);
  world->box_count = 0;
  world->golden_glow = world->blades_glow = 0.0f;
  world->golden_glow_target = world->blades_glow_target = false;
  world->hint_timer = 0;
  world->hint_number = 0;
  world->pointer_x = world->pointer_z = 0.0f;
  upgrade_catalogue_validate();  // static data: a broken catalogue stops here
  upgrade_fold_world_recorded(world);
  crowd_reset_initial(world, 45, 1234);
  // Advances the new crowd by five fixed ticks before play begins.
  for (int i = 0; i < 5; ++i) crowd_step(world, GAME_TICK_SECONDS);
  wallet_bind(sim);
  kill_reactors_reset(sim);
  // Drops frame time left over from before, so the rebuilt world does not start with ticks it owes
  // to the old one.
  game_sim_reset_accumulator(sim);
}

void game_new_game(GameWorld* world, GameSim* sim, int64_t wall_ms) {
  // Does not reset the documents itself: the apply takes whatever the live documents hold, so they
  // must already be in their new-game state. If the population document is uninitialized, the
  // crowd placed by the rebuild remains as the starting crowd.
  game_world_rebuild(world, sim);
  gameplay_apply_documents(&sim->runtime, world, sim, wall_ms);
}
