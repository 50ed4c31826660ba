// The entity manager, the store registry and the sparse set (see entity.h).
#include "engine/render/entity.h"

#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"

namespace {

// Hands out entity handles over a fixed range of indices, keeps a table of component stores, and
// implements the sparse set that maps entity indices to packed slots. Handles and stores share
// g_entities: creating pops an index off the free stack, destroying calls the registered stores'
// remove callbacks and pushes the index back. A handle counts as live only while its generation
// matches the one stored for its index. The manager must be initialised before entities are
// created or stores registered, and the stores must be unregistered before it shuts down. Sparse
// sets own their memory and use none of that shared state.
struct Entities {
  bool initialized;
  uint32_t capacity;
  uint32_t live;
  uint16_t* generation;  // capacity + 1, index 0 unused
  uint8_t* alive;
  uint8_t* enabled;
  uint16_t* free_stack;  // top of stack at free_stack[free_top - 1]
  uint32_t free_top;
  qv_store_info stores[QV_STORE_MAX];
};

Entities g_entities;

void require_init(const char* function) {
  if (!g_entities.initialized) qv_fatal(function, "entity manager not initialised");
}

// 65535 is followed by 1, not 0. Generation 0 therefore marks only an index that has not been
// handed out yet, and a live handle has a non-zero upper half.
uint16_t next_generation(uint16_t g) {
  g = (uint16_t)(g + 1);
  return g == 0 ? 1 : g;
}

uint32_t live_index(qv_entity entity, const char* function) {
  if (!qv_entity_valid(entity)) qv_fatal(function, "invalid entity handle");
  return qv_entity_index(entity);
}

// calloc may answer null for zero elements, so a count of 0 asks for one and null can only mean
// failure. qv_entities_init relies on the zeroed memory: generation 0 and not alive.
void* checked_calloc(size_t count, size_t size, const char* function) {
  void* p = calloc(count ? count : 1, size);
  if (!p) qv_fatal(function, "out of memory");
  return p;
}

}  // namespace

// >>entity manager
void qv_entities_init(uint32_t capacity) {
  const char* fn = "qv_entities_init";
  if (g_entities.initialized) qv_fatal(fn, "already initialised");
  // The upper limit keeps an index within the low 16 bits of a handle and within the uint16_t free
  // stack.
  if (capacity == 0 || capacity > QV_ENTITY_MAX) qv_fatal(fn, "capacity must be 1 ... 65534");
  g_entities = Entities{};
  g_entities.capacity = capacity;
  g_entities.generation = (uint16_t*)checked_calloc(capacity + 1, sizeof(uint16_t), fn);
  g_entities.alive = (uint8_t*)checked_calloc(capacity + 1, 1, fn);
  g_entities.enabled = (uint8_t*)checked_calloc(capacity + 1, 1, fn);
  g_entities.free_stack = (uint16_t*)checked_calloc(capacity, sizeof(uint16_t), fn);
  // N, N - 1, ..., 1 with 1 on top: the first entity gets index 1.
  for (uint32_t i = 0; i < capacity; ++i) g_entities.free_stack[i] = (uint16_t)(capacity - i);
  g_entities.free_top = capacity;
  g_entities.initialized = true;
}

// Does nothing when the manager is not initialised. Entities that are still alive are dropped
// without any remove callback; only registered stores stop the shutdown.
void qv_entities_shutdown(void) {
  if (!g_entities.initialized) return;
  for (const qv_store_info& s : g_entities.stores)
    if (s.name[0]) qv_fatal("qv_entities_shutdown", "component stores are still registered");
  free(g_entities.generation);
  free(g_entities.alive);
  free(g_entities.enabled);
  free(g_entities.free_stack);
  g_entities = Entities{};
}

bool qv_entities_initialized(void) { return g_entities.initialized; }
uint32_t qv_entities_capacity(void) { return g_entities.capacity; }
uint32_t qv_entity_count(void) { return g_entities.live; }

