// The upgrade catalogue: card and track tables, their progression rows, the
// validation and the effect folding.
#include "game/systems/upgrade_catalogue.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "game/records/gameplay_commands.h"
#include "game/systems/onboarding.h"
#include "game/systems/choices.h"
#include "game/state/items.h"
#include "game/state/doc_progression.h"
#include "game/state/progression.h"

// >>tables
// track, max level, costs, pairs (channel 3, kind), value per level, parent,
// grid position, family.
const UpgradeCard kUpgradeCards[UPGRADE_CARD_COUNT] = {
    {"t.hand_capacity_1", 5, {35, 70, 110, 150, 180}, 1, {{3, 0}}, 1, -1, 0, 0, 0},  // 0
    {"t.hand_reach_1", 5, {50, 100, 170, 225, 270}, 1, {{3, 1}}, 0.1, 0, -1, 0, 1},  // 1
    {"t.trolley_speed_1", 5, {180, 350, 560, 760, 910}, 1, {{3, 3}}, 2.5, 0, 0, -1, 2},  // 2
    {"t.npc_count_1", 5, {180, 350, 560, 760, 910}, 1, {{3, 4}}, 5, 0, 1, 0, 3},  // 3
    {"t.lever_energy_1", 5, {100, 200, 330, 450, 540}, 1, {{3, 2}}, 5, 0, 0, 1, 4},  // 4
    {"t.coin_income_1", 5, {210, 420, 670, 900, 1090}, 1, {{3, 5}}, 0.2, 4, 1, 1, 5},  // 5
    {"t.npc_value_1", 5, {420, 840, 1330, 1780, 2170}, 1, {{3, 7}}, 1, 3, 1, -1, 6},  // 6
    {"t.unlock_rich_1", 5, {140, 280, 450, 600, 730}, 1, {{3, 10}}, 5, 1, -2, 0, 7},  // 7
    {"t.npc_respawn_1", 5, {490, 980, 1570, 2100, 2550}, 1, {{3, 6}}, 0.5, 3, 2, 0, 8},  // 8
    {"t.trolley_unlock", 1, {1000, 0, 0, 0, 0}, 1, {{3, 22}}, 1, 2, 0, -2, 9},  // 9
    {"t.golden_rails_unlock", 1, {2500, 0, 0, 0, 0}, 1, {{3, 23}}, 1, 7, -2, -1, 10},  // 10
    {"t.npc_count_2", 5, {140, 280, 450, 600, 730}, 1, {{3, 4}}, 5, 1, -1, -1, 3},  // 11
    {"t.overdrive_unlock", 1, {1500, 0, 0, 0, 0}, 1, {{3, 24}}, 1, 4, 0, 2, 11},  // 12
    {"t.npc_respawn_2", 5, {280, 560, 900, 1190, 1430}, 1, {{3, 6}}, 0.5, 12, 0, 3, 8},  // 13
    {"t.overdrive_duration_1", 5, {1800, 4000, 6500, 9000, 11000}, 1, {{3, 20}}, 2, 12, -1, 2, 12},  // 14
    {"t.overdrive_damage_1", 5, {2500, 5500, 9000, 13000, 16000}, 1, {{3, 21}}, 0.2, 14, -1, 3, 13},  // 15
    {"t.dangerous_rails_1", 5, {600, 1200, 1900, 2550, 3100}, 1, {{3, 13}}, 0.2, 7, -2, 1, 14},  // 16
    {"t.sticky_rails_1", 5, {1200, 2400, 3850, 5150, 6300}, 1, {{3, 14}}, 0.5, 16, -2, 2, 15},  // 17
    {"t.unlock_rare_1", 5, {800, 1600, 2550, 3400, 4100}, 1, {{3, 11}}, 5, 7, -3, 0, 16},  // 18
    {"t.hand_capacity_2", 5, {600, 1200, 1900, 2550, 3100}, 1, {{3, 0}}, 1, 11, -1, -2, 0},  // 19
    {"t.auto_grab_count_1", 3, {1500, 3000, 4800, 0, 0}, 1, {{3, 15}}, 1, 6, 1, -2, 17},  // 20
    {"t.auto_grab_speed_1", 5, {2000, 4000, 6400, 8600, 10500}, 1, {{3, 16}}, 0.8, 20, 1, -3, 18},  // 21
    {"t.blades_unlock", 1, {3500, 0, 0, 0, 0}, 1, {{3, 25}}, 1, 9, 0, -3, 19},  // 22
    {"t.blades_size_1", 5, {2500, 5000, 8000, 10800, 13000}, 1, {{3, 17}}, 0.2, 22, -1, -3, 20},  // 23
    {"t.blades_cooldown_1", 5, {3000, 6000, 9600, 13000, 15600}, 1, {{3, 18}}, 2, 22, 0, -4, 21},  // 24
    {"t.blades_duration_1", 5, {4000, 8000, 12800, 17200, 20800}, 1, {{3, 19}}, 1, 24, -1, -4, 22},  // 25
    {"t.npc_value_rich_1", 5, {1050, 2100, 3360, 4500, 5400}, 1, {{3, 8}}, 1, 6, 2, -1, 23},  // 26
    {"t.npc_value_vip_1", 5, {2500, 5000, 8000, 10750, 13000}, 1, {{3, 9}}, 1, 26, 2, -2, 24},  // 27
    {"t.trolley_speed_2", 5, {8000, 16000, 27000, 36000, 44000}, 1, {{3, 3}}, 2.5, 8, 3, 0, 2},  // 28
    {"t.hand_reach_2", 5, {2700, 5500, 8500, 11250, 13500}, 1, {{3, 1}}, 0.1, 18, -3, 1, 1},  // 29
    {"t.lever_energy_2", 5, {5000, 9800, 15800, 21000, 25500}, 1, {{3, 2}}, 5, 5, 1, 2, 4},  // 30
    {"t.coin_income_2", 5, {15800, 31500, 50500, 68500, 83000}, 1, {{3, 5}}, 0.2, 8, 2, 1, 5},  // 31
    {"t.hand_capacity_3", 5, {2150, 4300, 7000, 9500, 11250}, 1, {{3, 0}}, 1, 19, -2, -2, 0},  // 32
    {"t.dangerous_rails_2", 5, {19000, 38000, 62000, 83000, 100000}, 1, {{3, 13}}, 0.2, 16, -1, 1, 14},  // 33
    {"t.npc_count_3", 5, {5000, 10000, 15800, 21000, 25500}, 1, {{3, 4}}, 20, 28, 3, -1, 3},  // 34
    {"t.npc_respawn_3", 5, {13300, 26500, 42500, 57000, 69000}, 1, {{3, 6}}, 0.5, 13, 1, 3, 8},  // 35
    {"t.trolley_speed_3", 5, {48000, 96000, 162000, 216000, 264000}, 1, {{3, 3}}, 2.5, 28, 4, 0, 2},  // 36
    {"t.hand_reach_3", 5, {16500, 33000, 51000, 67500, 81000}, 1, {{3, 1}}, 0.1, 29, -4, 1, 1},  // 37
    {"t.unlock_vip_1", 5, {2400, 4800, 7700, 10200, 12300}, 1, {{3, 12}}, 5, 18, -4, 0, 25},  // 38
    {"t.lever_energy_3", 5, {30000, 58500, 95000, 126000, 153000}, 1, {{3, 2}}, 5, 31, 2, 2, 4},  // 39
    {"t.coin_income_3", 5, {95000, 189000, 303000, 411000, 498000}, 1, {{3, 5}}, 0.2, 28, 3, 1, 5},  // 40
    {"t.hand_capacity_4", 5, {13000, 26000, 42000, 57000, 67500}, 1, {{3, 0}}, 1, 32, -2, -3, 0},  // 41
    {"t.dangerous_rails_3", 5, {114000, 228000, 372000, 498000, 600000}, 1, {{3, 13}}, 0.2, 29, -3, 2, 14},  // 42
    {"t.npc_count_4", 5, {30000, 60000, 95000, 126000, 153000}, 1, {{3, 4}}, 10, 34, 4, -1, 3},  // 43
    {"t.npc_respawn_4", 5, {80000, 159000, 255000, 342000, 414000}, 1, {{3, 6}}, 0.5, 35, 2, 3, 8},  // 44
    {"t.npc_count_5", 5, {30000, 60000, 95000, 126000, 153000}, 1, {{3, 4}}, 10, 17, -2, 3, 3},  // 45
    {"t.blades_cooldown_2", 5, {40000, 80000, 128000, 172000, 208000}, 1, {{3, 18}}, 2, 24, 0, -5, 21},  // 46
    {"t.hand_reach_4", 5, {50000, 100000, 160000, 215000, 260000}, 1, {{3, 1}}, 0.1, 37, -4, 2, 1},  // 47
    {"t.trolley_speed_4", 5, {150000, 300000, 480000, 645000, 780000}, 1, {{3, 3}}, 2.5, 36, 5, 0, 2},  // 48
    {"t.lever_energy_4", 5, {90000, 180000, 290000, 390000, 470000}, 1, {{3, 2}}, 5, 39, 3, 2, 4},  // 49
    {"t.coin_income_4", 5, {285000, 570000, 910000, 1230000, 1490000}, 1, {{3, 5}}, 0.2, 40, 4, 1, 5},  // 50
    {"t.dangerous_rails_4", 5, {340000, 680000, 1090000, 1470000, 1780000}, 1, {{3, 13}}, 0.2, 42, -3, 3, 14},  // 51
    {"t.sticky_rails_2", 5, {180000, 360000, 575000, 775000, 940000}, 1, {{3, 14}}, 0.5, 45, -2, 4, 15},  // 52
    {"t.npc_count_6", 5, {90000, 180000, 290000, 390000, 470000}, 1, {{3, 4}}, 40, 43, 5, -1, 3},  // 53
    {"t.npc_respawn_5", 5, {240000, 480000, 770000, 1030000, 1250000}, 1, {{3, 6}}, 0.5, 44, 3, 3, 8},  // 54
    {"t.auto_grab_count_2", 3, {80000, 160000, 256000, 0, 0}, 1, {{3, 15}}, 1, 21, 2, -3, 17},  // 55
    {"t.blades_size_2", 5, {125000, 250000, 400000, 540000, 650000}, 1, {{3, 17}}, 0.2, 25, -2, -4, 20},  // 56
    {"t.overdrive_duration_2", 5, {110000, 220000, 350000, 470000, 570000}, 1, {{3, 20}}, 2, 15, -1, 4, 12},  // 57
    {"t.overdrive_damage_2", 5, {200000, 400000, 640000, 860000, 1040000}, 1, {{3, 21}}, 0.2, 57, 0, 4, 13},  // 58
};

