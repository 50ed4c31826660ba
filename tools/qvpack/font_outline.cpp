/*
 * Rounds drawing commands to 16-bit points, checks them and serialises the result.
 * qvpack_outline_build feeds each command through push_point into one shared point array, while
 * the builder remembers where the open contour starts; close_contour then trims or discards that
 * tail and records its end index. The curve counter and the encoder rely on what a successful
 * build leaves: ascending ends, at least three points a contour and steps that fit an i16. A
 * failed build frees the outline and leaves it zeroed.
 */
#include "tools/qvpack/font_outline.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void qvpack_outline_free(qvpack_outline* o) {
  free(o->points);
  free(o->contour_end);
  // Zeroing drops the stale pointers and counts, so a second free does nothing.
  memset(o, 0, sizeof *o);
}

// >>building
struct builder {
  qvpack_outline* o;
  uint32_t start;  // first point of the open contour
  bool open;
  // Sticky: the first bad point ends the build loop, and the error is reported after it.
  bool range_error;
};

static void push_point(builder* b, double x, double y, bool on) {
  long ix = lround(x), iy = lround(y);
  // The test runs on the rounded long, before the cast to int16_t could wrap.
  if (ix < -32768 || ix > 32767 || iy < -32768 || iy > 32767) {
    b->range_error = true;
    return;
  }
  qvpack_outline* o = b->o;
  qvpack_reserve_one(&o->points, o->point_count, &o->point_cap, 64u, "qvpack_outline_build");
  o->points[o->point_count++] = {int16_t(ix), int16_t(iy), uint8_t(on ? 1 : 0)};
}

static const qvpack_outline_point* last_point(const builder* b) {
  return b->o->point_count > b->start ? &b->o->points[b->o->point_count - 1] : nullptr;
}

// Ends the open contour: drops the explicit closing point and contours that
// enclose nothing.
static void close_contour(builder* b) {
  if (!b->open) return;
  b->open = false;
  qvpack_outline* o = b->o;
  uint32_t n = o->point_count - b->start;
  const qvpack_outline_point* first = &o->points[b->start];
  if (n >= 2) {
    const qvpack_outline_point* last = &o->points[o->point_count - 1];
    // Only an on-curve point can be the closing duplicate; an off-curve one there still bends the
    // last curve. Points (0,0) (10,0) (10,10) (0,0) become three.
    if (last->on && last->x == first->x && last->y == first->y) {
      --o->point_count;
      --n;
    }
  }
  if (n < 3) {
    // Rewinds over the dropped contour, so the next one reuses its slots and the ends stay
    // contiguous.
    o->point_count = b->start;
    return;
  }
  qvpack_reserve_one(&o->contour_end, o->contour_count, &o->contour_cap, 64u, "qvpack_outline_build");
  o->contour_end[o->contour_count++] = o->point_count;
}

static void cubic_to_quads(builder* b, double x0, double y0, const qvpack_shape_vertex* v) {
  const double p[4][2] = {
      {x0, y0}, {double(v->cx), double(v->cy)}, {double(v->cx1), double(v->cy1)}, {double(v->x), double(v->y)}};
  // Distance of a single quadratic from the cubic ~ sqrt(3)/36 |P3 - 3P2 + 3P1 - P0|,
  // shrinking with the cube of the number of pieces.
  double dx = p[3][0] - 3 * p[2][0] + 3 * p[1][0] - p[0][0];
  double dy = p[3][1] - 3 * p[2][1] + 3 * p[1][1] - p[0][1];
  double e = sqrt(3.0) / 36.0 * sqrt(dx * dx + dy * dy);
  // The error falls with the cube of the piece count, hence the cube root. A difference vector of
  // length 1000 gives e = 48.1, cbrt(96.2) = 4.58, so 5 pieces.
  int pieces = int(ceil(cbrt(e / 0.5)));
  if (pieces < 1) pieces = 1;
  if (pieces > 16) pieces = 16;
  auto at = [&](double t, int c) {
    double u = 1 - t;
    return u * u * u * p[0][c] + 3 * u * u * t * p[1][c] + 3 * u * t * t * p[2][c] + t * t * t * p[3][c];
  };
  auto slope = [&](double t, int c) {
    double u = 1 - t;
    return 3 * (u * u * (p[1][c] - p[0][c]) + 2 * u * t * (p[2][c] - p[1][c]) + t * t * (p[3][c] - p[2][c]));
  };
  for (int k = 0; k < pieces; ++k) {
    double t0 = double(k) / pieces, t1 = double(k + 1) / pieces, h = (t1 - t0) / 3;
    double q[4][2];
    for (int c = 0; c < 2; ++c) {
      q[0][c] = at(t0, c);
      // The last piece takes the exact end point, not an evaluated one, so close_contour can match
      // it with the contour's start.
      q[3][c] = k + 1 == pieces ? p[3][c] : at(t1, c);
      q[1][c] = q[0][c] + h * slope(t0, c);
      q[2][c] = q[3][c] - h * slope(t1, c);
    }
    // Averages the control points implied by each end, (3*q1 - q0)/2 and (3*q2 - q3)/2; they agree
    // when the piece is really a quadratic.
    double cx = (3 * (q[1][0] + q[2][0]) - q[0][0] - q[3][0]) / 4;
    double cy = (3 * (q[1][1] + q[2][1]) - q[0][1] - q[3][1]) / 4;
    push_point(b, cx, cy, false);
    push_point(b, q[3][0], q[3][1], true);
  }
}

