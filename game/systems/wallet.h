// The game's coin grants: "trolley.coins" credited to the wallet container
// that the world rebuild binds (by its container id), each as one items
// transaction with the grant's reason. Coins stack onto the first coin entry
// with room and saturate at the entry's ceiling; a grant the wallet refuses
// anyway is logged once and dropped (the load refuses wallets that cannot
// take coins, so that is rare).
#pragma once

#include <stdint.h>

struct GameSim;

#define GAMEPLAY_COIN_ITEM "trolley.coins"

// Binds the coin reactor to the wallet named by the `game` document; no
// wallet there (container id 0 or missing) leaves it unbound.
void wallet_bind(struct GameSim* sim);
// Credits `coins` with `reason`; nothing when no wallet is bound or coins <= 0.
// What a running tram earns, the crowd's coins ("loot:crowd_kill") and the
// boxes' ("loot:box"), is also tallied for the income measure
// (CoinReactor::earned); a boss pays once an act, and gifts and the time
// away are not earned.
void wallet_credit(struct GameSim* sim, int64_t coins, const char* reason);
// The wallet's coin balance (0 without a wallet).
int64_t wallet_balance(const struct GameSim* sim);
