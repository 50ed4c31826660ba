// The scene's textures, drawn by code: cavity maps (soft grey grain with a
// faint hatch, white where a surface is open), the paper's graphite tooth,
// the tram palette, the stop sign, the stop clock, the tram token and the
// 2 x 2 atlas of comic ink splats. Tiling images wrap seamlessly; drawn
// images are anti-aliased by distance to their shapes' edges.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "tools/qvpack/buf.h"
#include "tools/qvpack/scene_meshes.h"

namespace {

const float kPi = 3.14159265358979f;

uint32_t hash32(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

float lattice(int x, int y, int period, uint32_t seed) {
  x = ((x % period) + period) % period;
  y = ((y % period) + period) % period;
  return float(hash32(uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ seed) & 0xFFFF) / 65535.0f;
}

// Tiling value noise: `period` cells across the image.
float noise(float u, float v, int period, uint32_t seed) {
  float x = u * float(period), y = v * float(period);
  int x0 = int(floorf(x)), y0 = int(floorf(y));
  float fx = x - float(x0), fy = y - float(y0);
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  float a = lattice(x0, y0, period, seed), b = lattice(x0 + 1, y0, period, seed);
  float c = lattice(x0, y0 + 1, period, seed), d = lattice(x0 + 1, y0 + 1, period, seed);
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
float smooth(float e0, float e1, float x) {
  float t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
uint8_t byte(float v) { return uint8_t(lroundf(clamp01(v) * 255.0f)); }

void alloc(qvpack_image* img, uint32_t w, uint32_t h) {
  img->width = w;
  img->height = h;
  img->rgba = static_cast<uint8_t*>(qvpack_calloc(size_t(w) * h * 4 + 1, 1, "scene image"));
}

void put(qvpack_image* img, uint32_t x, uint32_t y, float r, float g, float b, float a) {
  uint8_t* p = img->rgba + (size_t(y) * img->width + x) * 4;
  p[0] = byte(r), p[1] = byte(g), p[2] = byte(b), p[3] = byte(a);
}

// Source-over of a colour with coverage a onto a pixel.
void blend(qvpack_image* img, uint32_t x, uint32_t y, const float c[3], float a) {
  uint8_t* p = img->rgba + (size_t(y) * img->width + x) * 4;
  float da = p[3] / 255.0f, oa = a + da * (1 - a);
  for (int k = 0; k < 3; ++k) {
    float d = p[k] / 255.0f;
    float v = oa > 0 ? (c[k] * a + d * da * (1 - a)) / oa : 0;
    p[k] = byte(v);
  }
  p[3] = byte(oa);
}

// >>tiling grey maps
void cavity(qvpack_image* img, uint32_t seed, int period, float hatch) {
  alloc(img, 128, 128);
  for (uint32_t y = 0; y < 128; ++y)
    for (uint32_t x = 0; x < 128; ++x) {
      float u = (float(x) + 0.5f) / 128.0f, v = (float(y) + 0.5f) / 128.0f;
      float n = 0.6f * noise(u, v, period, seed) + 0.3f * noise(u, v, period * 2, seed + 1) +
                0.1f * noise(u, v, period * 8, seed + 2);
      // diagonal hatch that repeats 8 times across the tile
      float h = 0.5f + 0.5f * sinf(2 * kPi * 8.0f * (u + v));
      float value = 0.82f + 0.22f * (n - 0.5f) - hatch * smooth(0.6f, 1.0f, h) * smooth(0.45f, 0.7f, n);
      put(img, x, y, value, value, value, 1);
    }
}

void graphite_tooth(qvpack_image* img) {
  alloc(img, 128, 128);
  for (uint32_t y = 0; y < 128; ++y)
    for (uint32_t x = 0; x < 128; ++x) {
      float u = (float(x) + 0.5f) / 128.0f, v = (float(y) + 0.5f) / 128.0f;
      float n = 0.5f * noise(u, v, 32, 91) + 0.35f * noise(u, v, 64, 92) + 0.15f * noise(u, v, 16, 93);
      float value = 0.5f + 0.9f * (n - 0.5f);
      put(img, x, y, value, value, value, 1);
    }
}

void tram_palette(qvpack_image* img) {
  static const float cells[QVPACK_TRAM_PALETTE_CELLS][3] = {
      {0.80f, 0.16f, 0.13f}, {0.92f, 0.88f, 0.78f}, {0.21f, 0.2f, 0.21f},  {0.26f, 0.31f, 0.35f},
      {0.55f, 0.55f, 0.56f}, {0.98f, 0.92f, 0.70f}, {0.42f, 0.28f, 0.19f}, {0.08f, 0.08f, 0.08f},
      {0.78f, 0.60f, 0.28f},
  };
  alloc(img, QVPACK_TRAM_PALETTE_CELLS, 1);
  for (uint32_t i = 0; i < QVPACK_TRAM_PALETTE_CELLS; ++i) put(img, i, 0, cells[i][0], cells[i][1], cells[i][2], 1);
}

// >>drawn images
// Coverage of a disc of radius r (pixels) at distance d.
float disc(float d, float r) { return clamp01(r - d + 0.5f); }

void stop_sign(qvpack_image* img) {
  // A round stop sign: dark rim, yellow field, a green "H", transparent corners.
  alloc(img, 128, 128);
  const float yellow[3] = {0.96f, 0.80f, 0.18f}, green[3] = {0.10f, 0.45f, 0.28f}, rim[3] = {0.12f, 0.12f, 0.12f};
  const float white[3] = {0.97f, 0.96f, 0.92f};
  for (uint32_t y = 0; y < 128; ++y)
    for (uint32_t x = 0; x < 128; ++x) {
      float dx = float(x) + 0.5f - 64, dy = float(y) + 0.5f - 64, d = sqrtf(dx * dx + dy * dy);
      blend(img, x, y, rim, disc(d, 62));
      blend(img, x, y, white, disc(d, 57));
      blend(img, x, y, yellow, disc(d, 52));
      // the H: two bars and a crossbar
      float ax = fabsf(dx), ay = fabsf(dy);
      float bar = clamp01(0.5f + (8 - fabsf(ax - 20))) * clamp01(0.5f + (32 - ay));
      float cross = clamp01(0.5f + (20 - ax)) * clamp01(0.5f + (6 - ay));
      blend(img, x, y, green, fmaxf(bar, cross));
    }
}

void stop_clock(qvpack_image* img) {
  alloc(img, 128, 128);
  const float face[3] = {0.96f, 0.95f, 0.91f}, ink[3] = {0.1f, 0.1f, 0.1f}, red[3] = {0.75f, 0.15f, 0.12f};
  for (uint32_t y = 0; y < 128; ++y)
    for (uint32_t x = 0; x < 128; ++x) {
      float dx = float(x) + 0.5f - 64, dy = float(y) + 0.5f - 64, d = sqrtf(dx * dx + dy * dy);
      blend(img, x, y, ink, disc(d, 62));
      blend(img, x, y, face, disc(d, 56));
      // twelve ticks
      float a = atan2f(dx, -dy);
      float sector = a / (2 * kPi) * 12.0f;
      float off = fabsf(sector - roundf(sector)) * (2 * kPi / 12.0f) * d;  // arc distance to the tick line
      bool major = (int(lroundf(sector)) % 3) == 0;
      float tick = clamp01(0.5f + ((major ? 3.0f : 1.6f) - off)) * clamp01(0.5f + (52 - d)) *
                   clamp01(0.5f + (d - (major ? 40.0f : 45.0f)));
      blend(img, x, y, ink, tick);
      // hands at ten past ten: distance to two segments from the centre
      struct Hand {
        float angle, len, width;
        const float* color;
      } hands[3] = {{-2 * kPi * 2.0f / 12.0f, 28, 3.2f, ink}, {2 * kPi * 2.0f / 12.0f, 42, 2.4f, ink},
                    {2 * kPi * 7.0f / 12.0f, 44, 1.1f, red}};
      for (const Hand& h : hands) {
        float hx = sinf(h.angle), hy = -cosf(h.angle);
        float t = fmaxf(0.0f, fminf(h.len, dx * hx + dy * hy));
        float ex = dx - hx * t, ey = dy - hy * t;
        blend(img, x, y, h.color, clamp01(0.5f + h.width - sqrtf(ex * ex + ey * ey)));
      }
      blend(img, x, y, ink, disc(d, 4));
    }
}

void tram_token(qvpack_image* img) {
  // A brass token with a rim and a tram's front in the middle.
  alloc(img, 64, 64);
  const float rim[3] = {0.55f, 0.38f, 0.10f}, gold[3] = {0.95f, 0.74f, 0.25f}, mark[3] = {0.62f, 0.44f, 0.12f};
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      float dx = float(x) + 0.5f - 32, dy = float(y) + 0.5f - 32, d = sqrtf(dx * dx + dy * dy);
      blend(img, x, y, rim, disc(d, 31));
      float shine = 0.9f + 0.2f * clamp01(0.5f - (dx + dy) / 60.0f);
      const float g[3] = {gold[0] * shine, gold[1] * shine, gold[2] * shine};
      blend(img, x, y, g, disc(d, 27));
      blend(img, x, y, rim, clamp01(0.5f + (1.2f - fabsf(d - 22))));
      // the tram front: a rounded box with a window, and its pole
      float bx = fabsf(dx), by = dy - 3;
      float body = clamp01(0.5f + (10 - bx)) * clamp01(0.5f + (11 - fabsf(by)));
      float window = clamp01(0.5f + (7 - bx)) * clamp01(0.5f + (3.5f - fabsf(by + 4)));
      float pole = clamp01(0.5f + (1.2f - fabsf(dx + (dy + 8) * 0.4f))) * clamp01(0.5f + (-8 - dy)) *
                   clamp01(0.5f + (dy + 16));
      blend(img, x, y, mark, fmaxf(body * (1 - window), pole));
    }
}

// Comic ink splats, one per 128 x 128 cell: a lumpy main blot, a few
// droplets and streaks; white on transparent (the shader colours them).
void ink_atlas(qvpack_image* img) {
  alloc(img, 256, 256);
  const float white[3] = {1, 1, 1};
  for (int cell = 0; cell < 4; ++cell) {
    uint32_t ox = uint32_t(cell % 2) * 128, oy = uint32_t(cell / 2) * 128;
    uint32_t seed = 0x51A7u + uint32_t(cell) * 977u;
    float lobes[7], phase[7];
    for (int k = 0; k < 7; ++k) {
      lobes[k] = 0.03f + 0.07f * float(hash32(seed + uint32_t(k)) & 0xFF) / 255.0f;
      phase[k] = 2 * kPi * float(hash32(seed + 100u + uint32_t(k)) & 0xFF) / 255.0f;
    }
    float drops[9][3];
    for (int k = 0; k < 9; ++k) {
      uint32_t hsh = hash32(seed + 300u + uint32_t(k));
      float a = 2 * kPi * float(hsh & 0xFF) / 255.0f, r = 0.36f + 0.1f * float((hsh >> 8) & 0xFF) / 255.0f;
      drops[k][0] = r * cosf(a), drops[k][1] = r * sinf(a);
      drops[k][2] = 0.018f + 0.035f * float((hsh >> 16) & 0xFF) / 255.0f;
    }
    for (uint32_t y = 0; y < 128; ++y)
      for (uint32_t x = 0; x < 128; ++x) {
        float u = (float(x) + 0.5f) / 128.0f - 0.5f, v = (float(y) + 0.5f) / 128.0f - 0.5f;
        float d = sqrtf(u * u + v * v), a = atan2f(v, u);
        float r = 0.25f;
        for (int k = 0; k < 7; ++k) r += lobes[k] * 0.5f * sinf(a * float(k + 2) + phase[k]);
        float cover = clamp01(0.5f + (r - d) * 128.0f);
        for (const auto& dr : drops) {
          float ex = u - dr[0], ey = v - dr[1];
          cover = fmaxf(cover, clamp01(0.5f + (dr[2] - sqrtf(ex * ex + ey * ey)) * 128.0f));
        }
        // keep a clear margin so cells do not bleed into each other
        cover *= clamp01((0.49f - fmaxf(fabsf(u), fabsf(v))) * 60.0f);
        blend(img, ox + x, oy + y, white, cover);
      }
  }
}

struct SceneImage {
  const char* name;
  int kind;
  uint32_t seed;
};

const SceneImage kImages[] = {
    {"city_m03_hero_cavity", 0, 11},  {"city_m03_side_cavity", 0, 12}, {"lever_cavity", 0, 13},
    {"tribune_cavity", 0, 14},        {"barrier_cavity", 0, 15},       {"catenary_pole_cavity", 0, 16},
    {"graphite_tooth", 1, 0},         {"tram_v2_palette", 2, 0},       {"stop_sign_h", 3, 0},
    {"stop_clock", 4, 0},             {"tram_token", 5, 0},            {"comic_ink_atlas", 6, 0},
};

}  // namespace

bool qvpack_gen_scene_image(const char* name, qvpack_image* out) {
  memset(out, 0, sizeof *out);
  for (const SceneImage& im : kImages) {
    if (strcmp(im.name, name) != 0) continue;
    switch (im.kind) {
      case 0: cavity(out, im.seed, 8, im.seed == 11 ? 0.12f : 0.08f); break;
      case 1: graphite_tooth(out); break;
      case 2: tram_palette(out); break;
      case 3: stop_sign(out); break;
      case 4: stop_clock(out); break;
      case 5: tram_token(out); break;
      default: ink_atlas(out); break;
    }
    return true;
  }
  return false;
}

const char* qvpack_scene_image_name(uint32_t i) {
  return i < sizeof kImages / sizeof kImages[0] ? kImages[i].name : nullptr;
}
