// Items: the player's containers (wallet, inventory) and their entries, and
// the transactions that change them.
//
// Every change checks the reason text, the container's policy and capacity,
// keeps ids and handles consistent, marks the save dirty and emits an event
// (events.h). Persistent containers and entries are the `items` document's
// live record (doc_items.h); transient ones (scratch containers of screens and
// previews) are never saved, never re-indexed, never emit and mark nothing.
//
// Capacities: 8 persistent containers and 128 persistent entries; 64
// transient containers and 512 transient entries; 128 slots per container; a
// payment scope of 8 containers; 16 costs per payment.
//
// Handles are 64-bit: record index in the low 32 bits (bit 31 set for
// transient records), generation in the high 32 bits; 0 is never valid. A
// load, a reset or a New Game re-indexes the store and makes every handle
// taken before it stale: look containers up again by id.
//
// Error policy: transactions return an items_result and change nothing on
// failure. A stale or malformed handle passed to an operation is a
// programming error and aborts (except in payment scopes, which report
// ITEMS_ERR_CONTAINER), as does a store that fails its checks after a change.
// Main thread only; no allocation.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
  ITEMS_CONTAINER_CAP = 8,
  ITEMS_ENTRY_CAP = 128,
  ITEMS_TRANSIENT_CONTAINER_CAP = 64,
  ITEMS_TRANSIENT_ENTRY_CAP = 512,
  ITEMS_SLOT_CAP = 128,  // the largest container capacity
  ITEMS_DEF_ID_CAP = 64,  // definition names: at most 63 bytes
  ITEMS_SCOPE_CAP = 8,
  ITEMS_COST_CAP = 16,
  ITEMS_REASON_MAX = 127,
  ITEMS_DEF_COUNT = 7,
};

typedef enum items_result {
  ITEMS_OK = 0,
  ITEMS_ERR_CONTAINER = 1,        // a container or scope handle is not live, or the entry is not usable
  ITEMS_ERR_NO_ROOM = 2,          // no free slot, a full stack, or a bad capacity or policy
  ITEMS_ERR_SLOT = 3,             // the requested slot is taken or beyond the capacity
  ITEMS_ERR_POLICY = 4,           // the container's policy refuses the definition
  ITEMS_ERR_DEFINITION = 5,       // unknown definition, or the wrong kind for the operation
  ITEMS_ERR_AMOUNT = 6,           // not positive, or not enough available
  ITEMS_ERR_FULL = 7,             // no free container or entry record
  ITEMS_ERR_IDS_EXHAUSTED = 8,    // last_container_id or last_entry_id reached 4294967294
  ITEMS_ERR_NOT_EMPTY = 9,        // the container still holds entries
  ITEMS_ERR_KIND = 10,            // unknown container kind
  ITEMS_ERR_LEVEL = 11,           // the requested level is not the next level
  ITEMS_ERR_REASON = 13,          // the reason text is not valid
  ITEMS_ERR_ARGUMENT = 14,        // malformed cost or scope lists
} items_result;

typedef enum items_kind {
  ITEMS_KIND_PERSISTENT = 0,
  ITEMS_KIND_TRANSIENT = 1,
} items_kind;

typedef enum items_policy {
  ITEMS_POLICY_GENERIC = 0,        // accepts anything
  ITEMS_POLICY_CURRENCY_ONLY = 1,  // only currency definitions
  ITEMS_POLICY_EQUIPMENT = 2,      // only instance items; refuses stacking adds
  ITEMS_POLICY_COUNT = 3,
} items_policy;

typedef struct items_container {
  uint64_t id;  // 0: none
} items_container;

typedef struct items_entry {
  uint64_t id;  // 0: none
} items_entry;

// Up to 8 persistent containers costs are paid from, in order.
typedef struct items_scope {
  items_container containers[ITEMS_SCOPE_CAP];
  int count;
} items_scope;

// A stackable definition name and an amount.
typedef struct items_cost {
  const char* def;
  int64_t amount;
} items_cost;

