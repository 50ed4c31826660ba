// Reading FONT blobs in place: header, the glyph table (sorted by code
// point), kerning pairs and outlines. Every read is checked against the
// blob's size, since a pack may carry anything.
#include <string.h>

#include "engine/text/font_internal.h"

// Turns little-endian FONT bytes into glyph records, kerning values and curve lists without
// copying the blob. font_blob_view must succeed first, because the table readers rely on the glyph
// count it checked; the per-glyph data offsets are checked later, by font_blob_kerning and
// font_blob_outline. A code point goes through font_blob_find to an index, font_blob_glyph to a
// record, font_blob_outline to points and font_outline_curves to quadratics. Nothing is kept
// between calls.
int16_t font_rd16s(const uint8_t* p) { return (int16_t)(uint16_t)(p[0] | p[1] << 8); }
uint16_t font_rd16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t font_rd32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

bool font_blob_view(const uint8_t* data, uint32_t size, font_blob* out) {
  if (!data || size < QV_FONT_HEADER_BYTES) return false;
  if (memcmp(data, "FONT", 4) != 0 || font_rd16(data + 4) != QV_FONT_BLOB_VERSION) return false;
  uint16_t n = font_rd16(data + 6);
  // Summed in 64 bits so that it cannot wrap. Once this holds, an index below glyph_count can be
  // read without another test.
  if ((uint64_t)QV_FONT_HEADER_BYTES + (uint64_t)n * QV_FONT_GLYPH_RECORD_BYTES > size) return false;
  out->data = data;
  out->size = size;
  out->glyph_count = n;
  return true;
}

// The index must be below glyph_count; nothing here tests it.
font_glyph_record font_blob_glyph(const font_blob* blob, uint32_t index) {
  const uint8_t* r = blob->data + QV_FONT_HEADER_BYTES + (size_t)index * QV_FONT_GLYPH_RECORD_BYTES;
  font_glyph_record g;
  g.codepoint = font_rd32(r);
  g.data_offset = font_rd32(r + 4);
  g.advance = font_rd16s(r + 8);
  g.x_min = font_rd16s(r + 10);
  g.y_min = font_rd16s(r + 12);
  g.x_max = font_rd16s(r + 14);
  g.y_max = font_rd16s(r + 16);
  g.curve_count = font_rd16(r + 18);
  g.kerning_count = font_rd16(r + 20);
  return g;
}

