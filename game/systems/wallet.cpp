// Coin grants into the wallet container.
#include "game/systems/wallet.h"

#include "engine/core/core.h"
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
  game_events_cursor_skip_to_now(&c.cursor);
}

void wallet_credit(GameSim* sim, int64_t coins, const char* reason) {
  CoinReactor& c = sim->coins;
  if (!c.bound || coins <= 0) return;
  items_container wallet = items_find_container(c.wallet_container_id);
  if (wallet.id == 0) qv_fatal("wallet_credit", "the bound wallet container is gone");
  int64_t applied = 0;
  int code = items_add(wallet, GAMEPLAY_COIN_ITEM, coins, -1, reason, nullptr, &applied);
  if (code != 0) qv_fatal("wallet_credit", "the wallet refused a coin grant");
  c.credited += (uint64_t)applied;
}

int64_t wallet_balance(const GameSim* sim) {
  if (!sim->coins.bound) return 0;
  items_container wallet = items_find_container(sim->coins.wallet_container_id);
  return wallet.id ? items_count(wallet, GAMEPLAY_COIN_ITEM) : 0;
}
