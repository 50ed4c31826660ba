// The `game` document: table, schema text, New Game and post-load.
#include "game/state/doc_game.h"

#include <stdio.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "game/state/doc_items.h"
#include "game/state/doc_table.h"
#include "game/state/progression.h"

// Ties the save record to two item containers, the player's inventory and wallet, which the record
// names by id only. New Game creates both, stores their ids in s_live and binds the wallet as the
// payment scope; post-load finds them again from the stored ids and binds anew. The getters look
// the ids up on each call, so they need valid ids in the live record. The wallet check reads the
// raw item records instead, and so can run between decoding and post-load.
static const char kSchema[] = R"json({
  "schema": "game_seed.state",
  "document": "game",
  "fragment": "game",
  "version": 1,
  "schema_version": 2,
  "string_max": 64,
  "enums": {},
  "types": {},
  "fields": [
    {"path": "inventory_container_id", "type": "u32", "default": 0, "min": 0, "max": 4294967294},
    {"path": "wallet_container_id", "type": "u32", "default": 0, "min": 0, "max": 4294967294}
  ],
  "reserved": ["grabbed", "settings.master_volume", "settings.sfx_volume", "tutorial.done"]
})json";

static const char* const kReserved[] = {"grabbed", "settings.master_volume", "settings.sfx_volume", "tutorial.done"};
// Both ids default to 0, which means "no container" to the change hook and to the wallet check.
static const game_doc_field kFields[] = {
    DOC_U32(game_root_state, inventory_container_id, 0, 0, GAME_DOC_U32_MAX_VALUE),
    DOC_U32(game_root_state, wallet_container_id, 0, 0, GAME_DOC_U32_MAX_VALUE),
};
static const game_doc_type kRoot = {.name = nullptr,
                                    .fields = kFields,
                                    .field_count = DOC_COUNT(kFields),
                                    .reserved = kReserved,
                                    .reserved_count = DOC_COUNT(kReserved),
                                    .size = sizeof(game_root_state)};

static game_root_state s_live;
static game_root_state s_scratch;
static bool s_no_starting_items;  // zero: starting items are granted

// The scope is bound again after every change of the record; a reset leaves
// no containers, so it unbinds (handles held across a load become stale).
static void game_root_changed(void) {
  // Both ids must be 0 to unbind. A record that still names a container keeps the current binding
  // until New Game or post-load replaces it.
  if (s_live.inventory_container_id == 0 && s_live.wallet_container_id == 0) progression_bind_scope(nullptr);
}

// The entries are positional, so their order must follow game_doc. 1 and 64 repeat the version and
// string_max of the schema text.
static const game_doc kDoc = {
    "game",  "game_seed.state", 1, 64, &kRoot, &s_live, &s_scratch, kSchema,
    nullptr, nullptr,           nullptr, game_root_changed, false,
};

// The flag is read only while New Game runs, so a later call leaves a game already begun as it is.
void game_set_starting_items(bool grant) { s_no_starting_items = !grant; }

static void bind_wallet(items_container wallet) {
  items_scope scope = {};
  // Only the wallet enters the scope; the inventory is never bound for payments here.
  scope.containers[0] = wallet;
  scope.count = 1;
  progression_bind_scope(&scope);
}

static void game_root_new_game(void) {
  items_reindex();
  items_container inventory = {0}, wallet = {0};
  // Either failure is fatal, so the ids below are stored only once both containers exist.
  if (items_create_container(ITEMS_KIND_PERSISTENT, 64, ITEMS_POLICY_GENERIC, &inventory) != ITEMS_OK ||
      items_create_container(ITEMS_KIND_PERSISTENT, 32, ITEMS_POLICY_CURRENCY_ONLY, &wallet) != ITEMS_OK)
    qv_fatal("game_new_game", "could not create the inventory and wallet containers");
  s_live.inventory_container_id = items_container_id(inventory);
  s_live.wallet_container_id = items_container_id(wallet);
  bind_wallet(wallet);
  // Leaves after the binding, so a start without items still has both containers and a bound
  // wallet.
  if (s_no_starting_items) return;
  if (items_add(wallet, "tmpl.gold", 50, -1, "starting:new_game", nullptr, nullptr) != ITEMS_OK ||
      items_add(inventory, "tmpl.potion", 1, -1, "starting:new_game", nullptr, nullptr) != ITEMS_OK)
    qv_fatal("game_new_game", "could not grant the starting items");
}