int32_t font_blob_find(const font_blob* blob, uint32_t codepoint) {
  int32_t lo = 0, hi = (int32_t)blob->glyph_count - 1;
  const uint8_t* table = blob->data + QV_FONT_HEADER_BYTES;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    uint32_t c = font_rd32(table + (size_t)mid * QV_FONT_GLYPH_RECORD_BYTES);
    if (c == codepoint) return mid;
    if (c < codepoint)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

// Pairs take four bytes each, the right glyph's index and then a signed adjustment, sorted by that
// index. On false the adjustment is left unwritten, so read it only after true.
bool font_blob_kerning(const font_blob* blob, uint32_t left_index, uint32_t right_index, int16_t* adjustment) {
  font_glyph_record g = font_blob_glyph(blob, left_index);
  if (g.kerning_count == 0) return false;
  if ((uint64_t)g.data_offset + 4ull * g.kerning_count > blob->size) return false;
  const uint8_t* pairs = blob->data + g.data_offset;
  int32_t lo = 0, hi = (int32_t)g.kerning_count - 1;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    uint16_t right = font_rd16(pairs + 4 * mid);
    if (right == right_index) {
      *adjustment = font_rd16s(pairs + 4 * mid + 2);
      return true;
    }
    if (right < right_index)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return false;
}

// >>outline
namespace {

// A cursor whose ok flag only ever falls: a read past the end returns 0 and leaves at where it
// was, so callers can do several reads and test once.
struct reader {
  const uint8_t* data;
  uint32_t size;
  uint32_t at;
  bool ok;
};

uint8_t rd_u8(reader* r) {
  if (r->at + 1 > r->size) {
    r->ok = false;
    return 0;
  }
  return r->data[r->at++];
}
uint16_t rd_u16(reader* r) {
  if (r->at + 2 > r->size) {
    r->ok = false;
    return 0;
  }
  uint16_t v = font_rd16(r->data + r->at);
  r->at += 2;
  return v;
}
// A delta component: one signed byte, or 0x80 and the i16 after it.
int32_t rd_delta(reader* r) {
  uint8_t b = rd_u8(r);
  // 0x80 is the escape, so a delta of -128 itself needs the long form. 0xFB gives -5, while 0x80
  // 0x2C 0x01 gives 300.
  if (b == 0x80) return (int16_t)rd_u16(r);
  return (int8_t)b;
}

}  // namespace

// At data_offset come the kerning pairs, then a contour count, then per contour a point count,
// on-curve flags, a 16-bit start point and deltas. On false, out may hold part of the outline.
bool font_blob_outline(const font_blob* blob, const font_glyph_record* glyph, font_outline* out) {
  out->point_count = 0;
  out->contour_count = 0;
  reader r = {blob->data, blob->size, glyph->data_offset, true};
  if ((uint64_t)glyph->data_offset + 4ull * glyph->kerning_count > blob->size) return false;
  r.at += 4u * glyph->kerning_count;
  uint16_t contours = rd_u16(&r);
  if (!r.ok || contours > FONT_MAX_OUTLINE_CONTOURS) return false;
  for (uint32_t c = 0; c < contours; ++c) {
    uint16_t n = rd_u16(&r);
    if (!r.ok || n == 0 || n > 4096 || out->point_count + n > FONT_MAX_OUTLINE_POINTS) return false;
    // One bit per point, padded to whole 16-bit words: 17 points take 4 bytes.
    uint32_t flag_bytes = 2u * ((n + 15u) / 16u);
    if (r.at + flag_bytes > r.size) return false;
    const uint8_t* flags = r.data + r.at;
    r.at += flag_bytes;
    int32_t x = (int16_t)rd_u16(&r);
    int32_t y = (int16_t)rd_u16(&r);
    for (uint32_t i = 0; i < n && r.ok; ++i) {
      if (i > 0) {
        x += rd_delta(&r);
        y += rd_delta(&r);
      }
      font_point* p = &out->points[out->point_count++];
      p->x = (float)x;
      p->y = (float)y;
      p->on = (flags[i / 8] >> (i % 8)) & 1u;
    }
    if (!r.ok) return false;
    out->contour_end[out->contour_count++] = (uint16_t)out->point_count;
  }
  return true;
}

// >>curves
namespace {

struct curve_sink {
  font_curve* curves;
  uint32_t cap;
  uint32_t count;
};

void emit(curve_sink* s, float x0, float y0, float x1, float y1, float x2, float y2) {
  if (x0 == x2 && y0 == y2 && x0 == x1 && y0 == y1) return;  // a point draws nothing
  // Curves past cap are dropped silently, so a returned count equal to cap may mean a cut outline.
  if (s->count >= s->cap) return;
  s->curves[s->count++] = {x0, y0, x1, y1, x2, y2};
}

}  // namespace

uint32_t font_outline_curves(const font_outline* o, font_curve* curves, uint32_t cap) {
  curve_sink sink = {curves, cap, 0};
  uint32_t begin = 0;
  for (uint32_t c = 0; c < o->contour_count; ++c) {
    uint32_t end = o->contour_end[c];
    uint32_t n = end - begin;
    const font_point* p = o->points + begin;
    // Advanced before the skip below, or the next contour would start at the wrong point.
    begin = end;
    if (n < 2) continue;
    uint32_t first_on = n;
    for (uint32_t i = 0; i < n; ++i)
      if (p[i].on) {
        first_on = i;
        break;
      }
    float cx, cy;  // current point on the curve
    bool pending = false;
    float ox = 0, oy = 0;  // pending off-curve point
    uint32_t start, steps;
    if (first_on < n) {
      cx = p[first_on].x;
      cy = p[first_on].y;
      start = first_on + 1;
      // n steps from the point after first_on wrap round and end on first_on, which closes the
      // contour.
      steps = n;
    } else {
      // All points off the curve: start at the midpoint of the first two.
      cx = 0.5f * (p[0].x + p[1].x);
      cy = 0.5f * (p[0].y + p[1].y);
      ox = p[1].x;
      oy = p[1].y;
      pending = true;
      start = 2;
      // The walk ends on p[1] with p[0] pending, so the last curve lands on the starting midpoint.
      steps = n;
    }
    for (uint32_t k = 0; k < steps; ++k) {
      const font_point* q = &p[(start + k) % n];
      if (q->on) {
        // Without a pending control point the edge is straight, written as a quadratic with its
        // control in the middle.
        if (pending)
          emit(&sink, cx, cy, ox, oy, q->x, q->y);
        else
          emit(&sink, cx, cy, 0.5f * (cx + q->x), 0.5f * (cy + q->y), q->x, q->y);
        cx = q->x;
        cy = q->y;
        pending = false;
      } else if (pending) {
        // Two off-curve points in a row imply an on-curve point halfway: (0,0) and (10,4) give
        // (5,2).
        float mx = 0.5f * (ox + q->x), my = 0.5f * (oy + q->y);
        emit(&sink, cx, cy, ox, oy, mx, my);
        cx = mx;
        cy = my;
        ox = q->x;
        oy = q->y;
      } else {
        ox = q->x;
        oy = q->y;
        pending = true;
      }
    }
  }
  return sink.count;
}