// Entry l is the price of going from level l to level l + 1, so the first purchase costs 500.
// build and upgrade_next_cost index it by level; a list shorter than the array size would leave
// zeros, which means free levels.
const int64_t kTrolleyLevelCosts[UPGRADE_TROLLEY_MAX_LEVEL] = {500, 500, 575, 661, 760, 874, 1005, 1156, 1330, 1529, 4397, 5056, 5815, 6687, 7690, 8844, 10171, 11697, 13451, 15469, 17789, 20440, 23465, 26914, 30844, 35317, 40402, 46180, 52737, 60173, 68598, 78133, 88915, 101097, 114846, 130350, 147817, 167477, 189584, 214420, 242294, 273550, 308565, 347753, 391570, 440516, 495140, 556042, 623880, 699369, 783293, 876505, 979933, 1094585, 1221557, 1362037, 1517309, 1688765, 1877906, 2086354, 2315853, 2568281, 2845655, 3150141, 3484056, 3849882, 4250269, 4688047, 5166228, 5688017};

// Copied in order into the rank track's level rows, where experience takes the place of a coin
// price.
const int64_t kRankThresholds[UPGRADE_RANK_MAX_LEVEL] = {100, 150, 250, 250, 500, 750, 1000, 1000, 1000};

namespace {

// Reserves five rows for each card, although one-level cards such as t.blades_unlock fill only
// one. A card with more than five levels would break this bound.
enum { kLevelRowCap = UPGRADE_CARD_COUNT * 5 + UPGRADE_TROLLEY_MAX_LEVEL + UPGRADE_RANK_MAX_LEVEL };

// defs point into rows and rows point into costs, so this has to stay where it is: a copy would
// still point into the original. tracks and defs share one index, the cards in table order plus
// the trolley and rank tracks.
struct Catalogue {
  bool built;
  UpgradeTrack tracks[UPGRADE_TRACK_COUNT];
  progression_track_def defs[UPGRADE_TRACK_COUNT];
  progression_level_row rows[kLevelRowCap];
  items_cost costs[kLevelRowCap];
};

// Static storage starts as zeros, so built is false and the per_level entries that build doesn't
// set read as 0. Pointers into it stay valid for the whole run.
Catalogue g_cat;

// The tables above are the source; the track rows and progression rows are
// derived from them once.
void build(void) {
  // The public functions that read g_cat call build themselves, so it doesn't matter which of them
  // runs first.
  if (g_cat.built) return;
  // Runs on through all three groups, so each track owns one unbroken block of rows: card 0 has
  // rows 0 to 4 and card 1 starts at 5.
  int32_t row = 0;
  for (int32_t c = 0; c < UPGRADE_CARD_COUNT; ++c) {
    const UpgradeCard& card = kUpgradeCards[c];
    // The card index doubles as the track index, so the trolley and rank indices must lie outside
    // the card range.
    UpgradeTrack& t = g_cat.tracks[c];
    t.name = card.track;
    t.mode = PROGRESSION_MANUAL;
    t.max_level = card.max_level;
    t.channel_mask = 1u << 3;
    t.per_level[3] = card.per_level;
    progression_track_def& d = g_cat.defs[c];
    d.name = card.track;
    d.mode = PROGRESSION_MANUAL;
    d.max_level = card.max_level;
    // Set before the inner loop moves row on, so that it points at this track's first level.
    d.levels = &g_cat.rows[row];
    for (int32_t l = 0; l < card.max_level; ++l, ++row) {
      g_cat.costs[row] = items_cost{UPGRADE_COIN_ITEM, card.cost[l]};
      // One coin cost and no experience: manual levels are bought, never earned.
      g_cat.rows[row] = progression_level_row{&g_cat.costs[row], 1, 0, nullptr, 0};
    }
  }
  UpgradeTrack& tram = g_cat.tracks[UPGRADE_TRACK_TROLLEY_LEVEL];
  tram.name = UPGRADE_TROLLEY_TRACK;
  tram.mode = PROGRESSION_MANUAL;
  tram.max_level = UPGRADE_TROLLEY_MAX_LEVEL;
  // Channels 0, 1 and 2, which upgrade_fold_table reads for coins, damage and speed.
  tram.channel_mask = 0x7u;
  tram.per_level[0] = 0.025;  // coin multiplier
  tram.per_level[1] = 1.0;    // base damage
  tram.per_level[2] = 1.0;    // km/h
  progression_track_def& td = g_cat.defs[UPGRADE_TRACK_TROLLEY_LEVEL];
  td.name = UPGRADE_TROLLEY_TRACK;
  td.mode = PROGRESSION_MANUAL;
  td.max_level = UPGRADE_TROLLEY_MAX_LEVEL;
  td.levels = &g_cat.rows[row];
  for (int32_t l = 0; l < UPGRADE_TROLLEY_MAX_LEVEL; ++l, ++row) {
    g_cat.costs[row] = items_cost{UPGRADE_COIN_ITEM, kTrolleyLevelCosts[l]};
    g_cat.rows[row] = progression_level_row{&g_cat.costs[row], 1, 0, nullptr, 0};
  }
  UpgradeTrack& rank = g_cat.tracks[UPGRADE_TRACK_RANK];
  rank.name = UPGRADE_RANK_TRACK;
  rank.mode = PROGRESSION_THRESHOLD;
  rank.max_level = UPGRADE_RANK_MAX_LEVEL;
  progression_track_def& rd = g_cat.defs[UPGRADE_TRACK_RANK];
  rd.name = UPGRADE_RANK_TRACK;
  rd.mode = PROGRESSION_THRESHOLD;
  rd.max_level = UPGRADE_RANK_MAX_LEVEL;
  rd.levels = &g_cat.rows[row];
  for (int32_t l = 0; l < UPGRADE_RANK_MAX_LEVEL; ++l, ++row) {
    // No cost list, only the experience needed. The matching entries of costs stay unused, which
    // keeps the two arrays on the same index.
    g_cat.rows[row] = progression_level_row{nullptr, 0, kRankThresholds[l], nullptr, 0};
  }
  g_cat.built = true;
}

bool is_integer_kind(int32_t kind) { return kind == EFF_DRAG_CAPACITY || kind == EFF_NPC_COUNT || kind == EFF_HAND_COUNT; }
// Relies on the unlock kinds being neighbours in the enum; a kind inserted between them would be
// folded as a flag.
bool is_flag_kind(int32_t kind) { return kind >= EFF_TRAM_UNLOCK && kind <= EFF_BLADES_UNLOCK; }

void add_contribution(EffectFold* fold, int32_t kind, double value) {
  if (is_integer_kind(kind)) {
    // Each contribution is rounded, so the sum stays whole and the later casts to int32_t don't
    // lose one to a value like 2.9999.
    fold->kind[kind] += nearbyint(value);
  } else if (is_flag_kind(kind)) {
    // Set and not added, so the flag stays 1 however many cards or levels grant the unlock.
    if (value > 0.0) fold->kind[kind] = 1.0;
  } else {
    fold->kind[kind] += value;
  }
}

void put(char* msg, int32_t len, const char* text) {
  // Callers may pass a null buffer when they need only the result of the check.
  if (msg && len > 0) snprintf(msg, (size_t)len, "%s", text);
}

// A card whose kinds the fold does not know cannot be sold.
bool card_kinds_live(const UpgradeCard& card) {
  for (int32_t p = 0; p < card.pair_count && p < UPGRADE_PAIR_CAP; ++p) {
    int32_t kind = card.pair[p].kind;
    // The kind indexes the fold's array, so one outside the range would have nowhere to go and the
    // player would pay for nothing.
    if (kind < 0 || kind >= GAME_EFFECT_KIND_COUNT) {
      qv_log(QV_LOG_WARN, nullptr, "eff_fold: refused buy of %s (kind=%d) -- not live yet, landing card %s",
             card.track, kind, "");
      return false;
    }
  }
  return true;
}

}  // namespace

