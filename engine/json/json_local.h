// Private to engine/json: the value record and the arena allocation the
// reader, the builders and the copy share.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <bit>

#include "engine/json/json.h"

enum {
  QV_JSON_FLAG_EXACT_INT = 1,  // numbers: `as.num.i` is the exact value
  QV_JSON_FLAG_ATTACHED = 2,   // the value is a member or element of a container
};

// Arena allocations are aligned to this; a node is a whole number of them.
#define QV_JSON_ALIGN ((size_t)8)

struct qv_json_value {
  qv_json_value* next;  // next member or element of the parent
  const char* key;      // member name (zero-terminated), null otherwise
  uint32_t key_len;
  uint8_t type;  // qv_json_type
  uint8_t flags;
  union {
    bool boolean;
    struct {
      double d;
      int64_t i;
    } num;
    struct {
      const char* text;  // zero-terminated after `len` bytes
      uint32_t len;
    } str;
    struct {
      qv_json_value* first;
      qv_json_value* last;
      uint32_t count;
    } list;
  } as;
};

static_assert(sizeof(qv_json_value) == QV_JSON_VALUE_BYTES, "the public size of a value");

// Longest string or key a tree holds (lengths are 32-bit).
#define QV_JSON_MAX_STRING ((size_t)UINT32_MAX)

inline size_t qv_json_align_up(size_t n) { return (n + QV_JSON_ALIGN - 1) & ~(QV_JSON_ALIGN - 1); }

// Bytes of the arena a text of `len` bytes takes (terminator and alignment).
inline size_t qv_json_text_bytes(size_t len) { return qv_json_align_up(len + 1); }

// Raw bump allocation (aligned); null when it does not fit.
void* qv_json_alloc(qv_json_arena* arena, size_t bytes);
// A zeroed node of `type`; null when the arena is full.
qv_json_value* qv_json_new_node(qv_json_arena* arena, uint8_t type);
// A zero-terminated copy of `len` bytes; null when the arena is full.
char* qv_json_copy_text(qv_json_arena* arena, const char* text, size_t len);
// Links `value` as the last child of `container` (no checks).
void qv_json_link_last(qv_json_value* container, qv_json_value* value);

// >>text scanning (shared by the reader and the writer)
// The first byte at or after `p` that a string cannot carry as it is: a
// control character, '"', '\\' or any byte from 0x80 (UTF-8 is checked one
// sequence at a time). Eight bytes a step where bytes are little-endian.
inline const uint8_t* qv_json_skip_plain(const uint8_t* p, const uint8_t* end) {
  if constexpr (std::endian::native == std::endian::little) {
    const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    while (end - p >= 8) {
      uint64_t x;
      memcpy(&x, p, 8);
      uint64_t quote = x ^ (ones * '"'), slash = x ^ (ones * '\\');
      uint64_t hit = ((x - ones * 0x20) & ~x) | x | ((quote - ones) & ~quote) | ((slash - ones) & ~slash);
      hit &= highs;
      if (hit) return p + (std::countr_zero(hit) >> 3);
      p += 8;
    }
  }
  while (p < end && *p >= 0x20 && *p < 0x80 && *p != '"' && *p != '\\') ++p;
  return p;
}

// Length of the valid UTF-8 sequence at `s` (1 to 4), or 0: overlong forms,
// surrogates, code points above U+10FFFF and cut sequences are not valid.
inline size_t qv_json_utf8_length(const uint8_t* s, const uint8_t* end) {
  uint8_t c = s[0];
  size_t avail = (size_t)(end - s);
  auto cont = [&](size_t i, uint8_t lo, uint8_t hi) { return i < avail && s[i] >= lo && s[i] <= hi; };
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1, 0x80, 0xBF) ? 2 : 0;
  if (c == 0xE0) return cont(1, 0xA0, 0xBF) && cont(2, 0x80, 0xBF) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1, 0x80, 0xBF) && cont(2, 0x80, 0xBF) ? 3 : 0;
  if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2, 0x80, 0xBF) ? 3 : 0;
  if (c == 0xF0) return cont(1, 0x90, 0xBF) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(1, 0x80, 0xBF) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
  if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
  return 0;
}
