// Colour packing shared by the renderers: RGBA8 with red in the lowest byte,
// each channel clamp(round(255 v), 0, 255); NaN packs to 0.
#pragma once

#include <stdint.h>

inline uint8_t qv_pack_unorm8(float v) {
  float x = v * 255.0f;
  if (!(x > 0.0f)) return 0;  // also NaN
  if (x >= 255.0f) return 255;
  return (uint8_t)(x + 0.5f);
}

inline uint32_t qv_pack_rgba8(float r, float g, float b, float a) {
  return (uint32_t)qv_pack_unorm8(r) | (uint32_t)qv_pack_unorm8(g) << 8 | (uint32_t)qv_pack_unorm8(b) << 16 |
         (uint32_t)qv_pack_unorm8(a) << 24;
}
