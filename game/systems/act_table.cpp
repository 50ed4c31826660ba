// Act table, per-kind rows and tier motion constants.
#include "game/systems/act_table.h"

// Fixed balance tables with accessors that turn any act, tier or variant into a valid row. A
// person's hp joins two of them: the kind row names a column, and the act row supplies the number.
const ActRow kActTable[5] = {
    {1, 120, 250, {10, 50, 150, 250}},
    {2, 200, 900, {15, 75, 225, 375}},
    {4, 300, 3200, {23, 113, 338, 563}},
    {8, 400, 11000, {34, 169, 506, 844}},
    {16, 500, 38000, {51, 253, 759, 1266}},
};

const float kTierTurnFactor[4] = {1.0f, 3.0f, 0.6f, 0.7f};
const float kTierSpeedFactor[4] = {1.0f, 1.3f, 0.62f, 0.55f};
const float kTierStrideFactor[4] = {1.0f, 1.3f, 0.92f, 0.72f};

namespace {
// Rows: normal, rich, rare, vip, mime, clown, scientist.
const KindRow kKinds[7] = {
    {0, 1.0f, 1, 1.0f},  {1, 1.0f, 5, 1.2f},  {2, 1.0f, 10, 1.54f}, {3, 1.0f, 30, 2.04f},
    {0, 1.0f, 2, 1.0f},  {0, 1.0f, 2, 1.0f},  {0, 1.0f, 3, 1.3f},
};
}  // namespace

int32_t act_clamp(int32_t act) { return act < 0 ? 0 : (act > 4 ? 4 : act); }

const ActRow* act_row(int32_t act) { return &kActTable[act_clamp(act)]; }

// Variants count only for tier 0, and their numbers do not follow the row order: 1 is row 5 and 2
// is row 4. Unknown values fall back to the normal row.
const KindRow* act_kind_row(int32_t tier, int32_t variant) {
  if (tier == 0) {
    if (variant == 1) return &kKinds[5];  // clown
    if (variant == 2) return &kKinds[4];  // mime
    if (variant == 3) return &kKinds[6];  // scientist
    return &kKinds[0];
  }
  if (tier >= 1 && tier <= 3) return &kKinds[tier];
  return &kKinds[0];
}

float act_person_hp(int32_t act, int32_t tier, int32_t variant) {
  const KindRow* row = act_kind_row(tier, variant);
  // Act 2, tier 1 reads column 1 of the third row: 113 times 1.0.
  return (float)act_row(act)->hp[row->hp_column] * row->hp_mult;
}
