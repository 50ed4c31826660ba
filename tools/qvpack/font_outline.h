// qvpack glyph outlines: turns a font library's drawing commands (move, line,
// quadratic, cubic) into the FONT blob's contours of on- and off-curve points
// and encodes them (on-curve flag bits, first point, byte deltas with an i16
// escape).
//
// Rules, so that the engine's cyclic curve walk sees exactly the shape:
// lines of zero length are dropped; the explicit closing point (equal to the
// contour's first point) is dropped, the walk closes the contour itself;
// contours of fewer than 3 points enclose nothing and are dropped; cubics are
// split into quadratics (at most 16 a cubic, within half a font unit).
// Every contour starts on the curve.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tools/qvpack/buf.h"

// Same numbering as stb_truetype's vertex types.
enum {
  QVPACK_SHAPE_MOVE = 1,
  QVPACK_SHAPE_LINE = 2,
  QVPACK_SHAPE_CURVE = 3,
  QVPACK_SHAPE_CUBIC = 4,
};
enum { QVPACK_CONTOUR_MAX_POINTS = 4096 };

struct qvpack_shape_vertex {
  uint8_t type;
  int32_t x, y;      // end point
  int32_t cx, cy;    // control (curve), first control (cubic)
  int32_t cx1, cy1;  // second control (cubic)
};

struct qvpack_outline_point {
  int16_t x, y;
  uint8_t on;
};

struct qvpack_outline {
  qvpack_outline_point* points;
  uint32_t point_count, point_cap;
  uint32_t* contour_end;  // exclusive end index of each contour
  uint32_t contour_count, contour_cap;
};

void qvpack_outline_free(qvpack_outline* o);
// Fails (with a reason) on coordinates outside i16 or an over-long contour.
bool qvpack_outline_build(const qvpack_shape_vertex* v, size_t count, qvpack_outline* out, char* err, size_t err_cap);
// Quadratic curves the engine builds from the outline: per contour one per
// on-curve point plus one per pair of neighbouring off-curve points.
uint32_t qvpack_outline_curve_count(const qvpack_outline* o);
// u16 contour count, then per contour: u16 point count, the flag words, the
// first point, the deltas.
void qvpack_outline_encode(const qvpack_outline* o, qvpack_buf* out);
