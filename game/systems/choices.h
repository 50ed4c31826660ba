// Choices and endings: the ten left/right moral choices, their effects on
// the runtime's active parameter block, the offer of the lowest pending
// choice, taking and switching choices, the final choice and its ending, and
// the rank command that makes a choice pending.
//
// Not here: the choice screens and their texts' layout, rank experience
// (ranks.h).
//
// Capacities: 10 choices, 3 effect parameters per side.
// Error policy: commands that do not apply (bad choice number or side, not
// pending, already decided, the final choice twice) change nothing and
// return false. Main thread only, no allocation.
#pragma once

#include <stdint.h>

#include "game/records/gameplay_records.h"

enum {
  CHOICE_SIDE_NONE = 0,
  CHOICE_SIDE_LEFT = 1,
  CHOICE_SIDE_RIGHT = 2,
};

enum {
  ENDING_NONE = 0,
  ENDING_ONE_MORE_LOOP = 1,
  ENDING_MACHINE_STOPPED = 2,
};

enum { CHOICE_FINAL = 10 };

// Effect types of a choice side.
enum {
  CHOICE_EFFECT_NONE = 0,
  CHOICE_EFFECT_BURSTS = 1,         // probability, size
  CHOICE_EFFECT_MARKING = 2,        // probability, reward x, damage x
  CHOICE_EFFECT_VARIANT = 3,        // variant 1-3, probability
  CHOICE_EFFECT_COMMON_REWARD = 4,  // normal and rich reward x a, spawn x b
  CHOICE_EFFECT_TIER_BOOST = 5,     // rare/vip reward and boss reward x a, spawn x b, boost x c
  CHOICE_EFFECT_GOLDEN = 6,         // golden cooldown x a, duration x b
  CHOICE_EFFECT_SNACKS = 7,         // snacks mode
  CHOICE_EFFECT_BOXES = 8,
  CHOICE_EFFECT_COIN_MULT = 9,       // + a
  CHOICE_EFFECT_TRAM_DAMAGE = 10,    // + a
  CHOICE_EFFECT_TRAM_SPEED = 11,     // + a
  CHOICE_EFFECT_OVERCHARGE_DRAIN = 12,  // + a
  CHOICE_EFFECT_ENERGY_DRAIN = 13,      // + a
};

typedef struct ChoiceEffect {
  int32_t type;
  float param[3];  // integers (sizes, variants, modes) are whole values
} ChoiceEffect;

typedef struct ChoiceRow {
  ChoiceEffect left;
  ChoiceEffect right;
  const char* key_prefix;  // "choice.r2" ...
  bool final_choice;
} ChoiceRow;

// Rows 1-10 at index 0-9.
extern const ChoiceRow kChoiceRows[GAME_CHOICE_COUNT];
const ChoiceRow* choices_row(int32_t n);  // null outside 1-10
const char* choices_ending_name(int32_t ending);  // "none", "one_more_loop", "machine_stopped"

// One choice side's text key: prefix + ".title", ".setup", ".left.label",
// ".right.label", ".left.bonus" or ".right.bonus" (part 0-5).
bool choices_text_key(int32_t n, int32_t part, char* out, int32_t out_len);

// A bonus-text argument: an integer or a number in general form.
typedef struct ChoiceBonusArg {
  bool integer;
  int64_t i;
  double f;
} ChoiceBonusArg;
// The arguments of a side's bonus text; the count (0-3).
int32_t choices_bonus_args(const ChoiceEffect* effect, ChoiceBonusArg out[3]);

// >>parameters
void choices_effect_apply(const ChoiceEffect* effect, GameplayParams* params);
// active = base, then every decided choice's side in choice order.
void choices_derive(const GameplayParams* base, const GameplayChoices* choices, GameplayParams* out);
// Re-derives rt->params from rt->base_params.
void choices_apply(GameplayRuntime* rt);

// >>offer and commands
void choices_offer_update(GameplayRuntime* rt);
// Command 9: take pending choice n (1-9), or the offered final choice 10.
bool choices_take(GameplayRuntime* rt, int32_t n, int32_t side);
// Command 10: switch a decided choice 1-9 to the other side.
bool choices_switch(GameplayRuntime* rt, int32_t n, int32_t side);
// Command 17: rank r reached; choice r becomes pending (once per rank).
bool choices_reach_rank(GameplayRuntime* rt, int32_t rank);
