#include "game/diorama/diorama_view.h"

#include <math.h>

#include <initializer_list>

#include "game/diorama/diorama.h"

namespace {

struct Axes {
  float right[3], up[3];
};

// The camera's right and up axes for a look from `eye` to `target` with the
// world's up; a vertical or empty line of sight falls back to the world axes.
Axes view_axes(const float eye[3], const float target[3]) {
  float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  float fl = sqrtf(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  Axes a = {{1, 0, 0}, {0, 1, 0}};
  if (!(fl > 1e-6f)) return a;
  for (float& v : f) v /= fl;
  // right = forward x up(0, 1, 0)
  float r[3] = {-f[2], 0.0f, f[0]};
  float rl = sqrtf(r[0] * r[0] + r[2] * r[2]);
  if (!(rl > 1e-6f)) return a;
  r[0] /= rl, r[2] /= rl;
  // up = right x forward
  float u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
  for (int i = 0; i < 3; ++i) a.right[i] = r[i], a.up[i] = u[i];
  return a;
}

struct Extent {
  float lo_x, hi_x, lo_y, hi_y;
};

// The points' extent with their clearance and the margins for a window of
// half-height h.
Extent extent_for(const float (*xy)[2], const DioramaFitPoint* points, int32_t count, DioramaFitMargins m, float h) {
  Extent e = {1e30f, -1e30f, 1e30f, -1e30f};
  for (int32_t i = 0; i < count; ++i) {
    float c = 2.0f * h * points[i].pad;
    float side = c + 2.0f * h * m.side;
    e.lo_x = fminf(e.lo_x, xy[i][0] - side);
    e.hi_x = fmaxf(e.hi_x, xy[i][0] + side);
    e.lo_y = fminf(e.lo_y, xy[i][1] - c - 2.0f * h * m.bottom);
    e.hi_y = fmaxf(e.hi_y, xy[i][1] + c + 2.0f * h * m.top);
  }
  return e;
}

bool fits(const Extent& e, float aspect, float h) {
  return e.hi_x - e.lo_x <= 2.0f * aspect * h && e.hi_y - e.lo_y <= 2.0f * h;
}

// A local point of a figure placed at (x, y, z), turned by `yaw` about the
// vertical (local +z runs along (sin yaw, cos yaw)) and scaled by s.
DioramaFitPoint placed(float x, float y, float z, float yaw, float s, float lx, float ly, float lz, float pad) {
  float c = cosf(yaw), n = sinf(yaw);
  return {x + s * (lx * c + lz * n), y + s * ly, z + s * (-lx * n + lz * c), pad};
}

// The tram's hull in its own frame, for every generation: the corners of
// the body up to its roof, and the head of the pole or the pantograph's bow.
const float kTramHull[][3] = {
    {0.55f, 0.0f, 1.35f},  {-0.55f, 0.0f, 1.35f},  {0.55f, 0.0f, -1.35f}, {-0.55f, 0.0f, -1.35f},
    {0.55f, 1.35f, 1.35f}, {-0.55f, 1.35f, 1.35f}, {0.55f, 1.35f, -1.35f}, {-0.55f, 1.35f, -1.35f},
    {0.37f, 2.3f, 0.4f},   {-0.37f, 2.3f, 0.4f},   {0.37f, 2.3f, 0.3f},   {-0.37f, 2.3f, 0.3f},
};
const int32_t kTramHullPoints = int32_t(sizeof kTramHull / sizeof kTramHull[0]);

int32_t add_tram(DioramaFitPoint* out, int32_t n, int32_t cap, float x, float y, float z, float yaw, float s) {
  for (int32_t i = 0; i < kTramHullPoints && n < cap; ++i)
    out[n++] = placed(x, y, z, yaw, s, kTramHull[i][0], kTramHull[i][1], kTramHull[i][2], 0.0f);
  return n;
}

}  // namespace

void diorama_view_point(const float eye[3], const float target[3], const float p[3], float* x, float* y) {
  Axes a = view_axes(eye, target);
  float d[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
  *x = d[0] * a.right[0] + d[1] * a.right[1] + d[2] * a.right[2];
  *y = d[0] * a.up[0] + d[1] * a.up[1] + d[2] * a.up[2];
}

DioramaFrame diorama_fit(const float eye[3], const float target[3], const DioramaFitPoint* points, int32_t count,
                         float aspect, DioramaFitMargins margins) {
  float t[2];
  diorama_view_point(eye, target, target, &t[0], &t[1]);
  DioramaFrame f = {1.0f, t[0], t[1]};
  if (!points || count <= 0 || !(aspect > 0.0f)) return f;
  if (count > DIORAMA_FIT_POINT_CAP) count = DIORAMA_FIT_POINT_CAP;
  float xy[DIORAMA_FIT_POINT_CAP][2];
  for (int32_t i = 0; i < count; ++i) {
    const float p[3] = {points[i].x, points[i].y, points[i].z};
    diorama_view_point(eye, target, p, &xy[i][0], &xy[i][1]);
  }
  // The clearances grow with the window, so search for the smallest
  // half-height that holds everything; a window too small for its own
  // clearances (shares near one half) is given up at the top of the range.
  float lo = 0.0f, hi = 1.0f;
  while (!fits(extent_for(xy, points, count, margins, hi), aspect, hi) && hi < 1e4f) hi *= 2.0f;
  for (int i = 0; i < 40; ++i) {
    float mid = 0.5f * (lo + hi);
    if (fits(extent_for(xy, points, count, margins, mid), aspect, mid))
      hi = mid;
    else
      lo = mid;
  }
  Extent e = extent_for(xy, points, count, margins, hi);
  f.half_height = hi;
  f.center_x = 0.5f * (e.lo_x + e.hi_x);
  f.center_y = 0.5f * (e.lo_y + e.hi_y);
  return f;
}

void diorama_choice_eye(float aspect, float eye[3]) {
  // The three-quarter view: (-7.25, 4.15, 7.35), 11.13 m out, 21.9 degrees
  // up, 44.6 degrees round from +z towards -x.
  const float kDistance = 11.1335f, kLow = 0.38222f, kHigh = 0.61087f, kRound = -0.77894f;
  float t = (aspect - 2.0f) / 1.2f;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  t = t * t * (3.0f - 2.0f * t);
  float up = kLow + t * (kHigh - kLow), round = kRound * (1.0f - t);
  eye[0] = kDistance * cosf(up) * sinf(round);
  eye[1] = kDistance * sinf(up);
  eye[2] = kDistance * cosf(up) * cosf(round);
}

int32_t diorama_choice_points(bool alternate_layout, DioramaFitPoint* out, int32_t cap) {
  int32_t n = 0;
  // The strips' ends, a strip's half-width to either side.
  const float half = 0.31f;
  for (int32_t s = 0; s < DIORAMA_SEGMENTS; ++s) {
    const DioramaSegment& g = kDioramaSegments[s];
    float dx = g.x1 - g.x0, dz = g.z1 - g.z0, len = sqrtf(dx * dx + dz * dz);
    float ox = -dz / len * half, oz = dx / len * half;
    const float ends[2][2] = {{g.x0, g.z0}, {g.x1, g.z1}};
    for (const auto& p : ends)
      for (float side : {-1.0f, 1.0f})
        if (n < cap) out[n++] = {p[0] + side * ox, 0.0f, p[1] + side * oz, 0.0f};
  }
  // The waiting tram, and the tram at the end of either branch (its nose a
  // little past the strip's end).
  DioramaChoiceState st;
  diorama_request r = {};
  r.alternate_layout = alternate_layout ? 1 : 0;
  diorama_choice_state(&r, &st);
  n = add_tram(out, n, cap, st.tram_x, 0.14f, st.tram_z, st.tram_yaw, 0.68f);
  for (int32_t b = DIORAMA_BRANCH_A; b <= DIORAMA_BRANCH_B && n < cap; ++b) {
    const DioramaSegment& g = kDioramaSegments[b];
    float yaw = atan2f(g.x1 - g.x0, g.z1 - g.z0);
    out[n++] = placed(g.x1, 0.14f, g.z1, yaw, 0.68f, 0.0f, 0.9f, 0.6f, 0.0f);
  }
  // The lever: its foot, its handle's top, and the hint anchor with room
  // for the ring the card draws round it.
  float lx, lz;
  diorama_lever_position(alternate_layout, &lx, &lz);
  if (n < cap) out[n++] = {lx, 0.0f, lz, 0.02f};
  if (n < cap) out[n++] = {lx, 1.25f, lz, 0.02f};
  if (n < cap) out[n++] = {lx, 0.55f, lz, DIORAMA_LEVER_RING_PAD};
  return n;
}

float diorama_tram_yaw(float aspect) {
  const float kSide = 0.05f;  // the camera looks along -60.7 degrees: its side, 27 degrees of its end
  float t = (aspect - 1.3f) / 0.7f;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  t = t * t * (3.0f - 2.0f * t);
  return DIORAMA_TRAM_PREVIEW_YAW + t * (kSide - DIORAMA_TRAM_PREVIEW_YAW);
}

int32_t diorama_tram_points(float aspect, DioramaFitPoint* out, int32_t cap) {
  return add_tram(out, 0, cap, DIORAMA_TRAM_PREVIEW_X, DIORAMA_TRAM_PREVIEW_Y, DIORAMA_TRAM_PREVIEW_Z,
                  diorama_tram_yaw(aspect), 1.0f);
}