// The values of a player without upgrades: one person per drag, reach and coin multiplier 1, tram
// damage 10. The other kinds start at 0 because their users add their own base, such as the 20 in
// tram_speed or the 50 in population_cap.
void upgrade_fold_start(EffectFold* out) {
  memset(out, 0, sizeof *out);
  out->kind[EFF_DRAG_CAPACITY] = 1.0;
  out->kind[EFF_DRAG_REACH] = 1.0;
  out->kind[EFF_COIN_MULT] = 1.0;
  out->kind[EFF_TRAM_BASE_DAMAGE] = 10.0;
}

// >>catalogue
const UpgradeTrack* upgrade_track(int32_t track) {
  build();
  // The pointer leads into the static catalogue, so callers neither free it nor lose it; null
  // means the index is out of range.
  return track >= 0 && track < UPGRADE_TRACK_COUNT ? &g_cat.tracks[track] : nullptr;
}

int32_t upgrade_track_find(const char* name) {
  if (!name) return -1;
  build();
  for (int32_t i = 0; i < UPGRADE_TRACK_COUNT; ++i) {
    if (strcmp(g_cat.tracks[i].name, name) == 0) return i;
  }
  return -1;
}

// Reads the constant table and so needs no build. The index found is also the track's index in
// g_cat.
int32_t upgrade_card_find(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < UPGRADE_CARD_COUNT; ++i) {
    if (strcmp(kUpgradeCards[i].track, name) == 0) return i;
  }
  return -1;
}

