// The eight stock per-glyph effects.
#include <math.h>

#include "engine/ui/rich.h"

namespace {

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Integer mix for the shake effect (a 32-bit avalanche of index and tick).
uint32_t mix(uint32_t a, uint32_t b) {
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA6Bu;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

float signed_unit(uint32_t h) { return (float)(h & 0xFFFFFFu) / (float)0xFFFFFF * 2.0f - 1.0f; }

void hue_to_rgb(float h, float* r, float* g, float* b) {
  float x = fminf(fmaxf(h, 0.0f), 1.0f) * 6.0f;
  int sector = (int)x % 6;
  float f = x - floorf(x);
  switch (sector) {
    case 0: *r = 1; *g = f; *b = 0; break;
    case 1: *r = 1 - f; *g = 1; *b = 0; break;
    case 2: *r = 0; *g = 1; *b = f; break;
    case 3: *r = 0; *g = 1 - f; *b = 1; break;
    case 4: *r = f; *g = 0; *b = 1; break;
    default: *r = 1; *g = 0; *b = 1 - f; break;
  }
}

}  // namespace

void qv_rich_stock_effect(uint8_t id, float amp, float speed, bool has_amp, bool has_speed, uint32_t glyph_index,
                          float time, qv_rich_glyph_fx* fx) {
  static const float kAmp[9] = {0, 3, 2, 0, 0.15f, 0, 6, 0.6f, 4};
  static const float kSpeed[9] = {0, 6, 30, 0.3f, 4, 0, 6, 3, 3};
  if (id < 1 || id > 8) return;
  float a = has_amp ? amp : kAmp[id];
  float s = has_speed ? speed : kSpeed[id];
  float i = (float)glyph_index, t = time;
  switch (id) {
    case QV_RICH_FX_WAVE: fx->dy += a * sinf(0.5f * i + s * t); break;
    case QV_RICH_FX_SHAKE: {
      // The tick count wraps instead of overflowing an integer conversion.
      double ticks = fmod(floor((double)s * (double)t), 4294967296.0);
      if (ticks < 0) ticks += 4294967296.0;
      uint32_t tick = (uint32_t)ticks;
      fx->dx += a * signed_unit(mix(glyph_index, tick * 2u));
      fx->dy += a * signed_unit(mix(glyph_index, tick * 2u + 1u));
      break;
    }
    case QV_RICH_FX_RAINBOW: {
      double h = fmod(0.07 * (double)glyph_index + (double)s * (double)t, 1.0);
      if (!isfinite(h)) h = 0.0;
      if (h < 0.0) h += 1.0;
      hue_to_rgb((float)h, &fx->r, &fx->g, &fx->b);
      break;
    }
    case QV_RICH_FX_PULSE: fx->scale *= fmaxf(0.0f, 1.0f + a * sinf(s * t)); break;
    case QV_RICH_FX_REVEAL: {
      float c = (has_speed && s > 0.0f) ? 1.0f / s : 0.3f;
      float k = clamp01((t - 0.05f * i) / c);
      fx->a *= k;
      if (k <= 0.0f) fx->visible = false;
      break;
    }
    case QV_RICH_FX_BOUNCE: fx->dy += -a * fabsf(sinf(0.5f * i + s * t)); break;
    case QV_RICH_FX_FLASH: {
      float d = clamp01(a * (0.5f + 0.5f * sinf(s * t)));
      fx->r += d * (1.0f - fx->r);
      fx->g += d * (1.0f - fx->g);
      fx->b += d * (1.0f - fx->b);
      break;
    }
    case QV_RICH_FX_SWAY: fx->dx += a * sinf(0.5f * i + s * t); break;
    default: break;
  }
  // Whatever the inputs, the glyph stays drawable: a value that is not
  // finite falls back to the neutral one.
  if (!isfinite(fx->dx)) fx->dx = 0.0f;
  if (!isfinite(fx->dy)) fx->dy = 0.0f;
  if (!isfinite(fx->scale)) fx->scale = 1.0f;
  float* channels[4] = {&fx->r, &fx->g, &fx->b, &fx->a};
  for (float* c : channels)
    if (!isfinite(*c)) *c = 1.0f;
}
