// Private to game/state: the item stores, handle resolution and the
// catalogue rows shared by the items sources.
#pragma once

#include <stdint.h>

#include "game/state/doc_items.h"
#include "game/state/items.h"

items_state* items_live_mut(void);

// One store: the persistent one (the document's live record) or the
// transient scratch store.
typedef struct items_store {
  items_container_record* containers;
  uint32_t* container_gen;
  int container_cap;
  items_entry_record* entries;
  uint32_t* entry_gen;
  int entry_cap;
  bool persistent;
} items_store;

typedef struct items_def_row {
  const char* name;
  int64_t max_stack;
  bool currency;
  int64_t currency_cap;
} items_def_row;

enum : uint32_t { ITEMS_TRANSIENT_BIT = 0x80000000u };

// Runs the first full re-index once after start.
void items_ensure_indexed(void);
items_store* items_persistent_store(void);
items_store* items_transient_store(void);

// Resolves a container handle or aborts naming `call`.
items_store* items_resolve_container(items_container c, int* index, const char* call);
items_store* items_resolve_entry(items_entry e, int* index, const char* call);
// Null for a handle that is not live.
items_store* items_lookup_container(items_container c, int* index);

items_container items_make_container(const items_store* store, int index);
items_entry items_make_entry(const items_store* store, int index);
void items_bump(uint32_t* generation);

// Rebuilds the id index of the persistent store after a structural change
// and runs the store checks; a failure is a programming error and aborts.
void items_index_rebuild(void);

// The slot of `container` in `store` that `entry_index` occupies, or -1:
// fills `by_slot[slot]` with entry indexes (-1 for free slots).
void items_slot_map(const items_store* store, int container, int16_t* by_slot);
