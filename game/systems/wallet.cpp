// Coin grants into the wallet container.
#include "game/systems/wallet.h"

#include <string.h>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "game/events/game_events.h"
#include "game/records/game_sim.h"
#include "game/state/doc_game.h"
#include "game/state/items.h"

void wallet_bind(GameSim* sim) {
  CoinReactor& c = sim->coins;
  uint32_t id = game_root_live()->wallet_container_id;
  items_container wallet = id ? items_find_container(id) : items_container{0};
  c.bound = wallet.id != 0;
  c.wallet_container_id = c.bound ? id : 0;
  c.credited = 0;
  c.earned = 0;
  game_events_cursor_skip_to_now(&c.cursor);
}

static bool is_income(const char* reason) {
  return strcmp(reason, "loot:crowd_kill") == 0 || strcmp(reason, "loot:box") == 0;
}

static void refused(const char* reason, int code) {
  qv_log_unique(QV_LOG_WARN, nullptr, "gameplay: the wallet refused a coin grant (%s, code %d); the coins are dropped",
                reason ? reason : "", code);
}

// The wallet is checked at load (a wallet that cannot take coins is reset
// with the New Game contents), so a refusal here is rare; it is data, not a
// broken program: logged once, the coins dropped, the game goes on.
void wallet_credit(GameSim* sim, int64_t coins, const char* reason) {
  CoinReactor& c = sim->coins;
  if (!c.bound || coins <= 0) return;
  items_container wallet = items_find_container(c.wallet_container_id);
  if (wallet.id == 0) {
    qv_log_unique(QV_LOG_WARN, nullptr, "gameplay: the wallet container is gone; coin grants are dropped");
    return;
  }
  if (!items_reason_valid(reason)) {
    refused(reason, ITEMS_ERR_REASON);
    return;
  }
  // Coins go onto the first coin entry with room. Once every coin entry is
  // at the ceiling the grant saturates: opening one new entry per grant
  // would only fill the wallet's slots until it refuses everything.
  const int64_t limit = items_def_entry_limit(items_def_find(GAMEPLAY_COIN_ITEM));
  int slot = -1;
  bool saturated = false;
  int n = items_entry_count(wallet);
  for (int i = 0; i < n; ++i) {
    items_entry_info e = items_entry_get(items_entry_at(wallet, i));
    if (e.quarantined || strcmp(e.def_id, GAMEPLAY_COIN_ITEM) != 0) continue;
    if (e.count < limit) {
      slot = (int)e.slot;
      saturated = false;
      break;
    }
    saturated = true;
  }
  if (saturated) {
    qv_log_unique(QV_LOG_WARN, nullptr, "gameplay: the wallet holds the most coins it can; further coins are dropped");
    return;
  }
  int64_t applied = 0;
  int code = items_add(wallet, GAMEPLAY_COIN_ITEM, coins, slot, reason, nullptr, &applied);
  if (code != ITEMS_OK) {
    refused(reason, code);
    return;
  }
  c.credited += (uint64_t)applied;
  if (is_income(reason)) c.earned += (uint64_t)applied;
}

int64_t wallet_balance(const GameSim* sim) {
  if (!sim->coins.bound) return 0;
  items_container wallet = items_find_container(sim->coins.wallet_container_id);
  return wallet.id ? items_count(wallet, GAMEPLAY_COIN_ITEM) : 0;
}