// Pops the most recently freed index and advances its generation. In a fresh manager the first
// call pops index 1, moves its generation from 0 to 1 and returns 1 << 16 | 1 = 65537.
qv_entity qv_entity_create(void) {
  require_init("qv_entity_create");
  if (g_entities.free_top == 0) return 0;
  uint32_t index = g_entities.free_stack[--g_entities.free_top];
  uint16_t g = next_generation(g_entities.generation[index]);
  g_entities.generation[index] = g;
  g_entities.alive[index] = 1;
  g_entities.enabled[index] = 1;
  g_entities.live++;
  return (uint32_t)g << 16 | index;
}

void qv_entity_destroy(qv_entity entity) {
  const char* fn = "qv_entity_destroy";
  require_init(fn);
  uint32_t index = live_index(entity, fn);
  // Runs while the entity is still valid, so callbacks can use the handle. A store is called
  // whether or not it holds the entity, so its callback must accept an absent one, as
  // qv_sparse_set_remove does.
  for (const qv_store_info& s : g_entities.stores)
    if (s.name[0] && s.remove) s.remove(entity, s.user);
  // Advancing here as well as on create makes outstanding handles stop matching at once:
  // generation 1 becomes 2 now and 3 on reuse.
  g_entities.generation[index] = next_generation(g_entities.generation[index]);
  g_entities.alive[index] = 0;
  g_entities.enabled[index] = 0;
  g_entities.free_stack[g_entities.free_top++] = (uint16_t)index;
  g_entities.live--;
}

bool qv_entity_valid(qv_entity entity) {
  uint32_t index = qv_entity_index(entity);
  if (!g_entities.initialized || index == 0 || index > g_entities.capacity) return false;
  return g_entities.alive[index] && g_entities.generation[index] == (entity >> 16);
}

qv_entity qv_entity_from_index(uint32_t index) {
  if (!g_entities.initialized || index == 0 || index > g_entities.capacity || !g_entities.alive[index]) return 0;
  return (uint32_t)g_entities.generation[index] << 16 | index;
}

void qv_entity_set_enabled(qv_entity entity, bool enabled) {
  uint32_t index = live_index(entity, "qv_entity_set_enabled");
  g_entities.enabled[index] = enabled ? 1 : 0;
}

bool qv_entity_enabled(qv_entity entity) {
  return qv_entity_valid(entity) && g_entities.enabled[qv_entity_index(entity)];
}

// >>store registry
uint8_t qv_store_register(const char* name, qv_store_has_fn has, qv_store_remove_fn remove, void* user) {
  const char* fn = "qv_store_register";
  require_init(fn);
  // The limit leaves room for the terminator that strcpy writes below. An empty name is refused
  // because it marks a free slot.
  if (!name || !name[0] || strlen(name) >= QV_STORE_NAME_CAP) qv_fatal(fn, "store name must be 1 ... 31 bytes");
  if (!has || !remove) qv_fatal(fn, "has and remove callbacks are required");
  if (qv_store_find(name) != QV_STORE_NONE) qv_fatal(fn, "a store of that name is already registered");
  // Takes the lowest free slot, so an index given up by qv_store_unregister can later belong to a
  // different store.
  for (uint32_t i = 0; i < QV_STORE_MAX; ++i) {
    qv_store_info* s = &g_entities.stores[i];
    if (s->name[0]) continue;
    *s = qv_store_info{};
    strcpy(s->name, name);
    s->has = has;
    s->remove = remove;
    s->user = user;
    return (uint8_t)i;
  }
  qv_fatal(fn, "more than 128 stores");
}

void qv_store_unregister(uint8_t index) {
  require_init("qv_store_unregister");
  if (index >= QV_STORE_MAX || !g_entities.stores[index].name[0]) qv_fatal("qv_store_unregister", "no such store");
  g_entities.stores[index] = qv_store_info{};
}

