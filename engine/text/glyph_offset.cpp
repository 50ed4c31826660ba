// Weight variants: contours are moved along their normals so that positive
// distances thicken the ink (outer contours grow, holes shrink). A shrinking
// contour is limited by a thickness measure (twice its area over its
// perimeter) and a self-intersection test, and dropped when it would vanish;
// self-intersections of an offset contour are split off and loops that turn
// the wrong way are discarded. The work is done on the control polygon,
// which for the small offsets of synthetic bold follows the curves closely.
#include <math.h>
#include <string.h>

#include "engine/text/font_internal.h"

namespace {

enum {
  kMaxCrossings = 64,
  kMaxCrossingsPerEdge = 8,
  kMaxLoops = 2 * kMaxCrossings + 2,
};

font_outline g_result;
font_point g_work[FONT_MAX_OUTLINE_POINTS];
font_point g_test[FONT_MAX_OUTLINE_POINTS];

float signed_area(const font_point* p, uint32_t n) {
  double a = 0.0;
  for (uint32_t i = 0; i < n; ++i) {
    const font_point& u = p[i];
    const font_point& v = p[(i + 1) % n];
    a += (double)u.x * v.y - (double)v.x * u.y;
  }
  return (float)(0.5 * a);
}

float perimeter(const font_point* p, uint32_t n) {
  double s = 0.0;
  for (uint32_t i = 0; i < n; ++i) {
    const font_point& u = p[i];
    const font_point& v = p[(i + 1) % n];
    s += hypot((double)v.x - u.x, (double)v.y - u.y);
  }
  return (float)s;
}

// Moves every point by `d` along the left normal of the contour's direction,
// joining the two edge normals at each point with a limited miter.
void offset_polygon(const font_point* in, uint32_t n, float d, font_point* out) {
  for (uint32_t i = 0; i < n; ++i) {
    const font_point& p = in[i];
    // The nearest distinct neighbours on both sides.
    uint32_t a = (i + n - 1) % n, b = (i + 1) % n;
    for (uint32_t k = 0; k < n && in[a].x == p.x && in[a].y == p.y; ++k) a = (a + n - 1) % n;
    for (uint32_t k = 0; k < n && in[b].x == p.x && in[b].y == p.y; ++k) b = (b + 1) % n;
    float e1x = p.x - in[a].x, e1y = p.y - in[a].y;
    float e2x = in[b].x - p.x, e2y = in[b].y - p.y;
    float l1 = sqrtf(e1x * e1x + e1y * e1y), l2 = sqrtf(e2x * e2x + e2y * e2y);
    out[i] = p;
    if (l1 <= 0.0f || l2 <= 0.0f) continue;
    float n1x = -e1y / l1, n1y = e1x / l1;
    float n2x = -e2y / l2, n2y = e2x / l2;
    float mx = n1x + n2x, my = n1y + n2y;
    float ml = sqrtf(mx * mx + my * my);
    float factor = 1.0f;
    if (ml < 1e-4f) {
      mx = n1x;
      my = n1y;
    } else {
      mx /= ml;
      my /= ml;
      float c = mx * n1x + my * n1y;
      factor = c > 1.0f / 3.0f ? 1.0f / c : 3.0f;  // miter limit 3
    }
    out[i].x = p.x + mx * d * factor;
    out[i].y = p.y + my * d * factor;
  }
}

// Crossing of segments p1-p2 and p3-p4 strictly inside both, with the
// parameters along each.
bool segments_cross(const font_point& p1, const font_point& p2, const font_point& p3, const font_point& p4, float* t,
                    float* u) {
  float rx = p2.x - p1.x, ry = p2.y - p1.y;
  float sx = p4.x - p3.x, sy = p4.y - p3.y;
  float den = rx * sy - ry * sx;
  if (fabsf(den) < 1e-12f) return false;
  float qx = p3.x - p1.x, qy = p3.y - p1.y;
  float a = (qx * sy - qy * sx) / den;
  float b = (qx * ry - qy * rx) / den;
  if (a <= 1e-6f || a >= 1.0f - 1e-6f || b <= 1e-6f || b >= 1.0f - 1e-6f) return false;
  *t = a;
  *u = b;
  return true;
}

bool self_intersects(const font_point* p, uint32_t n) {
  if (n < 4) return false;
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;  // adjacent through the closing edge
      float t, u;
      if (segments_cross(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n], &t, &u)) return true;
    }
  }
  return false;
}

bool intersects_at(const font_point* in, uint32_t n, float d) {
  offset_polygon(in, n, d, g_test);
  return self_intersects(g_test, n);
}

bool append_contour(font_outline* o, const font_point* p, uint32_t n) {
  if (n < 2 || o->contour_count >= FONT_MAX_OUTLINE_CONTOURS || o->point_count + n > FONT_MAX_OUTLINE_POINTS)
    return false;
  memcpy(o->points + o->point_count, p, n * sizeof(font_point));
  o->point_count += n;
  o->contour_end[o->contour_count++] = (uint16_t)o->point_count;
  return true;
}