double upgrade_stat(int32_t track, int32_t channel, int32_t level) {
  const UpgradeTrack* t = upgrade_track(track);
  // The range test has to come before the shift, which is undefined for a negative channel. A
  // channel the track doesn't have gives 0, so a fold adds nothing for it.
  if (!t || channel < 0 || channel >= UPGRADE_CHANNEL_COUNT || !(t->channel_mask & (1u << channel))) return 0.0;
  if (level < 0) level = 0;
  if (level > t->max_level) level = t->max_level;
  // Grows in a straight line with the limited level: trolley level 4 on channel 0 gives 4 * 0.025
  // = 0.1.
  return (double)level * t->per_level[channel];
}

const progression_track_def* upgrade_progression_tracks(void) {
  build();
  return g_cat.defs;
}

void upgrade_catalogue_install(void) {
  build();
  // Validated before the progression system gets the tables, so a broken catalogue stops the
  // program here and not in the middle of a purchase.
  upgrade_catalogue_validate();
  progression_set_catalogue(g_cat.defs, UPGRADE_TRACK_COUNT);
}

void upgrade_card_keys(int32_t card, char* name_key, int32_t name_len, char* desc_key, int32_t desc_len) {
  const char* track = (card >= 0 && card < UPGRADE_CARD_COUNT) ? kUpgradeCards[card].track : "";
  // The text keys leave out the "t." prefix: card 0 gives "upgrades.node.hand_capacity_1.name".
  const char* bare = strncmp(track, "t.", 2) == 0 ? track + 2 : track;
  if (name_key && name_len > 0) snprintf(name_key, (size_t)name_len, "upgrades.node.%s.name", bare);
  if (desc_key && desc_len > 0) snprintf(desc_key, (size_t)desc_len, "upgrades.node.%s.desc", bare);
}