static void game_root_post_load(void) {
  items_container inventory = items_find_container(s_live.inventory_container_id);
  items_container wallet = items_find_container(s_live.wallet_container_id);
  if (!inventory.id || !wallet.id) {
    // Only reachable without the save validator; keep playing without a scope.
    qv_log(QV_LOG_WARN, nullptr, "game_state: the saved inventory or wallet container is missing");
    // Drops a scope bound before the load, which could name containers that are gone.
    progression_bind_scope(nullptr);
    return;
  }
  bind_wallet(wallet);
}

GAME_DOC_HANDLER(game_root, "game", &kDoc, game_root_new_game, game_root_post_load)
GAME_DOC_COMMON(game_root, game_root_state, kDoc, game_root_handler_record)

static items_container owned(uint32_t id, const char* call) {
  // The caller passes its own name, so the fatal error points to the getter and not to this
  // helper.
  items_container c = items_find_container(id);
  if (!c.id) qv_fatal(call, "the game document names a container that does not exist");
  return c;
}

items_container game_inventory_container(void) {
  return owned(s_live.inventory_container_id, "game_inventory_container");
}
items_container game_wallet_container(void) { return owned(s_live.wallet_container_id, "game_wallet_container"); }

// >>wallet check after a load
static bool unusable(char* msg, int msg_len, const char* why) {
  if (msg && msg_len > 0) snprintf(msg, (size_t)msg_len, "unusable wallet: %s", why);
  return false;
}

// Reads the raw records: the item index is rebuilt only by post-load.
bool game_wallet_usable(char* msg, int msg_len) {
  const items_state* items = items_live();
  int inventory = -1, wallet = -1;
  // Collects array indexes, not ids, because entries are matched to their container by index
  // below. Records with id 0 are skipped; otherwise a document still at its defaults could match
  // one.
  for (int i = 0; i < ITEMS_CONTAINER_CAP; ++i) {
    const items_container_record& c = items->containers[i];
    if (!c.in_use || c.container_id == 0) continue;
    if (c.container_id == s_live.inventory_container_id) inventory = i;
    if (c.container_id == s_live.wallet_container_id) wallet = i;
  }
  // Equal indexes mean both ids name the same container, which cannot serve as inventory and
  // wallet at once.
  if (inventory < 0 || wallet < 0 || inventory == wallet) return unusable(msg, msg_len, "the inventory or wallet container is missing");
  const items_container_record& w = items->containers[wallet];
  if (w.policy != ITEMS_POLICY_CURRENCY_ONLY) return unusable(msg, msg_len, "the container policy is not currency_only");
  if (w.capacity == 0) return unusable(msg, msg_len, "the container has no slots");
  if (items->last_entry_id >= 4294967294u) return unusable(msg, msg_len, "item entry ids are exhausted");
  bool taken[ITEMS_SLOT_CAP] = {};
  bool has_coins = false;
  for (const items_entry_record& e : items->entries) {
    if (!e.in_use || e.container != (uint32_t)wallet) continue;
    // The slot number comes from a save, so it is checked before it indexes taken. An entry beyond
    // the cap marks no slot but can still count as coins.
    if (e.slot < ITEMS_SLOT_CAP) taken[e.slot] = true;
    has_coins |= strcmp(e.def_id, "trolley.coins") == 0;
  }
  bool free_slot = false;
  for (uint32_t slot = 0; slot < w.capacity && slot < ITEMS_SLOT_CAP; ++slot) free_slot |= !taken[slot];
  // A full wallet passes if it already has a coin entry. With capacity 32, slots 0 to 31 taken and
  // no coin entry, the wallet is refused; one free slot is enough to accept it.
  if (!has_coins && !free_slot) return unusable(msg, msg_len, "every slot is taken and none holds coins");
  return true;
}
