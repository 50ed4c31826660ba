// Generation-checked handle pool (see pool.h).
#include "engine/gfx/pool.h"

#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"

// Issues handles by popping an index from the free stack and storing the full handle in that
// index's slot, so checking a handle is one comparison. Freeing changes the slot's value and
// pushes the index back, which makes the last freed index the next one issued. Init must succeed
// before handles are allocated.
bool qv_pool_init(qv_pool* pool, uint16_t capacity) {
  if (!pool) qv_fatal("qv_pool_init", "pool is null");
  if (capacity == 0) qv_fatal("qv_pool_init", "capacity must be non-zero");
  memset(pool, 0, sizeof *pool);
  pool->slots = (uint32_t*)calloc((size_t)capacity + 1, sizeof(uint32_t));
  pool->free_stack = (uint32_t*)calloc(capacity, sizeof(uint32_t));
  if (!pool->slots || !pool->free_stack) {
    // Destroy copes with either array being null, so a half-finished allocation is released and
    // the pool is left zeroed.
    qv_pool_destroy(pool);
    return false;
  }
  pool->capacity = capacity;
  // capacity, capacity - 1, ..., 1 with 1 on top: the first allocation gets index 1.
  for (uint32_t i = 0; i < capacity; ++i) pool->free_stack[i] = capacity - i;
  pool->top = capacity;
  return true;
}

void qv_pool_destroy(qv_pool* pool) {
  if (!pool) return;
  free(pool->slots);
  free(pool->free_stack);
  memset(pool, 0, sizeof *pool);
}

uint32_t qv_pool_alloc(qv_pool* pool) {
  if (pool->top == 0) return 0;
  uint32_t index = pool->free_stack[--pool->top];
  // For index 1 the first handle is 0x00010001, freeing it leaves 0x00020000 in the slot, and the
  // next allocation there gives 0x00030001.
  uint32_t generation = (pool->slots[index] >> QV_POOL_GENERATION_SHIFT) + 1;
  uint32_t handle = index | (generation << QV_POOL_GENERATION_SHIFT);
  pool->slots[index] = handle;
  return handle;
}

void qv_pool_free(qv_pool* pool, uint32_t handle) {
  uint32_t index = qv_pool_index(handle);
  // A repeated free stops here; pushing the index twice would hand one slot to two owners.
  if (index == 0 || index > pool->capacity || pool->slots[index] != handle) return;
  // Index bits cleared, generation advanced: the freed value never equals a handle.
  pool->slots[index] = (handle & ~(uint32_t)QV_POOL_INDEX_MASK) + (1u << QV_POOL_GENERATION_SHIFT);
  pool->free_stack[pool->top++] = index;
}

bool qv_pool_valid(const qv_pool* pool, uint32_t handle) {
  uint32_t index = qv_pool_index(handle);
  return handle != 0 && index != 0 && index <= pool->capacity && pool->slots && pool->slots[index] == handle;
}

uint32_t qv_pool_live_count(const qv_pool* pool) { return (uint32_t)pool->capacity - pool->top; }
