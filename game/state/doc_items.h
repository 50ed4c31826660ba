// The `items` document: the persistent item store, flattened into fixed
// records. Containers and entries are lists in JSON (sorted by container_id,
// and by slot then entry_id) and aggregates: every field is required when
// decoding. Change it only through items.h; read it freely.
#pragma once

#include <stdint.h>

#include "game/save/save_handler.h"
#include "game/state/doc.h"
#include "game/state/items.h"

typedef struct items_container_record {
  bool in_use;
  uint32_t container_id;  // 1..4294967294
  uint32_t capacity;      // 0..128 slots
  uint32_t policy;        // items_policy
} items_container_record;

typedef struct items_entry_record {
  bool in_use;
  uint32_t container;  // index (0..7) of the owning container record
  uint32_t entry_id;   // 1..4294967294
  uint32_t slot;       // below the owner's capacity
  char def_id[ITEMS_DEF_ID_CAP];
  int64_t count;  // 0..9000000000000000000
  int32_t level;  // 1..9999
  float durability;  // 0..1
  bool quarantined;
} items_entry_record;

typedef struct items_state {
  uint32_t last_container_id;  // highest id ever issued
  uint32_t last_entry_id;
  items_container_record containers[ITEMS_CONTAINER_CAP];
  items_entry_record entries[ITEMS_ENTRY_CAP];
} items_state;

const items_state* items_live(void);
const game_doc* items_doc(void);
const game_save_handler* items_handler(void);
// Field limits, then the store checks (ids, owners, slots, counters).
bool items_validate(const items_state* state, char* msg, int msg_len);
void items_defaults(items_state* state);
// Decodes a fragment into `state` (the save validator stages one).
bool items_decode_into(items_state* state, const qv_json_value* fragment, char* msg, int msg_len);

// The store checks alone, with their own messages ("duplicate entry id", ...).
bool items_store_check(const items_state* state, char* msg, int msg_len);