int32_t upgrade_trolley_generation_index(int32_t level) {
  int32_t g = level < 0 ? 0 : level / 10;
  return g > 5 ? 5 : g;
}

const char* upgrade_trolley_generation(int32_t level) {
  static const char* const kNames[6] = {"mk1", "mk2", "mk3", "mk4", "mk5", "mk6"};
  return kNames[upgrade_trolley_generation_index(level)];
}

int32_t upgrade_trolley_generation_now(void) {
  return upgrade_trolley_generation_index(progression_level(progression_find_track(UPGRADE_TROLLEY_TRACK)));
}

// Checks the tables it is given, not g_cat, so it can run on others too. It stops at the first
// problem and describes it in msg; upgrade_catalogue_validate makes that fatal.
bool upgrade_catalogue_check(const UpgradeCard* cards, int32_t card_count, const UpgradeTrack* tracks, int32_t track_count,
                     char* msg, int32_t msg_len) {
  char text[160];
  int32_t rank = -1, trolley = -1;
  for (int32_t t = 0; t < track_count; ++t) {
    if (strcmp(tracks[t].name, UPGRADE_RANK_TRACK) == 0) rank = t;
    if (strcmp(tracks[t].name, UPGRADE_TROLLEY_TRACK) == 0) trolley = t;
  }
  for (int32_t c = 0; c < card_count; ++c) {
    const UpgradeCard& card = cards[c];
    int32_t t = -1;
    for (int32_t i = 0; i < track_count; ++i) {
      if (strcmp(tracks[i].name, card.track) == 0) t = i;
    }
    if (t < 0) {
      snprintf(text, sizeof text, "card %d: track %s does not exist", c, card.track);
      put(msg, msg_len, text);
      return false;
    }
    // Cards are bought level by level, which upgrade_can_buy allows on manual tracks only.
    if (tracks[t].mode != PROGRESSION_MANUAL) {
      snprintf(text, sizeof text, "card %d: track %s is not manual", c, card.track);
      put(msg, msg_len, text);
      return false;
    }
    // Has to pass before the loop below, which indexes the pair array up to this count.
    if (card.pair_count < 0 || card.pair_count > UPGRADE_PAIR_CAP) {
      snprintf(text, sizeof text, "card %d: %d effect pairs", c, card.pair_count);
      put(msg, msg_len, text);
      return false;
    }
    for (int32_t p = 0; p < card.pair_count; ++p) {
      int32_t ch = card.pair[p].channel;
      // The range test guards the shift, as in upgrade_stat.
      if (ch < 0 || ch >= UPGRADE_CHANNEL_COUNT || !(tracks[t].channel_mask & (1u << ch))) {
        snprintf(text, sizeof text, "card %d: track %s has no channel %d", c, card.track, ch);
        put(msg, msg_len, text);
        return false;
      }
      if (card.pair[p].kind < 0 || card.pair[p].kind >= GAME_EFFECT_KIND_COUNT) {
        snprintf(text, sizeof text, "card %d: effect kind %d is not below 27", c, card.pair[p].kind);
        put(msg, msg_len, text);
        return false;
      }
    }
    // Parents have to come earlier in the table, which rules out a card being its own parent and
    // any loop, so each chain ends at a card with parent -1. Card 5 may name 4 but not 5 or 6.
    if (card.parent < -1 || card.parent >= c) {
      snprintf(text, sizeof text, "card %d: parent %d is not an earlier card", c, card.parent);
      put(msg, msg_len, text);
      return false;
    }
  }
  if (rank < 0 || tracks[rank].max_level != UPGRADE_RANK_MAX_LEVEL) {
    put(msg, msg_len, "t.rank must have 9 levels");
    return false;
  }
  // upgrade_stat returns 0 for a missing channel, so without this check the trolley's levels would
  // quietly lose their effect.
  if (trolley < 0 || (tracks[trolley].channel_mask & 0x7u) != 0x7u) {
    put(msg, msg_len, "t.trolley_level must have channels 0, 1 and 2");
    return false;
  }
  // The other direction: a track without a card could never be bought, because the shop accepts
  // only card names and the trolley. Rank and trolley are exempt as they have no cards.
  for (int32_t t = 0; t < track_count; ++t) {
    if (t == rank || t == trolley) continue;
    bool has_card = false;
    for (int32_t c = 0; c < card_count && !has_card; ++c) has_card = strcmp(cards[c].track, tracks[t].name) == 0;
    if (!has_card) {
      snprintf(text, sizeof text, "track %s has no card", tracks[t].name);
      put(msg, msg_len, text);
      return false;
    }
  }
  return true;
}

