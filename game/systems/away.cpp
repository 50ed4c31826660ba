// Earnings while away: the income measure, the count at a load, the grant.
#include "game/systems/away.h"

#include <math.h>
#include <stdio.h>

#include "game/records/game_sim.h"
#include "game/systems/wallet.h"

namespace {

int64_t add_saturated(int64_t a, int64_t b) {
  return a > AWAY_EARNINGS_COINS_MAX - b ? AWAY_EARNINGS_COINS_MAX : a + b;
}

// The minute `index` of the ring, made when it is not there. A record whose
// slots are all taken by keys of no minute (a hand-edited save) starts the
// measure over.
away_income_minute* minute_at(away_earnings_state* s, int32_t index) {
  char key[8];
  snprintf(key, sizeof key, "%d", (int)index);
  away_income_minute* m = away_income_minute_find(s, key);
  if (m) return m;
  m = away_income_minute_put(s, key);
  if (m) return m;
  game_doc_map_clear(away_earnings_doc(), s, "minutes");
  return away_income_minute_put(s, key);
}

bool is_minute_key(const char* key) { return key[0] >= '0' && key[0] < '0' + AWAY_MINUTE_COUNT && key[1] == '\0'; }

}  // namespace

// >>the income rate
void away_measure(away_earnings_state* s, int32_t ticks, int64_t coins) {
  if (s->minute < 0 || s->minute >= AWAY_MINUTE_COUNT) s->minute = 0;
  away_income_minute* m = minute_at(s, s->minute);
  if (coins > 0) m->coins = add_saturated(m->coins, coins);
  while (ticks > 0) {
    int32_t room = AWAY_MINUTE_TICKS - m->ticks;
    int32_t taken = ticks < room ? ticks : room;
    m->ticks += taken;
    ticks -= taken;
    if (m->ticks < AWAY_MINUTE_TICKS) break;
    s->minute = (s->minute + 1) % AWAY_MINUTE_COUNT;
    m = minute_at(s, s->minute);
    m->ticks = 0;
    m->coins = 0;
  }
}

double away_income_rate(const away_earnings_state* s) {
  double coins = 0.0;
  int64_t ticks = 0;
  for (const away_income_minute_slot& slot : s->minutes) {
    if (!slot.in_use || !is_minute_key(slot.key)) continue;
    coins += (double)slot.value.coins;
    ticks += slot.value.ticks;
  }
  double seconds = (double)ticks / 60.0;
  return coins / (seconds > 60.0 ? seconds : 60.0);
}

int64_t away_pay(const away_earnings_state* s, int64_t away_ms) {
  if (away_ms <= 0) return 0;
  double pay = floor(away_income_rate(s) * ((double)away_ms / 1000.0) / (double)AWAY_PAY_DIVISOR);
  if (!(pay > 0.0)) return 0;
  return pay >= (double)AWAY_EARNINGS_COINS_MAX ? AWAY_EARNINGS_COINS_MAX : (int64_t)pay;
}

// >>the time away
int64_t away_count_time(away_earnings_state* s, int64_t now_ms, int64_t stamp_ms) {
  if (stamp_ms <= 0 || now_ms <= 0) return 0;
  int64_t from = stamp_ms > s->counted_through_ms ? stamp_ms : s->counted_through_ms;
  if (now_ms - from < AWAY_MIN_MS) return 0;  // also a clock set back, or a stamp in the future
  s->counted_through_ms = now_ms;
  int64_t room = AWAY_EARNINGS_CAP_MS - s->offer_away_ms;
  int64_t away = now_ms - from < room ? now_ms - from : room;
  int64_t coins = away_pay(s, away);
  if (coins <= 0) return 0;
  s->offer_away_ms += away;
  s->offer_coins = add_saturated(s->offer_coins, coins);
  return coins;
}

// >>the runtime's side
void away_income_tick(GameplayRuntime* rt, int32_t ticks) {
  if (!rt->sim) return;
  int64_t coins = (int64_t)rt->sim->coins.earned;
  rt->sim->coins.earned = 0;
  if (!rt->onboarding.done || (ticks <= 0 && coins <= 0)) return;
  away_measure(away_earnings_live(), ticks, coins);
}

bool away_take(GameplayRuntime* rt) {
  away_earnings_state* s = away_earnings_live();
  if (s->offer_coins <= 0) return false;
  if (rt->sim) wallet_credit(rt->sim, s->offer_coins, AWAY_GIFT_REASON);
  s->offer_coins = 0;
  s->offer_away_ms = 0;
  game_save_mark_dirty();
  return true;
}
