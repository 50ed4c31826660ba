// qvpack byte buffers: a growable little-endian byte writer used by every
// blob writer and the pack writer, and whole-file reading.
//
// This is build-time tooling, not engine code: buffers grow with realloc.
// Growth is zero-filled so padding never carries uninitialised bytes (packs
// must be byte-identical for identical inputs). Running out of memory aborts
// with a message; file errors are returned with a reason.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/core/bytes.h"

struct qvpack_buf {
  uint8_t* data;
  size_t size;
  size_t cap;
};

void qvpack_buf_free(qvpack_buf* b);
void qvpack_buf_clear(qvpack_buf* b);
// Makes room for `extra` more bytes and returns a pointer to them (zeroed).
uint8_t* qvpack_buf_grow(qvpack_buf* b, size_t extra);
void qvpack_buf_put(qvpack_buf* b, const void* data, size_t size);
void qvpack_buf_u8(qvpack_buf* b, uint8_t v);
void qvpack_buf_u16(qvpack_buf* b, uint16_t v);
void qvpack_buf_i16(qvpack_buf* b, int16_t v);
void qvpack_buf_u32(qvpack_buf* b, uint32_t v);
void qvpack_buf_u64(qvpack_buf* b, uint64_t v);
void qvpack_buf_f32(qvpack_buf* b, float v);
// Appends zero bytes until the size is a multiple of `align`.
void qvpack_buf_align(qvpack_buf* b, size_t align);
void qvpack_buf_patch_u16(qvpack_buf* b, size_t at, uint16_t v);
void qvpack_buf_patch_u32(qvpack_buf* b, size_t at, uint32_t v);

// Zeroed allocation and reallocation for the tool's growing tables; running
// out of memory stops the process through qv_fatal naming `who`.
void* qvpack_calloc(size_t count, size_t size, const char* who);
void* qvpack_realloc(void* p, size_t size, const char* who);

// Room for one more element in a table that grows by doubling, from `first`
// elements: when `count` has reached `*cap`, reallocates `*items` (the new
// part is not cleared) and raises `*cap`.
template <typename T, typename N>
void qvpack_reserve_one(T** items, N count, N* cap, N first, const char* who) {
  if (count < *cap) return;
  N grown = *cap ? *cap * 2 : first;
  *items = static_cast<T*>(qvpack_realloc(*items, sizeof(T) * grown, who));
  *cap = grown;
}

// Reads a whole file. On failure writes "cannot read 'PATH': reason".
bool qvpack_read_file(const char* path, qvpack_buf* out, char* err, size_t err_cap);