void upgrade_catalogue_validate(void) {
  build();
  char msg[160];
  if (!upgrade_catalogue_check(kUpgradeCards, UPGRADE_CARD_COUNT, g_cat.tracks, UPGRADE_TRACK_COUNT, msg, (int32_t)sizeof msg)) {
    qv_fatal("upgrade_catalogue_validate", msg);
  }
}

// >>folding
void upgrade_fold_table(const UpgradeCard* cards, int32_t card_count, const int32_t* card_levels,
                        int32_t trolley_level, EffectFold* out) {
  // Starts from the base values each time, so folding twice into the same block doesn't add the
  // upgrades twice.
  upgrade_fold_start(out);
  for (int32_t c = 0; c < card_count; ++c) {
    int32_t level = card_levels[c];
    // Levels of zero or below add nothing, so a card that isn't owned leaves the fold as it was.
    if (level < 1) continue;
    const UpgradeCard& card = cards[c];
    // A stored level above the table's maximum counts as the maximum: 7 on a five-level card folds
    // as 5.
    if (level > card.max_level) level = card.max_level;
    for (int32_t p = 0; p < card.pair_count && p < UPGRADE_PAIR_CAP; ++p) {
      int32_t kind = card.pair[p].kind;
      if (kind < 0 || kind >= GAME_EFFECT_KIND_COUNT) {
        qv_log(QV_LOG_ERROR, nullptr, "eff_fold: %s has unhandled EffKind %d -- add an apply_kind() case", card.track,
               kind);
        continue;
      }
      // Card tracks carry their one stat table on channel 3.
      add_contribution(out, kind, (double)level * card.per_level);
    }
  }
  // The trolley track is not a card, so its three channels are added by hand. Level 10 raises
  // damage from 10 to 20, speed by 10 km/h and the coin multiplier by 0.25.
  add_contribution(out, EFF_TRAM_BASE_DAMAGE, upgrade_stat(UPGRADE_TRACK_TROLLEY_LEVEL, 1, trolley_level));
  add_contribution(out, EFF_TRAM_SPEED, upgrade_stat(UPGRADE_TRACK_TROLLEY_LEVEL, 2, trolley_level));
  add_contribution(out, EFF_COIN_MULT, upgrade_stat(UPGRADE_TRACK_TROLLEY_LEVEL, 0, trolley_level));
}

void upgrade_fold_current(EffectFold* out) {
  build();
  int32_t levels[UPGRADE_CARD_COUNT];
  // Levels are read by name: the progression catalogue may not be ours
  // (tests install their own).
  for (int32_t c = 0; c < UPGRADE_CARD_COUNT; ++c) levels[c] = progression_level(progression_find_track(kUpgradeCards[c].track));
  int32_t trolley = progression_level(progression_find_track(UPGRADE_TROLLEY_TRACK));
  upgrade_fold_table(kUpgradeCards, UPGRADE_CARD_COUNT, levels, trolley, out);
}

