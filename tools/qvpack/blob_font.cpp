// FONT blobs from TrueType/OpenType fonts through stb_truetype: metrics, a
// glyph table sorted by code point, kerning pairs and outlines.
#include <stb_truetype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tools/qvpack/blob_writers.h"
#include "tools/qvpack/font_outline.h"
#include "tools/qvpack/pack_format.h"

// >>sfnt tables
// stb_truetype trusts the file; the table directory is checked first so a
// truncated or foreign file is refused instead of read out of bounds.
static bool check_directory(const uint8_t* d, size_t size, uint32_t start, char* err, size_t cap) {
  // The sum is done in 64 bits so that a large `start` cannot wrap round and pass.
  if (uint64_t(start) + 12 > size) {
    snprintf(err, cap, "not a TrueType/OpenType font (file too short)");
    return false;
  }
  uint32_t tables = uint32_t(d[start + 4] << 8 | d[start + 5]);
  // The header is 12 bytes and each table record 16, so a font with 10 tables needs 172 bytes from
  // `start`.
  if (uint64_t(start) + 12 + 16ull * tables > size) {
    snprintf(err, cap, "font table directory runs past the end of the file");
    return false;
  }
  for (uint32_t i = 0; i < tables; ++i) {
    const uint8_t* t = d + start + 12 + 16 * i;
    uint64_t off = uint32_t(t[8] << 24 | t[9] << 16 | t[10] << 8 | t[11]);
    uint64_t len = uint32_t(t[12] << 24 | t[13] << 16 | t[14] << 8 | t[15]);
    // Both values are 64-bit, so a huge offset plus a huge length cannot wrap to a small sum.
    if (off + len > size) {
      // The tag is four bytes without a terminator, hence the precision in the format.
      snprintf(err, cap, "font table '%.4s' runs past the end of the file (truncated font?)", t);
      return false;
    }
  }
  return true;
}

