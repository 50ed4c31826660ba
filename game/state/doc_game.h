// The `game` document: which `items` containers are the player's inventory
// and wallet.
//
// New game creates both containers (inventory: persistent, 64 slots,
// "generic"; wallet: persistent, 32 slots, "currency_only"), binds the wallet
// as the payment scope of progression and grants the starting items (50
// "tmpl.gold" to the wallet, 1 "tmpl.potion" to the inventory) unless
// starting items are off (a fresh-state start). Post-load looks both
// containers up and binds the scope again. The save validator
// (game_state_validate_features) guarantees both exist in a loaded save.
#pragma once

#include <stdint.h>

#include "game/save/save_handler.h"
#include "game/state/doc.h"
#include "game/state/items.h"

typedef struct game_root_state {
  uint32_t inventory_container_id;  // 0..4294967294
  uint32_t wallet_container_id;     // 0..4294967294
} game_root_state;

game_root_state* game_root_live(void);
const game_doc* game_root_doc(void);
const game_save_handler* game_root_handler(void);
bool game_root_validate(const game_root_state* state, char* msg, int msg_len);
void game_root_defaults(game_root_state* state);

// The containers the document names, looked up by id. A missing container is
// a programming error (the save validator rules it out) and aborts.
items_container game_inventory_container(void);
items_container game_wallet_container(void);

// Whether the live `game` and `items` records, as decoded from a save and
// before post-load, give the player a usable inventory and a wallet that can
// take coins: both containers live, the wallet "currency_only" with at least
// one slot, a coin entry or a free slot for one, and entry ids left. False
// with the reason otherwise.
bool game_wallet_usable(char* msg, int msg_len);

// Whether New Game grants the starting items (on at start-up).
void game_set_starting_items(bool grant);
