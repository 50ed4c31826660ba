// The `away_earnings` document, the game's own beside the fourteen every
// save holds: what the time away from the game pays.
//
// The recent income rate is measured during play (after the tutorial) in a
// ring of five minutes of play: `minutes` keyed "0".."4", each the fixed
// ticks of 1/60 s played in it and the coins play earned in it; `minute` is
// the one being filled. The rate is their coins over their seconds, so it
// covers the last four to five minutes of play and goes on across restarts.
//
// The time away counted at a load goes into an offer, `offer_coins` for
// `offer_away_ms` of absence, that the welcome-back card shows until the
// player takes it. `counted_through_ms` is the wall-clock moment up to which
// time away has been counted, so the same span never pays twice, whatever
// the save's stamp says. A save without this document loads it as defaults:
// nothing offered, nothing measured yet.
#pragma once

#include <stdint.h>

#include "game/save/save_handler.h"
#include "game/state/doc.h"

enum {
  AWAY_EARNINGS_KEY_CAP = 32,
  AWAY_MINUTE_COUNT = 5,
  AWAY_MINUTE_TICKS = 3600,  // a minute of fixed ticks
};

// The longest absence one offer pays for: eight hours.
constexpr int64_t AWAY_EARNINGS_CAP_MS = 8LL * 3600 * 1000;
// The most coins a minute of the measure or an offer holds.
constexpr int64_t AWAY_EARNINGS_COINS_MAX = 9000000000000000000LL;

typedef struct away_income_minute {
  int32_t ticks;  // 0..3600
  int64_t coins;  // 0..9000000000000000000
} away_income_minute;

typedef struct away_income_minute_slot {
  bool in_use;
  char key[AWAY_EARNINGS_KEY_CAP];
  away_income_minute value;
} away_income_minute_slot;

typedef struct away_earnings_state {
  int32_t minute;  // 0..4
  away_income_minute_slot minutes[AWAY_MINUTE_COUNT];
  int64_t counted_through_ms;  // 0..9000000000000000000
  int64_t offer_coins;         // 0..9000000000000000000
  int64_t offer_away_ms;       // 0..28800000
} away_earnings_state;

away_earnings_state* away_earnings_live(void);
const game_doc* away_earnings_doc(void);
const game_save_handler* away_earnings_handler(void);
bool away_earnings_validate(const away_earnings_state* state, char* msg, int msg_len);
void away_earnings_defaults(away_earnings_state* state);

away_income_minute* away_income_minute_find(away_earnings_state* state, const char* key);
away_income_minute* away_income_minute_put(away_earnings_state* state, const char* key);
bool away_income_minute_remove(away_earnings_state* state, const char* key);
int away_income_minute_count(const away_earnings_state* state);