static uint32_t be32(const uint8_t* p) {
  // Each byte is widened before the shift, so a top byte of 0x80 or more does not run into the
  // sign bit of an int.
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
static int16_t be16s(const uint8_t* p) { return int16_t(uint16_t(p[0] << 8 | p[1])); }

// Offset of a table with at least `min_len` bytes, or 0.
static uint32_t find_table(const uint8_t* d, uint32_t start, const char* tag, uint32_t min_len) {
  // Reads the directory without a size check of its own, so check_directory must have passed
  // first.
  uint32_t tables = uint32_t(d[start + 4] << 8 | d[start + 5]);
  for (uint32_t i = 0; i < tables; ++i) {
    const uint8_t* t = d + start + 12 + 16 * i;
    // A table that is too short counts as absent. This is what lets callers read fixed positions
    // up to `min_len` without checking again.
    if (memcmp(t, tag, 4) == 0 && be32(t + 12) >= min_len) return be32(t + 8);
  }
  return 0;
}

// >>writer
struct glyph_info {
  uint32_t codepoint;
  int glyph;  // font's glyph index
  int advance;
  // Lowest x, lowest y, highest x, highest y, in font units.
  int box[4];
  qvpack_outline outline;
  uint32_t curves;
};

// Font metrics are ints here but 16-bit in the blob; a value out of range sticks at the limit and
// does not wrap to the other sign.
static int16_t clamp16(int v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

static bool load_glyph(const stbtt_fontinfo* info, glyph_info* g, char* err, size_t cap) {
  int lsb;
  stbtt_GetGlyphHMetrics(info, g->glyph, &g->advance, &lsb);
  // A glyph with no outline, such as a space, has no box, so the fields are set to zero and not
  // left as they were.
  if (!stbtt_GetGlyphBox(info, g->glyph, &g->box[0], &g->box[1], &g->box[2], &g->box[3]))
    memset(g->box, 0, sizeof g->box);
  stbtt_vertex* verts = nullptr;
  int n = stbtt_GetGlyphShape(info, g->glyph, &verts);
  // The shape is copied into the packer's own vertex type before it goes to the outline builder.
  // At least one element is allocated, so a glyph with no vertices takes the same path.
  qvpack_shape_vertex* sv =
      static_cast<qvpack_shape_vertex*>(qvpack_calloc(n > 0 ? size_t(n) : 1, sizeof *sv, "qvpack_write_font"));
  for (int i = 0; i < n; ++i)
    sv[i] = {verts[i].type, verts[i].x, verts[i].y, verts[i].cx, verts[i].cy, verts[i].cx1, verts[i].cy1};
  stbtt_FreeShape(info, verts);
  char why[256];
  bool ok = qvpack_outline_build(sv, size_t(n > 0 ? n : 0), &g->outline, why, sizeof why);
  free(sv);
  if (!ok) {
    snprintf(err, cap, "glyph U+%04X: %s", g->codepoint, why);
    return false;
  }
  g->curves = qvpack_outline_curve_count(&g->outline);
  if (g->curves > QVPACK_FONT_MAX_CURVES) {
    snprintf(err, cap, "glyph U+%04X has %u curves, more than the %d a glyph can have", g->codepoint, g->curves,
             QVPACK_FONT_MAX_CURVES);
    return false;
  }
  // The box must hold every point, whatever the font's header says.
  for (uint32_t i = 0; i < g->outline.point_count; ++i) {
    // The box is only ever widened here, never shrunk.
    const qvpack_outline_point* p = &g->outline.points[i];
    if (p->x < g->box[0]) g->box[0] = p->x;
    if (p->y < g->box[1]) g->box[1] = p->y;
    if (p->x > g->box[2]) g->box[2] = p->x;
    if (p->y > g->box[3]) g->box[3] = p->y;
  }
  return true;
}

// Loads all glyphs first and writes only when every one succeeded, so a bad glyph leaves `out`
// untouched. Records keep the order of `set`, so the code points must arrive sorted for the table
// to be sorted.
bool qvpack_write_font(const uint8_t* ttf, size_t size, const qvpack_glyph_set* set, bool skip_missing, qvpack_buf* out,
                       char* err, size_t cap) {
  // The upper limit keeps every offset within a signed 32-bit int, the type stb_truetype uses for
  // them.
  if (size < 12 || size > 0x7FFFFFFF) {
    snprintf(err, cap, "not a TrueType/OpenType font (%zu bytes)", size);
    return false;
  }
  int start = stbtt_GetFontOffsetForIndex(ttf, 0);
  if (start < 0) {
    snprintf(err, cap, "not a TrueType/OpenType font");
    return false;
  }
  // This must come before stbtt_InitFont, which follows the table offsets without knowing the file
  // size.
  if (!check_directory(ttf, size, uint32_t(start), err, cap)) return false;
  uint32_t head = find_table(ttf, uint32_t(start), "head", 54);
  if (!head) {
    snprintf(err, cap, "font has no usable 'head' table");
    return false;
  }
  stbtt_fontinfo info;
  if (!stbtt_InitFont(&info, ttf, start)) {
    snprintf(err, cap, "stb_truetype cannot read this font (missing tables)");
    return false;
  }
  int units_per_em = uint16_t(ttf[head + 18] << 8 | ttf[head + 19]);
  if (units_per_em < 16 || units_per_em > 16384) {
    snprintf(err, cap, "font units per em %d outside 16..16384", units_per_em);
    return false;
  }
  int ascent, descent, line_gap;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &line_gap);
  // Underline from 'post', strikeout from 'OS/2'; typographic defaults when absent.
  int under_pos = -units_per_em / 10, under_thick = units_per_em / 20;
  // With 1000 units per em the defaults are an underline at -100, a strikeout at 300 and a
  // thickness of 50 for both.
  int strike_pos = units_per_em * 3 / 10, strike_thick = units_per_em / 20;
  if (uint32_t post = find_table(ttf, uint32_t(start), "post", 12)) {
    under_pos = be16s(ttf + post + 8);
    under_thick = be16s(ttf + post + 10);
  }
  if (uint32_t os2 = find_table(ttf, uint32_t(start), "OS/2", 30)) {
    // Thickness comes before position here, the reverse of the order in 'post'.
    strike_thick = be16s(ttf + os2 + 26);
    strike_pos = be16s(ttf + os2 + 28);
  }

  glyph_info* glyphs = static_cast<glyph_info*>(qvpack_calloc(set->count, sizeof(glyph_info), "qvpack_write_font"));
  uint32_t n = 0;
  bool ok = true;
  for (uint32_t i = 0; i < set->count && ok; ++i) {
    // `n` counts the glyphs kept and `i` the code points tried. A skipped one leaves `n` alone, so
    // its slot is filled by the next: with the second of three missing, slots 0 and 1 are used.
    glyph_info* g = &glyphs[n];
    g->codepoint = set->codepoints[i];
    g->glyph = stbtt_FindGlyphIndex(&info, int(g->codepoint));
    // Glyph index 0 is how the font reports that it has no glyph for the code point.
    if (g->glyph == 0) {
      if (skip_missing) continue;
      snprintf(err, cap, "the font has no glyph for U+%04X (give missing=skip to leave it out)", g->codepoint);
      ok = false;
      break;
    }
    ok = load_glyph(&info, g, err, cap);
    ++n;
  }
  if (ok && n == 0) {
    snprintf(err, cap, "none of the listed code points is in the font");
    ok = false;
  }

  if (ok) {
    qvpack_buf_put(out, "FONT", 4);
    qvpack_buf_u16(out, QVPACK_FONT_VERSION);
    qvpack_buf_u16(out, uint16_t(n));
    qvpack_buf_u16(out, uint16_t(units_per_em));
    qvpack_buf_i16(out, clamp16(ascent));
    qvpack_buf_i16(out, clamp16(descent));
    qvpack_buf_i16(out, clamp16(line_gap));
    qvpack_buf_i16(out, clamp16(under_pos));
    qvpack_buf_i16(out, clamp16(under_thick));
    qvpack_buf_i16(out, clamp16(strike_pos));
    qvpack_buf_i16(out, clamp16(strike_thick));
    const size_t table = out->size;
    // Each 24-byte record holds the position of its glyph's data, which is known only once that
    // data is written. The space is therefore reserved now and filled in as the loop goes.
    qvpack_buf_grow(out, 24 * size_t(n));
    for (uint32_t i = 0; i < n; ++i) {
      glyph_info* g = &glyphs[i];
      qvpack_buf_align(out, 4);
      const size_t block = out->size;
      // Kerning pairs, by right glyph index: the table is sorted, so in order.
      uint32_t pairs = 0;
      for (uint32_t j = 0; j < n; ++j) {
        int k = stbtt_GetGlyphKernAdvance(&info, g->glyph, glyphs[j].glyph);
        if (k == 0) continue;
        // The pair names the right glyph by its record number in this blob and not by the font's
        // own index. Pairs with no kerning are left out, and the count goes into the record.
        qvpack_buf_u16(out, uint16_t(j));
        qvpack_buf_i16(out, clamp16(k));
        ++pairs;
      }
      qvpack_outline_encode(&g->outline, out);
      // The address is taken only after the pairs and the outline are written, because appending
      // may move the buffer.
      uint8_t* r = out->data + table + 24 * size_t(i);
      const uint32_t fields32[2] = {g->codepoint, uint32_t(block)};
      // Written byte by byte, lowest first, so the result does not depend on the machine: 0x41 is
      // stored as 41 00 00 00.
      for (int f = 0; f < 2; ++f)
        for (int b = 0; b < 4; ++b) r[4 * f + b] = uint8_t(fields32[f] >> (8 * b));
      // These fill bytes 8 to 17 of the record, and `tail` fills 18 to 23, which completes the 24.
      const int16_t fields16[5] = {clamp16(g->advance), clamp16(g->box[0]), clamp16(g->box[1]), clamp16(g->box[2]),
                                   clamp16(g->box[3])};
      for (int f = 0; f < 5; ++f) {
        r[8 + 2 * f] = uint8_t(uint16_t(fields16[f]));
        r[9 + 2 * f] = uint8_t(uint16_t(fields16[f]) >> 8);
      }
      const uint16_t tail[3] = {uint16_t(g->curves), uint16_t(pairs), 0};
      for (int f = 0; f < 3; ++f) {
        r[18 + 2 * f] = uint8_t(tail[f]);
        r[19 + 2 * f] = uint8_t(tail[f] >> 8);
      }
    }
  }
  // Walks every slot and not just the first `n`, so it relies on unused ones still being zeroed. A
  // glyph whose loading failed is covered as well.
  for (uint32_t i = 0; i < set->count; ++i) qvpack_outline_free(&glyphs[i].outline);
  free(glyphs);
  return ok;
}