// Writes only the values that come from upgrades. Multipliers such as tram_speed_mult and
// drain_mult, which tram_reset sets, are left alone.
void upgrade_fold_to_tuning(const EffectFold* f, WorldTuning* t) {
  double cap = f->kind[EFF_DRAG_CAPACITY];
  // Kept between 1 and 32, so at least one person can be dragged whatever the fold holds.
  t->drag_capacity = cap < 1.0 ? 1 : (cap > 32.0 ? 32 : (int32_t)cap);
  t->drag_reach = (float)f->kind[EFF_DRAG_REACH];
  t->energy_level = (float)f->kind[EFF_LEVER_ENERGY];
  t->speed_level = (float)f->kind[EFF_TRAM_SPEED];
  t->coin_mult = (float)f->kind[EFF_COIN_MULT];
  t->coin_bonus_normal = (float)f->kind[EFF_COIN_NORMAL];
  t->coin_bonus_rich = (float)f->kind[EFF_COIN_RICH];
  t->coin_bonus_vip = (float)f->kind[EFF_COIN_VIP];
  t->rail_danger = (float)f->kind[EFF_RAIL_DANGER];
  t->rail_time = (float)f->kind[EFF_STICKY_RAILS];
  t->overcharge_level = (float)f->kind[EFF_OVERCHARGE_DURATION];
  t->overcharge_damage = (float)f->kind[EFF_OVERCHARGE_DAMAGE];
  t->overcharge_unlocked = f->kind[EFF_OVERCHARGE_UNLOCK] > 0.0;
  t->tram_damage_base = (float)f->kind[EFF_TRAM_BASE_DAMAGE];
}

void upgrade_base_params(const EffectFold* f, GameplayParams* p) {
  // The defaults come first because the fold covers only part of the block; fields not assigned
  // below, such as spawn_multiplier, keep their default.
  gameplay_params_defaults(p);
  p->drag_capacity = (int32_t)f->kind[EFF_DRAG_CAPACITY];
  p->drag_reach = (float)f->kind[EFF_DRAG_REACH];
  p->lever_energy = (float)f->kind[EFF_LEVER_ENERGY];
  p->tram_speed = (float)f->kind[EFF_TRAM_SPEED];
  p->npc_count = (int32_t)f->kind[EFF_NPC_COUNT];
  p->coin_mult = (float)f->kind[EFF_COIN_MULT];
  p->spawn_rate = (float)f->kind[EFF_RESPAWN];
  p->coin_bonus_normal = (float)f->kind[EFF_COIN_NORMAL];
  p->coin_bonus_rich = (float)f->kind[EFF_COIN_RICH];
  p->coin_bonus_vip = (float)f->kind[EFF_COIN_VIP];
  p->rich_weight = (float)f->kind[EFF_RICH_WEIGHT];
  p->rare_weight = (float)f->kind[EFF_RARE_WEIGHT];
  p->vip_weight = (float)f->kind[EFF_VIP_WEIGHT];
  p->rail_danger = (float)f->kind[EFF_RAIL_DANGER];
  p->rail_time = (float)f->kind[EFF_STICKY_RAILS];
  p->hand_count = (int32_t)f->kind[EFF_HAND_COUNT];
  p->grab_speed = (float)f->kind[EFF_HAND_SPEED];
  p->blade_size = (float)f->kind[EFF_BLADE_SIZE];
  p->blade_cooldown = (float)f->kind[EFF_BLADE_COOLDOWN];
  p->blade_duration = (float)f->kind[EFF_BLADE_DURATION];
  p->overcharge_duration = (float)f->kind[EFF_OVERCHARGE_DURATION];
  p->overcharge_damage = (float)f->kind[EFF_OVERCHARGE_DAMAGE];
  p->tram_unlocked = f->kind[EFF_TRAM_UNLOCK] > 0.0;
  p->golden_unlocked = f->kind[EFF_GOLDEN_UNLOCK] > 0.0;
  p->overcharge_unlocked = f->kind[EFF_OVERCHARGE_UNLOCK] > 0.0;
  p->blades_unlocked = f->kind[EFF_BLADES_UNLOCK] > 0.0;
}

void upgrade_fold_world(GameWorld* world) {
  // The fold is stored in the world because upgrade_runtime_params reads it from there later, so
  // that call has to follow this one.
  upgrade_fold_current(&world->fold);
  upgrade_fold_to_tuning(&world->fold, &world->tuning);
}

// Hashes the key and level of each used slot, xor then multiply in the manner of FNV-1a.
// Experience is left out, so gaining some without a new level doesn't cause a refold. Slot order
// counts: the same levels in other slots give another value, which costs just one extra fold.
uint64_t upgrade_levels_fingerprint(void) {
  const progression_state* s = progression_live();
  uint64_t h = 1469598103934665603ull;
  for (int i = 0; i < PROGRESSION_ENTRY_CAP; ++i) {
    const progression_track_slot& t = s->tracks[i];
    if (!t.in_use) continue;
    for (const char* c = t.key; *c; ++c) h = (h ^ (uint8_t)*c) * 1099511628211ull;
    // Goes through uint32_t so that a negative level isn't sign-extended over the upper half of
    // the hash.
    h = (h ^ (uint64_t)(uint32_t)t.value.level) * 1099511628211ull;
  }
  return h;
}

void upgrade_fold_world_recorded(GameWorld* world) {
  upgrade_fold_world(world);
  // Remembers which levels the stored fold was made from; upgrade_refold_if_changed compares
  // against it.
  world->fold_inputs = upgrade_levels_fingerprint();
}

