// Choices: the table, the parameter effects, the offer and the commands.
#include "game/systems/choices.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

// Turns left/right decisions into gameplay parameters through a constant table whose row n-1 holds
// choice n. Reaching a rank sets a pending bit, the offer picks the lowest pending undecided
// choice, and taking a choice moves it from pending_mask to decision[]. Taking or switching one of
// choices 1-9 rebuilds rt->params from base_params and the decisions, so an old effect never has
// to be undone. The final choice has its own path: it is offered once nothing is pending and sets
// an ending instead of parameters.
const ChoiceRow kChoiceRows[GAME_CHOICE_COUNT] = {
    {{CHOICE_EFFECT_BURSTS, {0.05f, 5.0f, 0.0f}}, {CHOICE_EFFECT_MARKING, {0.1f, 3.0f, 2.0f}}, "choice.r2", false},
    {{CHOICE_EFFECT_VARIANT, {1.0f, 0.25f, 0.0f}}, {CHOICE_EFFECT_VARIANT, {2.0f, 0.25f, 0.0f}}, "choice.r5", false},
    {{CHOICE_EFFECT_COMMON_REWARD, {5.0f, 1.2f, 0.0f}}, {CHOICE_EFFECT_TIER_BOOST, {2.5f, 0.85f, 1.7f}}, "choice.r3",
     false},
    {{CHOICE_EFFECT_COIN_MULT, {0.1f, 0.0f, 0.0f}}, {CHOICE_EFFECT_GOLDEN, {0.75f, 1.25f, 0.0f}}, "choice.r4", false},
    {{CHOICE_EFFECT_SNACKS, {1.0f, 0.0f, 0.0f}}, {CHOICE_EFFECT_SNACKS, {2.0f, 0.0f, 0.0f}}, "choice.r6", false},
    {{CHOICE_EFFECT_TRAM_DAMAGE, {0.3f, 0.0f, 0.0f}}, {CHOICE_EFFECT_TRAM_SPEED, {0.15f, 0.0f, 0.0f}}, "choice.r7",
     false},
    {{CHOICE_EFFECT_VARIANT, {3.0f, 0.25f, 0.0f}}, {CHOICE_EFFECT_BOXES, {0.0f, 0.0f, 0.0f}}, "choice.r8", false},
    {{CHOICE_EFFECT_OVERCHARGE_DRAIN, {0.2f, 0.0f, 0.0f}}, {CHOICE_EFFECT_ENERGY_DRAIN, {0.5f, 0.0f, 0.0f}},
     "choice.r9", false},
    {{CHOICE_EFFECT_COIN_MULT, {0.5f, 0.0f, 0.0f}}, {CHOICE_EFFECT_COIN_MULT, {0.25f, 0.0f, 0.0f}}, "choice.r10",
     false},
    // The final choice's sides are the two endings, not parameter effects.
    {{CHOICE_EFFECT_NONE, {0.0f, 0.0f, 0.0f}}, {CHOICE_EFFECT_NONE, {0.0f, 0.0f, 0.0f}}, "choice.r_final", true},
};

namespace {

bool valid_side(int32_t side) { return side == CHOICE_SIDE_LEFT || side == CHOICE_SIDE_RIGHT; }

// Choice n uses bit n-1 (choice 3 is value 4), so n must be at least 1.
bool pending(const GameplayChoices& c, int32_t n) { return (c.pending_mask >> (n - 1)) & 1; }

}  // namespace

const ChoiceRow* choices_row(int32_t n) { return n >= 1 && n <= GAME_CHOICE_COUNT ? &kChoiceRows[n - 1] : nullptr; }

const char* choices_ending_name(int32_t ending) {
  if (ending == ENDING_ONE_MORE_LOOP) return "one_more_loop";
  if (ending == ENDING_MACHINE_STOPPED) return "machine_stopped";
  return "none";
}

bool choices_text_key(int32_t n, int32_t part, char* out, int32_t out_len) {
  static const char* const kParts[6] = {".title", ".setup", ".left.label", ".right.label", ".left.bonus", ".right.bonus"};
  const ChoiceRow* row = choices_row(n);
  if (!row || part < 0 || part > 5 || !out || out_len <= 0) return false;
  // The prefix has to come from the row, as its number is not the choice's: choice 1 has
  // "choice.r2". A cut-off key counts as failure, though out then holds the part that fit;
  // "choice.r2.title" needs 16 bytes with its terminator.
  int w = snprintf(out, (size_t)out_len, "%s%s", row->key_prefix, kParts[part]);
  return w > 0 && w < out_len;
}

