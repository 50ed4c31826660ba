// The campaign's act table and the per-kind table of people (hp column,
// coins, size), with the per-tier motion constants of the crowd. Static data.
#pragma once

#include <stdint.h>

typedef struct ActRow {
  int32_t coin_multiplier;
  int32_t population_cap;
  int32_t boss_hp;
  int32_t hp[4];  // normal, rich, rare, vip
} ActRow;

extern const ActRow kActTable[5];

// Clamps an act into 0-4.
int32_t act_clamp(int32_t act);
const ActRow* act_row(int32_t act);

// The per-kind row a person uses: the tier, or for a normal person its
// variant.
typedef struct KindRow {
  int32_t hp_column;  // 3 normal ... 6 vip: index 0-3 into ActRow.hp
  float hp_mult;
  int32_t coins;
  float size_mult;
} KindRow;
const KindRow* act_kind_row(int32_t tier, int32_t variant);

// hp of a person of that tier and variant in that act.
float act_person_hp(int32_t act, int32_t tier, int32_t variant);

// Per-tier motion constants (normal, rich, rare, vip).
extern const float kTierTurnFactor[4];
extern const float kTierSpeedFactor[4];
extern const float kTierStrideFactor[4];  // 1 for normal people
