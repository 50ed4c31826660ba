/*
 * Appends bytes to a growable array and loads whole files into it. The append functions get their
 * space from qvpack_buf_grow, which may move the array, so a pointer into a buffer holds only
 * until the next append. The patch functions instead overwrite bytes already present and never
 * grow. Multi-byte values are split by shifts, which makes the output little-endian on any host.
 */
#include "tools/qvpack/buf.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/platform/platform.h"

// Zero counts and sizes are raised to 1, so a null result can only mean that memory ran out.
void* qvpack_calloc(size_t count, size_t size, const char* who) {
  void* p = calloc(count ? count : 1, size ? size : 1);
  if (!p) qv_fatal(who, "out of memory");
  return p;
}

void* qvpack_realloc(void* p, size_t size, const char* who) {
  void* q = realloc(p, size ? size : 1);
  if (!q) qv_fatal(who, "out of memory");
  return q;
}

void qvpack_buf_free(qvpack_buf* b) {
  free(b->data);
  b->data = nullptr;
  b->size = 0;
  b->cap = 0;
}

// Keeps the allocation, so a buffer can be refilled without allocating again.
void qvpack_buf_clear(qvpack_buf* b) { b->size = 0; }

// Capacity starts at 256 and doubles: a need of 600 bytes gives 256, 512, 1024. When doubling
// would overflow size_t, the exact need is taken.
uint8_t* qvpack_buf_grow(qvpack_buf* b, size_t extra) {
  if (extra > SIZE_MAX - b->size) qv_fatal("qvpack_buf_grow", "size overflow");
  size_t need = b->size + extra;
  if (need > b->cap) {
    size_t cap = b->cap ? b->cap : 256;
    while (cap < need) cap = cap > SIZE_MAX / 2 ? need : cap * 2;
    b->data = static_cast<uint8_t*>(qvpack_realloc(b->data, cap, "qvpack_buf_grow"));
    b->cap = cap;
  }
  uint8_t* at = b->data + b->size;
  memset(at, 0, extra);
  b->size = need;
  return at;
}

// The source must not lie inside b itself, because growing may move the array before the copy. A
// size of 0 returns early, so data may then be null.
void qvpack_buf_put(qvpack_buf* b, const void* data, size_t size) {
  if (size == 0) return;
  memcpy(qvpack_buf_grow(b, size), data, size);
}

void qvpack_buf_u8(qvpack_buf* b, uint8_t v) { *qvpack_buf_grow(b, 1) = v; }

void qvpack_buf_u16(qvpack_buf* b, uint16_t v) {
  uint8_t* p = qvpack_buf_grow(b, 2);
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void qvpack_buf_i16(qvpack_buf* b, int16_t v) { qvpack_buf_u16(b, uint16_t(v)); }

void qvpack_buf_u32(qvpack_buf* b, uint32_t v) {
  uint8_t* p = qvpack_buf_grow(b, 4);
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void qvpack_buf_u64(qvpack_buf* b, uint64_t v) {
  uint8_t* p = qvpack_buf_grow(b, 8);
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

void qvpack_buf_f32(qvpack_buf* b, float v) {
  uint32_t bits;
  memcpy(&bits, &v, 4);
  qvpack_buf_u32(b, bits);
}

void qvpack_buf_align(qvpack_buf* b, size_t align) {
  size_t rem = b->size % align;
  if (rem) qvpack_buf_grow(b, align - rem);
}

// The caller must make sure that at and the byte after it lie within data already written; nothing
// is checked here.
void qvpack_buf_patch_u16(qvpack_buf* b, size_t at, uint16_t v) {
  b->data[at] = uint8_t(v);
  b->data[at + 1] = uint8_t(v >> 8);
}

void qvpack_buf_patch_u32(qvpack_buf* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->data[at + i] = uint8_t(v >> (8 * i));
}


// The old contents of out are dropped first, so after a failure it is empty.
bool qvpack_read_file(const char* path, qvpack_buf* out, char* err, size_t err_cap) {
  qvpack_buf_clear(out);
  char* data = nullptr;
  size_t size = 0;
  int result = qv_platform_read_file(path, (size_t)0xFFFFFFFFu, &data, &size, nullptr);
  if (result == QV_FILE_OK) {
    qvpack_buf_put(out, data, size);
    free(data);
    return true;
  }
  if (result == QV_FILE_MISSING) {
    snprintf(err, err_cap, "cannot read '%s': no such file", path);
  } else if (result == QV_FILE_OPEN_FAILED) {
    snprintf(err, err_cap, "cannot read '%s': %s", path, qv_platform_last_error_text());
  } else if (result == QV_FILE_TOO_LARGE) {
    snprintf(err, err_cap, "cannot read '%s': larger than 4 GiB", path);
  } else {
    snprintf(err, err_cap, "cannot read '%s': read error", path);
  }
  return false;
}