int32_t choices_bonus_args(const ChoiceEffect* e, ChoiceBonusArg out[3]) {
  memset(out, 0, 3 * sizeof *out);
  auto integer = [&](int32_t k, double v) {
    out[k].integer = true;
    // Rounding matters because the table holds floats: 0.15f times 100 is not exactly 15, and
    // truncating such a product could lose one.
    out[k].i = (int64_t)round(v);  // halves away from zero
  };
  auto number = [&](int32_t k, double v) { out[k].f = v; };
  const double a = e->param[0], b = e->param[1], c = e->param[2];
  switch (e->type) {
    case CHOICE_EFFECT_BURSTS:
      integer(0, 100.0 * a);
      integer(1, b);
      return 2;
    case CHOICE_EFFECT_MARKING:
      integer(0, 100.0 * a);
      number(1, b);
      number(2, c);
      return 3;
    case CHOICE_EFFECT_VARIANT: integer(0, 100.0 * b); return 1;
    case CHOICE_EFFECT_COMMON_REWARD:
      number(0, a);
      number(1, b);
      return 2;
    case CHOICE_EFFECT_TIER_BOOST:
      number(0, a);
      number(1, b);
      number(2, c);
      return 3;
    case CHOICE_EFFECT_GOLDEN:
      // Factors become percentages of change: 0.75 gives 25 less, 1.25 gives 25 more.
      integer(0, 100.0 * (1.0 - a));
      integer(1, 100.0 * (b - 1.0));
      return 2;
    case CHOICE_EFFECT_COIN_MULT:
    case CHOICE_EFFECT_TRAM_DAMAGE:
    case CHOICE_EFFECT_TRAM_SPEED:
    case CHOICE_EFFECT_OVERCHARGE_DRAIN:
    case CHOICE_EFFECT_ENERGY_DRAIN: integer(0, 100.0 * a); return 1;
    default: return 0;
  }
}

// >>parameters
void choices_effect_apply(const ChoiceEffect* e, GameplayParams* p) {
  const float a = e->param[0], b = e->param[1], c = e->param[2];
  // Probabilities, sizes and modes are assigned, reward and spawn factors multiply, and the plain
  // bonuses add. A second call would stack the last two kinds, so this must run once per decision
  // on a block freshly copied from the base.
  switch (e->type) {
    case CHOICE_EFFECT_BURSTS:
      p->bursts_enabled = true;
      p->burst_probability = a;
      p->burst_size = (int32_t)b;
      break;
    case CHOICE_EFFECT_MARKING:
      p->marking_enabled = true;
      p->marked_probability = a;
      p->marked_reward_mult = b;
      p->marked_damage_mult = c;
      break;
    case CHOICE_EFFECT_VARIANT: {
      int32_t v = (int32_t)a;
      // The variant number is 1-based and the array 0-based; anything outside 1-3 is ignored
      // rather than written past the array.
      if (v >= 1 && v <= 3) p->variant_probability[v - 1] = b;
      break;
    }
    case CHOICE_EFFECT_COMMON_REWARD:
      p->tier_reward_mult[TIER_NORMAL] *= a;
      p->tier_reward_mult[TIER_RICH] *= a;
      p->spawn_multiplier *= b;
      break;
    case CHOICE_EFFECT_TIER_BOOST:
      p->tier_weight_boost = true;
      p->tier_reward_mult[TIER_RARE] *= a;
      p->tier_reward_mult[TIER_VIP] *= a;
      p->boss_reward_factor *= a;
      p->spawn_multiplier *= b;
      p->tier_weight_boost_factor *= c;
      break;
    case CHOICE_EFFECT_GOLDEN:
      p->golden_cooldown_factor *= a;
      p->golden_duration_factor *= b;
      break;
    case CHOICE_EFFECT_SNACKS: p->snacks_mode = (int32_t)a; break;
    case CHOICE_EFFECT_BOXES: p->boxes_enabled = true; break;
    case CHOICE_EFFECT_COIN_MULT: p->coin_mult += a; break;
    case CHOICE_EFFECT_TRAM_DAMAGE: p->tram_damage_mult += a; break;
    case CHOICE_EFFECT_TRAM_SPEED: p->tram_speed_mult += a; break;
    case CHOICE_EFFECT_OVERCHARGE_DRAIN: p->overcharge_drain_mult += a; break;
    case CHOICE_EFFECT_ENERGY_DRAIN: p->energy_drain_mult += a; break;
    default: break;
  }
}

