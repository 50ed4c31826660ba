// Earnings while away: the game's own addition to the idle loop. Play
// measures its recent income rate (the coins the crowd and the boxes paid
// per second over the last minutes of play, in the away_earnings document); a load counts the time since the
// save's stamp, at least a minute and at most eight hours, and offers a third
// of that rate for it; the welcome-back card's button takes the offer
// (command GAMEPLAY_CMD_TAKE_AWAY_EARNINGS). The tutorial neither measures
// nor is offered anything.
//
// The document is the only copy of this state: taking the offer credits the
// wallet and clears the offer in one call, so any save written afterwards
// holds both or (before it) neither, and a crash or a second load of the same
// save never pays twice. A clock set back, or a stamp in the future, counts
// nothing; the moment counted through never moves back, so a span is counted
// once whatever the clock does.
//
// Not here: the card (game/screens), when a load counts (game/runtime).
// Main thread only, no allocation.
#pragma once

#include <stdint.h>

#include "game/records/gameplay_records.h"
#include "game/state/doc_away_earnings.h"

// The reason of the grant.
#define AWAY_GIFT_REASON "gift:time_away"

enum {
  AWAY_MIN_MS = 60 * 1000,  // less time away than this counts nothing
  AWAY_PAY_DIVISOR = 3,     // the offer is a third of the measured rate
};

// >>the income rate
// Adds `ticks` fixed ticks of play and the `coins` play earned in them to the
// minute being filled, moving on to the next (and clearing it) whenever a
// minute is full.
void away_measure(away_earnings_state* s, int32_t ticks, int64_t coins);
// The measured coins over the measured seconds, counting at least a minute:
// a few seconds of lucky play do not make a rate.
double away_income_rate(const away_earnings_state* s);
// The pay for `away_ms` of absence at the measured rate: a third, whole coins.
int64_t away_pay(const away_earnings_state* s, int64_t away_ms);

// >>the time away
// At a load: the time from the later of the save's stamp and the moment
// already counted through to `now_ms`, if it is at least a minute, joins the
// offer (the offer's time capped at eight hours). Returns the coins added (0:
// nothing, also for a clock set back or a stamp in the future, which leave
// the record as it was).
int64_t away_count_time(away_earnings_state* s, int64_t now_ms, int64_t stamp_ms);

// >>the runtime's side
// Once per runtime tick with the inner ticks it ran: takes the wallet's tally
// of earned coins and, once the tutorial is done, measures them.
void away_income_tick(GameplayRuntime* rt, int32_t ticks);
// Command GAMEPLAY_CMD_TAKE_AWAY_EARNINGS: credits the offer to the wallet
// and clears it; false when nothing is offered.
bool away_take(GameplayRuntime* rt);
