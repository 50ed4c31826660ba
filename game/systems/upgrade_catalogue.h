// The upgrade catalogue and its effects: the 61 progression tracks (59
// upgrade cards laid out as a tree, the tram's own level ladder
// "t.trolley_level" and the rank ladder "t.rank"), their prices and stat
// tables, and the effect folding that turns the current track levels into
// the numbers the simulation runs on (EffectFold, the world's tuning and the
// runtime's parameter block). Also the shop entry used by the upgrades panel
// and the tram ladder.
//
// Not here: keeping levels and taking payments (game/state progression),
// applying the choices to the parameter block (choices.h), drawing the tree.
//
// Capacities: static tables; 3 (channel, kind) pairs per card, 4 stat
// channels per track, 16 costs per level.
// Error policy: the catalogue is static data; an inconsistent one aborts at
// validation. Purchases the rules refuse change nothing and return false. A
// card with an effect kind outside 0-26 is skipped by the fold (an error
// line) and refused by the shop (a warning line).
#pragma once

#include <stdint.h>

#include "game/records/game_world.h"
#include "game/records/gameplay_records.h"
#include "game/state/progression.h"

enum {
  UPGRADE_TRACK_COUNT = 61,
  UPGRADE_CARD_COUNT = 59,
  UPGRADE_TRACK_TROLLEY_LEVEL = 59,  // after the 59 card tracks
  UPGRADE_TRACK_RANK = 60,
  UPGRADE_CHANNEL_COUNT = 4,
  UPGRADE_PAIR_CAP = 3,
  UPGRADE_TROLLEY_MAX_LEVEL = 70,
  UPGRADE_RANK_MAX_LEVEL = 9,
  UPGRADE_REASON_MAX = 95,
};

#define UPGRADE_COIN_ITEM "trolley.coins"
#define UPGRADE_TROLLEY_TRACK "t.trolley_level"
#define UPGRADE_RANK_TRACK "t.rank"

// >>effect kinds (the EffectFold accumulators)
enum {
  EFF_DRAG_CAPACITY = 0,
  EFF_DRAG_REACH = 1,
  EFF_LEVER_ENERGY = 2,
  EFF_TRAM_SPEED = 3,
  EFF_NPC_COUNT = 4,
  EFF_COIN_MULT = 5,
  EFF_RESPAWN = 6,
  EFF_COIN_NORMAL = 7,
  EFF_COIN_RICH = 8,
  EFF_COIN_VIP = 9,
  EFF_RICH_WEIGHT = 10,
  EFF_RARE_WEIGHT = 11,
  EFF_VIP_WEIGHT = 12,
  EFF_RAIL_DANGER = 13,
  EFF_STICKY_RAILS = 14,
  EFF_HAND_COUNT = 15,
  EFF_HAND_SPEED = 16,
  EFF_BLADE_SIZE = 17,
  EFF_BLADE_COOLDOWN = 18,
  EFF_BLADE_DURATION = 19,
  EFF_OVERCHARGE_DURATION = 20,
  EFF_OVERCHARGE_DAMAGE = 21,
  EFF_TRAM_UNLOCK = 22,
  EFF_GOLDEN_UNLOCK = 23,
  EFF_OVERCHARGE_UNLOCK = 24,
  EFF_BLADES_UNLOCK = 25,
  EFF_TRAM_BASE_DAMAGE = 26,
};

// >>catalogue
typedef struct UpgradeEffectPair {
  int32_t channel;
  int32_t kind;
} UpgradeEffectPair;

typedef struct UpgradeCard {
  const char* track;
  int32_t max_level;
  int64_t cost[5];  // "trolley.coins" for levels 1 .. max_level
  int32_t pair_count;
  UpgradeEffectPair pair[UPGRADE_PAIR_CAP];
  double per_level;  // channel-3 step
  int32_t parent;    // card index, -1 for the root
  int32_t grid_x, grid_y;
  int32_t family;  // 0-25: icon and colour group
} UpgradeCard;

typedef struct UpgradeTrack {
  const char* name;
  int32_t mode;  // progression_mode
  int32_t max_level;
  uint32_t channel_mask;  // bit c: channel c exists
  double per_level[UPGRADE_CHANNEL_COUNT];
} UpgradeTrack;