void choices_derive(const GameplayParams* base, const GameplayChoices* choices, GameplayParams* out) {
  *out = *base;
  // decision[] is indexed by the choice number, the table by n-1. With a base coin_mult of 1,
  // choices 4 and 9 both on the left give 1.6; switching 9 to the right gives 1.35.
  for (int32_t n = 1; n <= GAME_CHOICE_COUNT; ++n) {
    uint8_t side = choices->decision[n];
    if (side == CHOICE_SIDE_LEFT) choices_effect_apply(&kChoiceRows[n - 1].left, out);
    if (side == CHOICE_SIDE_RIGHT) choices_effect_apply(&kChoiceRows[n - 1].right, out);
  }
}

// Overwrites the whole active block, so a change meant to last belongs in base_params.
void choices_apply(GameplayRuntime* rt) { choices_derive(&rt->base_params, &rt->choices, &rt->params); }

// >>offer
void choices_offer_update(GameplayRuntime* rt) {
  GameplayChoices& c = rt->choices;
  for (int32_t n = 1; n <= 9; ++n) {
    if (!pending(c, n) || c.decision[n] != CHOICE_SIDE_NONE) continue;
    if (c.offered_choice != n) gameplay_effect_push(rt, EFFECT_CHOICE_OFFERED, 0, (uint32_t)n, 0);
    c.offered_choice = n;
    return;
  }
  // The final choice closes the campaign: it waits for the last boss and
  // for every other choice to be decided (not merely for none to be
  // pending, which would offer it past choices whose rank never came).
  bool all_decided = true;
  for (int32_t n = 1; n <= 9; ++n) all_decided = all_decided && c.decision[n] != CHOICE_SIDE_NONE;
  if (rt->boss.defeated[4] && all_decided && c.ending == ENDING_NONE) {
    c.offered_choice = CHOICE_FINAL;
  } else {
    c.offered_choice = 0;
  }
}

// >>commands
bool choices_take(GameplayRuntime* rt, int32_t n, int32_t side) {
  GameplayChoices& c = rt->choices;
  if (!valid_side(side)) return false;
  if (n == CHOICE_FINAL) {
    // The final choice must be the current offer, while choices 1-9 may be taken whenever they are
    // pending, offered or not.
    if (c.offered_choice != CHOICE_FINAL || c.ending != ENDING_NONE) return false;
    c.decision[CHOICE_FINAL] = (uint8_t)side;
    c.ending = side == CHOICE_SIDE_LEFT ? ENDING_ONE_MORE_LOOP : ENDING_MACHINE_STOPPED;
    c.offered_choice = 0;
    gameplay_effect_push(rt, EFFECT_CHOICE_MADE, 0, CHOICE_FINAL, (uint32_t)side);
    return true;
  }
  if (n < 1 || n > 9 || !pending(c, n) || c.decision[n] != CHOICE_SIDE_NONE) return false;
  // The mask and the decision are written first because the two calls below read them:
  // choices_apply for the parameters, choices_offer_update to move on to the next choice.
  c.pending_mask &= ~(1 << (n - 1));
  c.decision[n] = (uint8_t)side;
  choices_apply(rt);
  gameplay_effect_push(rt, EFFECT_CHOICE_MADE, 0, (uint32_t)n, (uint32_t)side);
  choices_offer_update(rt);
  return true;
}

bool choices_switch(GameplayRuntime* rt, int32_t n, int32_t side) {
  GameplayChoices& c = rt->choices;
  if (n < 1 || n > 9 || !valid_side(side)) return false;
  // Only a decided choice can be switched; repeating its current side returns false and queues no
  // effect.
  if (c.decision[n] == CHOICE_SIDE_NONE || c.decision[n] == side) return false;
  c.decision[n] = (uint8_t)side;
  choices_apply(rt);
  gameplay_effect_push(rt, EFFECT_CHOICE_MADE, 0, (uint32_t)n, (uint32_t)side);
  choices_offer_update(rt);
  return true;
}

bool choices_reach_rank(GameplayRuntime* rt, int32_t rank) {
  // Ranks 1-9 exist; a 10th would set a bit that neither saved mask may
  // hold, so it changes nothing.
  if (rank < 1 || rank > 9) return false;
  int32_t bit = 1 << (rank - 1);
  // delivered_mask keeps its bit after the choice is taken, so reporting a rank again cannot make
  // it pending twice. Rank 4 uses bit value 8.
  if (rt->ranks.delivered_mask & bit) return false;
  rt->ranks.delivered_mask |= bit;
  rt->choices.pending_mask |= bit;
  gameplay_effect_push(rt, EFFECT_RANK_REACHED, 0, (uint32_t)rank, (uint32_t)(rt->ranks.kills < 0 ? 0 : rt->ranks.kills));
  choices_offer_update(rt);
  return true;
}