// Splits a self-intersecting polygon at its crossings and keeps the loops
// that turn like the original. False (nothing appended) beyond the limits.
bool append_split(font_outline* o, const font_point* p, uint32_t n, float orientation) {
  // Count crossings first; beyond the limits the contour is used unsplit.
  uint32_t total = 0;
  uint8_t per_edge[FONT_MAX_OUTLINE_POINTS] = {};
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;
      float t, u;
      if (!segments_cross(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n], &t, &u)) continue;
      if (++total > kMaxCrossings || ++per_edge[i] > kMaxCrossingsPerEdge || ++per_edge[j] > kMaxCrossingsPerEdge)
        return false;
    }
  if (total == 0) return append_contour(o, p, n);
  // Repeatedly cut off the loop between the first crossing found: loop
  // [X, i+1 .. j] and the rest [X, j+1 .. i].
  static font_point stack_points[FONT_MAX_OUTLINE_POINTS * 2];
  struct span {
    uint32_t at, n;
  };
  span stack[kMaxLoops];
  uint32_t depth = 0, used = 0;
  memcpy(stack_points, p, n * sizeof(font_point));
  stack[depth++] = {0, n};
  used = n;
  uint32_t loops = 0;
  while (depth > 0) {
    span s = stack[--depth];
    const font_point* q = stack_points + s.at;
    bool split = false;
    for (uint32_t i = 0; i < s.n && !split; ++i)
      for (uint32_t j = i + 2; j < s.n && !split; ++j) {
        if (i == 0 && j == s.n - 1) continue;
        float t, u;
        const font_point &a = q[i], &b = q[(i + 1) % s.n];
        if (!segments_cross(a, b, q[j], q[(j + 1) % s.n], &t, &u)) continue;
        font_point x = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), true};
        uint32_t n1 = j - i + 1, n2 = s.n - (j - i) + 1;
        if (used + n1 + n2 > FONT_MAX_OUTLINE_POINTS * 2 || depth + 2 > kMaxLoops || ++loops > kMaxLoops)
          return false;
        font_point* l1 = stack_points + used;
        l1[0] = x;
        for (uint32_t k = 1; k < n1; ++k) l1[k] = q[i + k];
        font_point* l2 = l1 + n1;
        l2[0] = x;
        for (uint32_t k = 1; k < n2; ++k) l2[k] = q[(j + k) % s.n];
        stack[depth++] = {used, n1};
        stack[depth++] = {used + n1, n2};
        used += n1 + n2;
        split = true;
      }
    if (split) continue;
    float area = signed_area(q, s.n);
    if (area * orientation > 0.0f) append_contour(o, q, s.n);
  }
  return true;
}

}  // namespace

void font_outline_offset(font_outline* o, float distance) {
  if (distance == 0.0f || o->contour_count == 0) return;
  // Which side the ink lies on follows from the largest contour's turn.
  float dominant = 0.0f;
  uint32_t begin = 0;
  for (uint32_t c = 0; c < o->contour_count; ++c) {
    float a = signed_area(o->points + begin, o->contour_end[c] - begin);
    if (fabsf(a) > fabsf(dominant)) dominant = a;
    begin = o->contour_end[c];
  }
  if (dominant == 0.0f) return;
  // Outer contours turn like the dominant one; moving left of a clockwise
  // contour grows it.
  float along_left = dominant < 0.0f ? distance : -distance;
  g_result.point_count = 0;
  g_result.contour_count = 0;
  begin = 0;
  for (uint32_t c = 0; c < o->contour_count; ++c) {
    const font_point* p = o->points + begin;
    uint32_t n = o->contour_end[c] - begin;
    begin = o->contour_end[c];
    float area = signed_area(p, n);
    if (n < 3 || area == 0.0f) {
      append_contour(&g_result, p, n);
      continue;
    }
    bool shrinks = area * along_left > 0.0f;
    float applied = fabsf(distance);
    if (shrinks) {
      float thickness = 2.0f * fabsf(area) / fmaxf(perimeter(p, n), 1e-6f);
      if (thickness <= 0.0f) {
        append_contour(&g_result, p, n);
        continue;
      }
      float sign = along_left > 0.0f ? 1.0f : -1.0f;
      float safe;
      if (!intersects_at(p, n, sign * 2.0f * 0.98f * thickness)) {
        safe = thickness;
      } else {
        float lo = 0.0f, hi = 0.98f * thickness;
        for (int step = 0; step < 20; ++step) {
          float mid = 0.5f * (lo + hi);
          if (intersects_at(p, n, sign * 2.0f * mid))
            hi = mid;
          else
            lo = mid;
        }
        safe = lo;
      }
      applied = fminf(applied, 1.3f * safe);
      if (thickness <= 0.5f * applied) continue;  // the contour would vanish
    }
    offset_polygon(p, n, along_left > 0.0f ? applied : -applied, g_work);
    // A shrunk contour that turned inside out would draw ink where the hole was.
    if (shrinks && signed_area(g_work, n) * area <= 0.0f) continue;
    uint32_t points = g_result.point_count, contours = g_result.contour_count;
    if (!append_split(&g_result, g_work, n, area)) {
      g_result.point_count = points;
      g_result.contour_count = contours;
      append_contour(&g_result, g_work, n);
    }
  }
  *o = g_result;
}
