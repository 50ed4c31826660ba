// Quorvane entities: the entity manager with generation-checked handles, the
// registry of component stores (so that destroying an entity removes it from
// every store) and the sparse set every store is built on.
//
// An entity handle is generation << 16 | index, index 1 ... N. Generations
// start at 0 and advance on every create and destroy (skipping 0 on wrap),
// so a handle to a destroyed entity is never valid again.
//
// Not here: component data (stores.h).
//
// Capacities: N entities from init (1 ... 65534), 128 registered stores,
// store names up to 31 bytes.
//
// Error policy: running out of entities answers 0. Everything else that can
// go wrong is a contract violation by the engine's own callers and stops the
// process: an invalid handle where a live one is required, a duplicate or
// overlong store name, a 129th store, a double add, a full store, shutting the
// manager down while stores are registered. Main thread only.
#pragma once

#include <stdint.h>

typedef uint32_t qv_entity;

enum {
  QV_ENTITY_INDEX_MASK = 0xFFFFu,
  QV_ENTITY_MAX = 65534,
  QV_STORE_MAX = 128,
  QV_STORE_NONE = 255,
  QV_STORE_NAME_CAP = 32,
  QV_SPARSE_ABSENT = 0xFFFFu,
};

inline uint32_t qv_entity_index(qv_entity entity) { return entity & QV_ENTITY_INDEX_MASK; }

// >>entity manager
void qv_entities_init(uint32_t capacity);
void qv_entities_shutdown(void);
bool qv_entities_initialized(void);
uint32_t qv_entities_capacity(void);
uint32_t qv_entity_count(void);  // live entities

// 0 when every index is in use.
qv_entity qv_entity_create(void);
// Removes the entity from every registered store, then frees it.
void qv_entity_destroy(qv_entity entity);
bool qv_entity_valid(qv_entity entity);
// The live handle of an index (0 when the index is free); lets a dense store
// list of indices be turned back into handles.
qv_entity qv_entity_from_index(uint32_t index);
void qv_entity_set_enabled(qv_entity entity, bool enabled);
bool qv_entity_enabled(qv_entity entity);

// >>store registry
typedef bool (*qv_store_has_fn)(qv_entity entity, void* user);
typedef void (*qv_store_remove_fn)(qv_entity entity, void* user);

typedef struct qv_store_info {
  char name[QV_STORE_NAME_CAP];  // empty: a free slot
  qv_store_has_fn has;
  qv_store_remove_fn remove;
  void* user;      // handed to both callbacks
  uint32_t spare;  // free for the store
} qv_store_info;

// The store's index (0 ... 127).
uint8_t qv_store_register(const char* name, qv_store_has_fn has, qv_store_remove_fn remove, void* user);
void qv_store_unregister(uint8_t index);
uint8_t qv_store_find(const char* name);  // QV_STORE_NONE when absent
const qv_store_info* qv_store_get(uint8_t index);  // null for a free slot
// The indices of the stores that hold the entity, up to `max`; returns how
// many hold it (which may exceed `max`).
uint32_t qv_entity_stores(qv_entity entity, uint8_t* out, uint32_t max);

// >>sparse set
// Maps entity indices 0 ... N to dense indices 0 ... capacity - 1. `init`
// runs for the new dense slot on add; `move` runs when removal swaps the last
// element into the hole (component data follow it).
typedef void (*qv_sparse_init_fn)(uint16_t dense, void* user);
typedef void (*qv_sparse_move_fn)(uint16_t to, uint16_t from, void* user);

typedef struct qv_sparse_set {
  uint16_t* sparse;  // N + 1 entries, QV_SPARSE_ABSENT when absent
  uint16_t* dense;   // capacity entity indices
  uint16_t count;
  uint16_t capacity;
  uint32_t sparse_count;
  qv_sparse_init_fn init;
  qv_sparse_move_fn move;
  void* user;
} qv_sparse_set;

void qv_sparse_set_init(qv_sparse_set* set, uint32_t entity_capacity, uint16_t capacity, qv_sparse_init_fn init,
                        qv_sparse_move_fn move, void* user);
void qv_sparse_set_destroy(qv_sparse_set* set);
// The new dense index; the index must be absent and the set not full.
uint16_t qv_sparse_set_add(qv_sparse_set* set, uint32_t index, const char* function);
inline uint16_t qv_sparse_set_find(const qv_sparse_set* set, uint32_t index) {
  return index < set->sparse_count ? set->sparse[index] : (uint16_t)QV_SPARSE_ABSENT;
}
// Swap-remove; an absent index does nothing.
void qv_sparse_set_remove(qv_sparse_set* set, uint32_t index);