uint8_t qv_store_find(const char* name) {
  if (!g_entities.initialized || !name) return QV_STORE_NONE;
  for (uint32_t i = 0; i < QV_STORE_MAX; ++i)
    if (g_entities.stores[i].name[0] && strcmp(g_entities.stores[i].name, name) == 0) return (uint8_t)i;
  return QV_STORE_NONE;
}

const qv_store_info* qv_store_get(uint8_t index) {
  if (!g_entities.initialized || index >= QV_STORE_MAX || !g_entities.stores[index].name[0]) return nullptr;
  return &g_entities.stores[index];
}

// Counting goes on after out is full: with two holders and max 1, one index is written and 2 is
// returned. A null out only counts.
uint32_t qv_entity_stores(qv_entity entity, uint8_t* out, uint32_t max) {
  if (!qv_entity_valid(entity)) return 0;
  uint32_t n = 0;
  for (uint32_t i = 0; i < QV_STORE_MAX; ++i) {
    const qv_store_info* s = &g_entities.stores[i];
    if (!s->name[0] || !s->has(entity, s->user)) continue;
    if (out && n < max) out[n] = (uint8_t)i;
    n++;
  }
  return n;
}

// >>sparse set
void qv_sparse_set_init(qv_sparse_set* set, uint32_t entity_capacity, uint16_t capacity, qv_sparse_init_fn init,
                        qv_sparse_move_fn move, void* user) {
  const char* fn = "qv_sparse_set_init";
  if (!set) qv_fatal(fn, "set is null");
  // 65535 is the absent marker, so refusing it as a capacity keeps a dense index from ever being
  // mistaken for it.
  if (capacity == 0 || capacity == QV_SPARSE_ABSENT) qv_fatal(fn, "capacity must be 1 ... 65534");
  *set = qv_sparse_set{};
  set->sparse_count = entity_capacity + 1;
  set->sparse = (uint16_t*)checked_calloc(set->sparse_count, sizeof(uint16_t), fn);
  set->dense = (uint16_t*)checked_calloc(capacity, sizeof(uint16_t), fn);
  // Setting both bytes to 0xFF makes each 16-bit entry the absent marker; zeroed memory would map
  // every index to dense slot 0.
  memset(set->sparse, 0xFF, set->sparse_count * sizeof(uint16_t));
  set->capacity = capacity;
  set->init = init;
  set->move = move;
  set->user = user;
}

void qv_sparse_set_destroy(qv_sparse_set* set) {
  if (!set) return;
  free(set->sparse);
  free(set->dense);
  *set = qv_sparse_set{};
}

// Appends at the end, so dense slots 0 to count - 1 stay packed. Both directions of the mapping
// are written before init runs, so the callback can already look the new slot up.
uint16_t qv_sparse_set_add(qv_sparse_set* set, uint32_t index, const char* function) {
  if (index >= set->sparse_count) qv_fatal(function, "entity index out of range");
  if (set->sparse[index] != QV_SPARSE_ABSENT) qv_fatal(function, "the entity is already in the store");
  if (set->count == set->capacity) qv_fatal(function, "store full");
  uint16_t d = set->count++;
  set->dense[d] = (uint16_t)index;
  set->sparse[index] = d;
  if (set->init) set->init(d, set->user);
  return d;
}

// With dense = {5, 9, 7}, removing 5 finds d = 0 and last = 2, puts 7 in slot 0, sets sparse[7] =
// 0 and calls move(0, 2), leaving {7, 9}. Order is not kept, so a forward loop that removes as it
// goes must visit the same slot again.
void qv_sparse_set_remove(qv_sparse_set* set, uint32_t index) {
  uint16_t d = qv_sparse_set_find(set, index);
  if (d == QV_SPARSE_ABSENT) return;
  uint16_t last = (uint16_t)(set->count - 1);
  if (d != last) {
    uint16_t moved = set->dense[last];
    set->dense[d] = moved;
    set->sparse[moved] = d;
    if (set->move) set->move(d, last, set->user);
  }
  set->sparse[index] = QV_SPARSE_ABSENT;
  set->count = last;
}