void upgrade_refold_if_changed(GameWorld* world, GameplayRuntime* rt) {
  // The usual way out: while no level has changed, only the hash is computed.
  if (upgrade_levels_fingerprint() == world->fold_inputs) return;
  upgrade_fold_world_recorded(world);
  // Has to follow the fold, since the parameters are built from world->fold.
  upgrade_runtime_params(world, rt);
}

void upgrade_runtime_params(GameWorld* world, GameplayRuntime* rt) {
  GameplayParams base;
  upgrade_base_params(&world->fold, &base);
  // Deriving is cheap and deterministic, so it also runs when the block is
  // unchanged: a load with decided choices and no upgrades must still apply
  // the choices.
  rt->base_params = base;
  // The choices are applied from base_params into params. Because the base is rebuilt from the
  // fold just before, repeated calls don't stack a choice on top of itself.
  choices_derive(&rt->base_params, &rt->choices, &rt->params);
}

// >>shop
bool upgrade_can_buy(const char* name) {
  // For sale are the cards and the trolley track; any other name, the rank track included, is
  // refused. The tests run from the catalogue to the price, and nothing is changed.
  if (!name) return false;
  int32_t card = upgrade_card_find(name);
  int32_t track = -1;
  if (card >= 0) {
    const UpgradeCard& c = kUpgradeCards[card];
    // One level of the parent is enough, not its maximum: t.hand_reach_1 opens with the first
    // level of t.hand_capacity_1. Cards with parent -1 are open from the start.
    if (c.parent >= 0 && progression_level(progression_find_track(kUpgradeCards[c.parent].track)) <= 0) return false;
    if (!card_kinds_live(c)) return false;
    track = progression_find_track(c.track);
  } else if (strcmp(name, UPGRADE_TROLLEY_TRACK) == 0) {
    track = progression_find_track(UPGRADE_TROLLEY_TRACK);
  } else {
    return false;
  }
  const progression_track_def* def = progression_track(track);
  if (!def || def->mode != PROGRESSION_MANUAL) return false;
  int32_t level = progression_level(track);
  // Must come before the row is read, because a finished track has no row at this index.
  if (level >= def->max_level) return false;
  const progression_level_row& row = def->levels[level];
  if (row.cost_count > PROGRESSION_COST_CAP) return false;
  items_scope scope;
  // Without a scope to pay from, the purchase counts as not possible.
  if (!progression_scope(&scope)) return false;
  return items_can_pay(&scope, row.costs, row.cost_count) == ITEMS_OK;
}

// Tells the price only and checks neither the parent nor the wallet. With two levels of
// t.hand_capacity_1 the answer is 110; a finished track or unknown name gives -1.
int64_t upgrade_next_cost(const char* name) {
  int32_t card = upgrade_card_find(name);
  int32_t level;
  if (card >= 0) {
    level = progression_level(progression_find_track(name));
    return level < kUpgradeCards[card].max_level ? kUpgradeCards[card].cost[level] : -1;
  }
  if (name && strcmp(name, UPGRADE_TROLLEY_TRACK) == 0) {
    level = progression_level(progression_find_track(name));
    return level < UPGRADE_TROLLEY_MAX_LEVEL ? kTrolleyLevelCosts[level] : -1;
  }
  return -1;
}

bool upgrade_buy(GameplayRuntime* rt, const char* name) {
  // Refused until the runtime is loaded.
  if (!rt || !rt->loaded || !name) return false;
  char reason[128];
  int n = snprintf(reason, sizeof reason, "shop_buy:%s", name);
  // snprintf returns the full length even when it had to cut the text, so a name that is too long
  // is refused here and not booked under a shortened reason.
  if (n < 0 || n > UPGRADE_REASON_MAX) return false;
  if (!upgrade_can_buy(name)) return false;
  // What follows reads the new level, so it has to wait for this call; when it fails, the function
  // leaves before the fold, tutorial or documents are touched.
  if (!progression_buy_level(progression_find_track(name), reason)) return false;
  GameWorld* world = rt->world;
  // Folds at once so that the purchase takes effect immediately. fold_inputs isn't updated here,
  // so the next upgrade_refold_if_changed folds again, with the same result.
  if (world && strcmp(name, UPGRADE_RANK_TRACK) != 0) upgrade_fold_world(world);
  if (strcmp(name, "t.hand_capacity_1") == 0) {
    GameplayCommand cmd = gameplay_cmd_onboarding_upgrade();
    // This purchase ends the tutorial, but only in its upgrade step; at other times the command
    // returns false and nothing happens.
    if (onboarding_command(rt, &cmd)) rt->changed = true;
  }
  // Runs after the fold above, whose result it turns into the runtime's parameters.
  if (world) upgrade_runtime_params(world, rt);
  // Comes last so that the documents are stored with both the new level and the finished tutorial
  // step.
  if (rt->store_documents) rt->store_documents(rt);
  return true;
}
