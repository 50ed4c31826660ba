// The game view record and the orthographic ground projection of the scene
// camera.
#include "game/runtime/game_view.h"

#include <math.h>

namespace {
const double kPi = 3.14159265358979323846;
// Portrait windows narrower than square: the half-width shrinks to the
// track's outer rail and a little (6.6 m) at 9:16, and the view slides so
// its bottom edge meets the stop platform's front; the block then fills the
// window up to the HUD's button column, the rank's call-out over the roofs.
const float kPortraitHalfWidth = 6.6f;
const float kPortraitBottomZ = -10.5f;
const float kPortraitFullAspect = 0.5625f;
}

void game_view_compute(GameViewRecord* view, int32_t width, int32_t height) {
  float aspect = (width > 0 && height > 0) ? (float)width / (float)height : 16.0f / 9.0f;
  float d = (aspect - 1.0f) / (1.3f - 1.0f);
  d = d < 0.0f ? 0.0f : (d > 1.0f ? 1.0f : d);
  float s = d * d * (3.0f - 2.0f * d);
  float e = 52.0f - 7.0f * s;
  float h = -0.38f + s * (0.38f - 0.72f);
  float l = 10.4f + s * (11.875f - 10.4f);
  float w = (1.0f - aspect) / (1.0f - kPortraitFullAspect);
  w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
  l += w * (kPortraitHalfWidth - l);
  float er = (float)(e * kPi / 180.0);
  float t = 1.6f / tanf(er) + 4.59f + 0.15f + 6.3f;
  float u = 1.8000002f / (h + 1.0f);
  float v = t / (1.0f - h);
  float a = l / (aspect * sinf(er));
  float m = u > v ? u : v;
  m = m > a ? m : a;
  if (w > 0.0f) {
    // The bottom edge's ground z is -6.3 - m (h + 1).
    float fit = (-6.3f - kPortraitBottomZ) / m - 1.0f;
    if (fit < h) h += w * (fit - h);
  }
  view->portrait = aspect < 1.15f;
  view->aspect = aspect;
  view->elevation_deg = e;
  view->target_z = -6.3f - m * h;
  view->half_height = sinf(er) * m;
  view->half_width = aspect * view->half_height;
}

static bool projectable(const GameViewRecord* view, int32_t width, int32_t height, float* sin_e) {
  if (!view || width <= 0 || height <= 0) return false;
  // Written as negated comparisons so that NaN is refused too.
  if (!(view->half_width > 0.0f) || !(view->half_height > 0.0f)) return false;
  *sin_e = sinf((float)(view->elevation_deg * kPi / 180.0));
  return fabsf(*sin_e) > 1e-5f;
}

bool game_view_pointer_to_ground(const GameViewRecord* view, int32_t width, int32_t height, float px, float py,
                                 float* x, float* z) {
  float sin_e = 0.0f;
  if (!projectable(view, width, height, &sin_e)) return false;
  if (!isfinite(px) || !isfinite(py)) return false;
  *x = -(2.0f * px / (float)width - 1.0f) * view->half_width;
  *z = (1.0f - 2.0f * py / (float)height) * view->half_height / sin_e + view->target_z;
  return true;
}

bool game_view_ground_to_pointer(const GameViewRecord* view, int32_t width, int32_t height, float x, float z,
                                 float* px, float* py) {
  float sin_e = 0.0f;
  if (!projectable(view, width, height, &sin_e)) return false;
  if (!isfinite(x) || !isfinite(z)) return false;
  *px = (1.0f - x / view->half_width) * 0.5f * (float)width;
  *py = (1.0f - (z - view->target_z) * sin_e / view->half_height) * 0.5f * (float)height;
  return true;
}
