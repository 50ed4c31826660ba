// Progression tracks: named ladders of levels whose state (level, xp) lives
// in the `progression` document (doc_progression.h).
//
// The track catalogue (names, modes, level counts, costs, thresholds,
// grants) is registered at start-up by the upgrade catalogue; this module
// buys levels with items from the bound payment scope, takes automatic and
// experience-threshold level-ups, sets and resets levels, grants a level's
// rewards and emits "progression.levelup", "progression.xp_added",
// "progression.level_set" and "progression.reset" (events.h).
//
// Capacities: 96 catalogue tracks; 96 stored track entries; 16 costs per
// level; 64 level-ups per track per progression_update call.
//
// Error policy: every refusal (unaffordable, map full, wrong mode, level at
// the maximum, an index outside the catalogue) leaves tracks and items
// unchanged and returns false or does nothing; only granting can partly fail
// after a level was taken, which is logged ("progression: ..."), not undone.
// A malformed catalogue is a programming error and aborts. Main thread only.
#pragma once

#include <stdint.h>

#include "game/state/items.h"

enum {
  PROGRESSION_TRACK_CAP = 96,
  PROGRESSION_COST_CAP = 16,
  PROGRESSION_LEVELUP_CAP = 64,
  PROGRESSION_MAX_LEVEL = 9999,
};

typedef enum progression_mode {
  PROGRESSION_MANUAL = 0,     // bought by the player
  PROGRESSION_AUTO = 1,       // bought by progression_update whenever affordable
  PROGRESSION_THRESHOLD = 2,  // taken by progression_update when enough xp is collected
} progression_mode;

// The step from level L to L + 1.
typedef struct progression_level_row {
  const items_cost* costs;  // stackable definitions paid from the scope
  int cost_count;
  int64_t xp_threshold;  // consumed by a threshold step; reported as xp_cost
  const items_cost* grants;  // added to the scope's first container
  int grant_count;
} progression_level_row;

typedef struct progression_track_def {
  const char* name;  // the key of the track's entry, at most 63 bytes ("t.rank")
  int mode;          // progression_mode; other values are reported as "unknown" and never level up
  int max_level;     // 0..9999
  const progression_level_row* levels;  // max_level rows
} progression_track_def;

// Registers the catalogue (kept by pointer; static data). Index i of the
// table is track index i of every call below. A second call replaces it.
void progression_set_catalogue(const progression_track_def* tracks, int count);
int progression_track_count(void);
const progression_track_def* progression_track(int track);  // null outside the catalogue
int progression_find_track(const char* name);                // index or -1
const char* progression_mode_name(int mode);                 // "manual", "auto", "threshold", "unknown"

// The payment scope for level costs and grants (the `game` document binds
// the wallet on New Game and after loading). Null unbinds.
void progression_bind_scope(const items_scope* scope);
bool progression_scope(items_scope* out);  // false when none is bound

// 0 for tracks without an entry (and for indexes outside the catalogue).
int progression_level(int track);
int64_t progression_xp(int track);

// Buys the next level of a "manual" track, paying its costs with `reason`
// (the upgrades panel passes "shop_buy:" and the track name).
bool progression_buy_level(int track, const char* reason);
// Adds experience to a "threshold" track (amount >= 1), saturating at
// 9000000000000000000; the level changes in progression_update.
void progression_add_xp(int track, int64_t amount, const char* reason);
// Sets a level (negative: 0; above max_level: max_level); no costs, no grants.
void progression_set_level(int track, int level, const char* reason);
// Removes the track's entry (level and xp back to 0); nothing without one.
void progression_reset_track(int track, const char* reason);
// Takes every pending automatic level-up, at most 64 per track per call.
void progression_update(void);
