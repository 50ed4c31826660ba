// Generation-checked handle pool: a slot array of capacity + 1 handle values
// (entry 0 stays empty so that 0 never names an object) and a stack of free
// indices. A handle is index (1 ... capacity) in the low 16 bits and a
// generation in the high 16 bits; a slot's generation advances on every
// allocation and every free, so a handle to a freed object is never valid.
//
// The pool only issues and checks handles; the records they index live
// beside it in the owning module (gfx, the material store).
//
// Capacity is fixed at init (1 ... 65535) and allocated once. A zero capacity
// is a programming error; running out returns 0; a stale or double free is
// ignored.
#pragma once

#include <stdint.h>

typedef struct qv_pool {
  uint32_t* slots;       // capacity + 1 handle values
  uint32_t* free_stack;  // capacity indices, top of stack at free_stack[top - 1]
  uint32_t top;
  uint16_t capacity;
} qv_pool;

enum {
  QV_POOL_INDEX_MASK = 0xFFFFu,
  QV_POOL_GENERATION_SHIFT = 16,
};

// False when the arrays cannot be allocated.
bool qv_pool_init(qv_pool* pool, uint16_t capacity);
void qv_pool_destroy(qv_pool* pool);

// A new handle, or 0 when every slot is in use.
uint32_t qv_pool_alloc(qv_pool* pool);
// Frees a live handle; ignores 0, out-of-range and stale handles.
void qv_pool_free(qv_pool* pool, uint32_t handle);
bool qv_pool_valid(const qv_pool* pool, uint32_t handle);
// Handles currently issued.
uint32_t qv_pool_live_count(const qv_pool* pool);

inline uint32_t qv_pool_index(uint32_t handle) { return handle & QV_POOL_INDEX_MASK; }
inline uint32_t qv_pool_generation(uint32_t handle) { return handle >> QV_POOL_GENERATION_SHIFT; }