// >>catalogue
// "tmpl.energy", "tmpl.gold", "tmpl.potion", "tmpl.sword", "tmpl.wood",
// "tmpl.xp", "trolley.coins". A name is a definition only when its XXH64 id
// is in the table and the name matches exactly.
int items_def_find(const char* name);  // index, or -1
const char* items_def_name(int index);
uint64_t items_def_id(int index);
bool items_def_is_currency(int index);
bool items_def_is_instance(int index);  // max stack 1: one entry per object
// The most one entry of a stackable definition holds.
int64_t items_def_entry_limit(int index);

// category ":" detail, at most 127 bytes, a known category, a detail of
// letters, digits, "-", ".", "/" and "_".
bool items_reason_valid(const char* reason);

// >>containers
int items_create_container(int kind, uint32_t capacity, uint32_t policy, items_container* out);
// The live persistent container with this id, or {0} (0 and 4294967295 never match).
items_container items_find_container(uint32_t container_id);
// Whether `container` is a live handle (never aborts).
bool items_container_valid(items_container container);
uint32_t items_container_id(items_container container);  // 0 for transient containers
bool items_container_transient(items_container container);
uint32_t items_container_capacity(items_container container);
uint32_t items_container_policy(items_container container);
int items_destroy_container(items_container container);
int items_set_capacity(items_container container, uint32_t capacity);

// >>counting
// Sum of `count` over the non-quarantined entries of `def`, saturating at
// INT64_MAX; 0 for unknown and instance definitions.
int64_t items_count(items_container container, const char* def);
bool items_has(items_container container, const char* def, int64_t amount);  // false for amount < 0

// >>transactions
// Adds to one entry (slot -1: any). The part above the per-entry limit is not
// placed anywhere: `applied` tells how much went in.
int items_add(items_container container, const char* def, int64_t amount, int slot, const char* reason,
              items_entry* out_entry, int64_t* out_applied);
int items_remove_entry(items_entry entry, int64_t amount, const char* reason);
int items_remove(items_container container, const char* def, int64_t amount, const char* reason);
int items_create_instance(items_container container, const char* def, int slot, const char* reason,
                          items_entry* out_entry);
int items_destroy(items_entry entry, const char* reason);
// Plans a payment without changing anything.
int items_can_pay(const items_scope* scope, const items_cost* costs, int cost_count);
int items_pay(const items_scope* scope, const items_cost* costs, int cost_count, const char* reason);
// Grants one of catalogue item `def_index` into `container`, paying its price
// from `scope` ("tmpl.sword": 10 "tmpl.gold" and 2 "tmpl.wood"; the others
// are free and need no scope).
int items_acquire(items_container container, int def_index, const items_scope* scope, const char* reason,
                  items_entry* out_entry);
// Raises an instance item by exactly one level, paying level x (5 "tmpl.gold",
// 1 "tmpl.wood") for the step from `level`.
int items_upgrade(items_entry entry, int target_level, const items_scope* scope, const char* reason);
// Moves `amount` of an entry (all of an instance item) into `destination`
// (slot -1: any; within one container a different slot must be given).
int items_move(items_entry entry, items_container destination, int64_t amount, int slot, const char* reason,
               items_entry* out_entry);

// >>entries and iteration
typedef struct items_entry_info {
  uint32_t entry_id;      // 0 for transient entries
  uint32_t container_id;  // 0 for transient containers
  uint32_t slot;
  const char* def_id;  // valid until the entry changes
  int64_t count;
  int32_t level;
  float durability;
  bool quarantined;
} items_entry_info;

bool items_entry_valid(items_entry entry);
items_entry_info items_entry_get(items_entry entry);
items_container items_entry_container(items_entry entry);
items_entry items_find_entry(uint32_t entry_id);  // persistent entries
// Live persistent containers in id order.
int items_container_count(void);
items_container items_container_at(int index);
// A container's entries in slot order.
int items_entry_count(items_container container);
items_entry items_entry_at(items_container container, int index);

// >>store
// Full re-index: bumps every persistent generation, empties the transient
// store and rebuilds the id index. Runs at the first items call after start,
// after every reset, load and New Game.
void items_reindex(void);
// After a load: re-index, then flag every entry whose definition is unknown
// as quarantined (kept in saves, never counted or paid from) and clear the
// flag on the others.
void items_post_load(void);
