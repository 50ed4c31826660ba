// Per-frame bump allocator. Every misuse aborts: the arena is sized at
// start-up, so running out is a programming error, not an input error.
#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"

namespace {
qv_frame_arena g_arena;

void require_ready(const char* fn) {
  if (!g_arena.ready) qv_fatal(fn, "frame arena not created");
}
}  // namespace

void qv_frame_arena_create(size_t capacity) {
  if (capacity == 0) qv_fatal("qv_frame_arena_create", "capacity must be non-zero");
  if (g_arena.ready) qv_fatal("qv_frame_arena_create", "frame arena already created");
  uint8_t* buffer = (uint8_t*)malloc(capacity);
  if (!buffer) qv_fatal("qv_frame_arena_create", "out of memory");
  // The high-water mark starts at 0 here and survives each reset, so it records the peak since
  // creation.
  g_arena = qv_frame_arena{buffer, capacity, 0, 0, true};
}

void qv_frame_arena_destroy(void) {
  require_ready("qv_frame_arena_destroy");
  free(g_arena.buffer);
  g_arena = qv_frame_arena{};
}

void qv_frame_arena_reset(void) {
  require_ready("qv_frame_arena_reset");
  // Only the offset goes back; the memory is kept, and later allocations overwrite what earlier
  // pointers refer to.
  g_arena.used = 0;
}

void* qv_frame_arena_alloc(size_t size, size_t align) {
  require_ready("qv_frame_arena_alloc");
  // malloc already aligns the buffer for 8 bytes, so under this limit aligning the offset is
  // enough to align the address.
  if (align == 0 || align > 8 || (align & (align - 1)) != 0)
    qv_fatal("qv_frame_arena_alloc", "alignment must be a power of two up to 8");
  if (size == 0) qv_fatal("qv_frame_arena_alloc", "size must be non-zero");
  // Rounds up to the next multiple: 13 used bytes with align 8 give (13 + 7) & ~7 = 16.
  size_t offset = (g_arena.used + (align - 1)) & ~(align - 1);
  // Compared by subtraction because offset + size could wrap around.
  if (offset > g_arena.capacity || size > g_arena.capacity - offset)
    qv_fatal("qv_frame_arena_alloc", "frame arena exhausted");
  g_arena.used = offset + size;
  if (g_arena.used > g_arena.high_water) g_arena.high_water = g_arena.used;
  return g_arena.buffer + offset;
}

void* qv_frame_arena_alloc_array(size_t count, size_t size, size_t align) {
  // The count test guards the division; a zero count then aborts in qv_frame_arena_alloc as a zero
  // size.
  if (count != 0 && size > SIZE_MAX / count) qv_fatal("qv_frame_arena_alloc_array", "size overflow");
  return qv_frame_arena_alloc(count * size, align);
}

size_t qv_frame_arena_high_water(void) { return g_arena.high_water; }

const qv_frame_arena* qv_frame_arena_state(void) { return &g_arena; }