extern const UpgradeCard kUpgradeCards[UPGRADE_CARD_COUNT];
extern const int64_t kTrolleyLevelCosts[UPGRADE_TROLLEY_MAX_LEVEL];
extern const int64_t kRankThresholds[UPGRADE_RANK_MAX_LEVEL];

const UpgradeTrack* upgrade_track(int32_t track);  // null outside 0-60
int32_t upgrade_track_find(const char* name);       // index or -1
int32_t upgrade_card_find(const char* name);        // card index or -1
// Stat value of a channel at min(level, max_level); 0 for a missing channel.
double upgrade_stat(int32_t track, int32_t channel, int32_t level);
// The progression rows (costs, thresholds) of the 61 tracks.
const progression_track_def* upgrade_progression_tracks(void);
// Registers the catalogue with progression and validates it. Once at
// start-up (again is harmless).
void upgrade_catalogue_install(void);
// The string keys "upgrades.node.<track without t.>.name" / ".desc".
void upgrade_card_keys(int32_t card, char* name_key, int32_t name_len, char* desc_key, int32_t desc_len);
// The tram's model generation for a "t.trolley_level" level: "mk1" ... "mk6"
// (ten levels each, the last one to the top); its index 0-5; the index of
// the level the player has now.
const char* upgrade_trolley_generation(int32_t level);
int32_t upgrade_trolley_generation_index(int32_t level);
int32_t upgrade_trolley_generation_now(void);

// Consistency rules of a catalogue: every card's track exists, has its
// channel and is manual; kinds below 27; parents earlier cards or -1;
// "t.rank" has 9 levels; "t.trolley_level" has channels 0-2; every track
// but those two has a card. False with the first violation in `msg`.
bool upgrade_catalogue_check(const UpgradeCard* cards, int32_t card_count, const UpgradeTrack* tracks, int32_t track_count,
                     char* msg, int32_t msg_len);
// The check of the built-in catalogue; a violation aborts (world rebuild).
void upgrade_catalogue_validate(void);

// >>effect folding
// Start values, then every card with a level of at least 1 in card order,
// then the three contributions of "t.trolley_level".
void upgrade_fold_table(const UpgradeCard* cards, int32_t card_count, const int32_t* card_levels,
                        int32_t trolley_level, EffectFold* out);
// The fold before any level: drag capacity and reach 1, coin multiplier 1,
// tram base damage 10, the rest 0.
void upgrade_fold_start(EffectFold* out);
// The fold of the current progression levels.
void upgrade_fold_current(EffectFold* out);
// Writes a fold into the world's tuning (drag capacity clamped 1-32).
void upgrade_fold_to_tuning(const EffectFold* fold, WorldTuning* tuning);
// The runtime's base block: fold kinds 0-25 and the choice parameters at
// their defaults.
void upgrade_base_params(const EffectFold* fold, GameplayParams* out);
// Refold from the track levels into world->fold and the world's tuning.
void upgrade_fold_world(GameWorld* world);
// Map the world's fold into the runtime's base block and re-derive the
// active block with the decided choices.
void upgrade_runtime_params(GameWorld* world, GameplayRuntime* rt);
// A fingerprint of every stored track level: the fold's inputs.
uint64_t upgrade_levels_fingerprint(void);
// upgrade_fold_world, recording the inputs it was made from.
void upgrade_fold_world_recorded(GameWorld* world);
// Once per frame: refolds (and re-derives the runtime's parameters) when the
// track levels changed since the last recorded fold.
void upgrade_refold_if_changed(GameWorld* world, GameplayRuntime* rt);

// >>shop
// Whether a card (its parent has a level) or "t.trolley_level" can be bought
// now: manual, below the maximum, affordable from the bound payment scope.
bool upgrade_can_buy(const char* name);
// Buys one level with the reason "shop_buy:<name>"; refolds, tells the
// onboarding about "t.hand_capacity_1", refreshes the documents.
bool upgrade_buy(GameplayRuntime* rt, const char* name);
// The price of the next level in coins; -1 at the maximum or for a name that
// is not for sale.
int64_t upgrade_next_cost(const char* name);