bool qvpack_outline_build(const qvpack_shape_vertex* v, size_t count, qvpack_outline* out, char* err, size_t cap) {
  // Overwrites without freeing, so `out` must not own arrays on entry.
  memset(out, 0, sizeof *out);
  builder b = {out, 0, false, false};
  for (size_t i = 0; i < count && !b.range_error; ++i) {
    const qvpack_shape_vertex* s = &v[i];
    if (s->type == QVPACK_SHAPE_MOVE) {
      close_contour(&b);
      // Read after close_contour, which may have lowered point_count.
      b.start = out->point_count;
      b.open = true;
      push_point(&b, s->x, s->y, true);
      continue;
    }
    const qvpack_outline_point* cur = b.open ? last_point(&b) : nullptr;
    if (!cur) {
      snprintf(err, cap, "outline draws before its first move");
      qvpack_outline_free(out);
      return false;
    }
    double x0 = cur->x, y0 = cur->y;
    switch (s->type) {
      case QVPACK_SHAPE_LINE:
        if (s->x == cur->x && s->y == cur->y) break;  // zero-length line
        push_point(&b, s->x, s->y, true);
        break;
      case QVPACK_SHAPE_CURVE:
        push_point(&b, s->cx, s->cy, false);
        push_point(&b, s->x, s->y, true);
        break;
      case QVPACK_SHAPE_CUBIC: cubic_to_quads(&b, x0, y0, s); break;
      default:
        snprintf(err, cap, "unknown outline command %u", s->type);
        qvpack_outline_free(out);
        return false;
    }
  }
  // Checked before the last contour is closed, because its points are incomplete.
  if (b.range_error) {
    snprintf(err, cap, "outline coordinates outside the 16-bit range");
    qvpack_outline_free(out);
    return false;
  }
  close_contour(&b);
  uint32_t begin = 0;
  for (uint32_t c = 0; c < out->contour_count; ++c) {
    if (out->contour_end[c] - begin > QVPACK_CONTOUR_MAX_POINTS) {
      snprintf(err, cap, "a contour has %u points, more than %d", out->contour_end[c] - begin,
               QVPACK_CONTOUR_MAX_POINTS);
      qvpack_outline_free(out);
      return false;
    }
    // Deltas are stored as i16 at most.
    for (uint32_t i = begin + 1; i < out->contour_end[c]; ++i) {
      // Two valid coordinates can still be too far apart: -20000 to 20000 is a step of 40000.
      int dx = out->points[i].x - out->points[i - 1].x, dy = out->points[i].y - out->points[i - 1].y;
      if (dx < -32768 || dx > 32767 || dy < -32768 || dy > 32767) {
        snprintf(err, cap, "outline step (%d, %d) does not fit 16 bits", dx, dy);
        qvpack_outline_free(out);
        return false;
      }
    }
    begin = out->contour_end[c];
  }
  return true;
}

uint32_t qvpack_outline_curve_count(const qvpack_outline* o) {
  uint32_t curves = 0, begin = 0;
  for (uint32_t c = 0; c < o->contour_count; ++c) {
    uint32_t end = o->contour_end[c], n = end - begin;
    for (uint32_t i = 0; i < n; ++i) {
      const qvpack_outline_point* p = &o->points[begin + i];
      const qvpack_outline_point* q = &o->points[begin + (i + 1) % n];
      // An off-curve point followed by an on-curve one belongs to a curve already counted. On,
      // off, off gives 1 + 1 + 0 = 2, the last point wrapping to the first.
      curves += p->on ? 1 : (q->on ? 0 : 1);
    }
    begin = end;
  }
  return curves;
}

// >>encoding
static void put_delta(qvpack_buf* out, int d) {
  // -128 is left out because its byte, 0x80, is the escape mark; it takes three bytes, as 200
  // does.
  if (d >= -127 && d <= 127) {
    qvpack_buf_u8(out, uint8_t(int8_t(d)));
  } else {
    qvpack_buf_u8(out, 0x80);
    qvpack_buf_i16(out, int16_t(d));
  }
}

void qvpack_outline_encode(const qvpack_outline* o, qvpack_buf* out) {
  qvpack_buf_u16(out, uint16_t(o->contour_count));
  uint32_t begin = 0;
  for (uint32_t c = 0; c < o->contour_count; ++c) {
    uint32_t end = o->contour_end[c], n = end - begin;
    qvpack_buf_u16(out, uint16_t(n));
    // Rounds up to whole 16-bit words: 17 points take 4 bytes. Bits are ORed in, so the bytes must
    // start at zero, and they are filled before further appends can move the buffer.
    uint8_t* flags = qvpack_buf_grow(out, 2 * ((n + 15) / 16));
    for (uint32_t i = 0; i < n; ++i)
      if (o->points[begin + i].on) flags[i / 8] |= uint8_t(1u << (i % 8));
    qvpack_buf_i16(out, o->points[begin].x);
    qvpack_buf_i16(out, o->points[begin].y);
    for (uint32_t i = 1; i < n; ++i) {
      put_delta(out, o->points[begin + i].x - o->points[begin + i - 1].x);
      put_delta(out, o->points[begin + i].y - o->points[begin + i - 1].y);
    }
    begin = end;
  }
}
