// Little-endian field reads over byte buffers (unaligned-safe): the one
// reader of the pack file, the blob formats, the pack tool and the tests.
// Pure inline functions; the caller checks the bounds.
#pragma once

#include <stdint.h>
#include <string.h>

inline uint16_t qv_le_u16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline int16_t qv_le_i16(const uint8_t* p) { return (int16_t)qv_le_u16(p); }
inline uint32_t qv_le_u32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline uint64_t qv_le_u64(const uint8_t* p) { return (uint64_t)qv_le_u32(p) | (uint64_t)qv_le_u32(p + 4) << 32; }
inline float qv_le_f32(const uint8_t* p) {
  uint32_t bits = qv_le_u32(p);
  float f;
  memcpy(&f, &bits, sizeof f);
  return f;
}
// An unsigned field of 1 to 4 bytes.
inline uint32_t qv_le_uint(const uint8_t* p, uint32_t bytes) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < bytes && i < 4; ++i) v |= (uint32_t)p[i] << (8 * i);
  return v;
}
