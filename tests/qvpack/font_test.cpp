// FONT blobs: decoded with a reader written from the blob layout and
// compared with what stb_truetype reports for the same font.
#include <gtest/gtest.h>
#include <stb_truetype.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/qvpack/pack_view.h"
#include "tests/qvpack/test_support.h"
#include "tools/qvpack/blob_writers.h"
#include "tools/qvpack/font_outline.h"

namespace {

// >>decoder
struct Point {
  int x, y;
  // True for a point the outline passes through, false for the control point of a quadratic curve.
  bool on;
  bool operator==(const Point& o) const { return x == o.x && y == o.y && on == o.on; }
};

// One 24-byte glyph record together with the variable-length data its offset leads to. The stored
// curve count is kept beside the contours so that a test can recount it with count_curves.
struct Glyph {
  uint32_t codepoint;
  // The box holds min x, min y, max x, max y in that order, in font units like the advance.
  int advance, box[4];
  uint32_t curves;
  // First is the right-hand glyph's position in Font::glyphs, neither a code point nor the font's
  // own glyph index; second is the signed change to the advance.
  std::vector<std::pair<uint16_t, int16_t>> kerning;
  // Contours close implicitly: the last point joins the first, which is not repeated at the end.
  std::vector<std::vector<Point>> contours;
};

// Glyphs stay in blob order, because the kerning pairs refer to them by position.
struct Font {
  uint16_t units_per_em = 0;
  int ascent = 0, descent = 0, line_gap = 0;
  std::vector<Glyph> glyphs;
};

// Reads the blob strictly; any layout fault fails the test.
Font decode_font(const std::vector<uint8_t>& b) {
  Font f;
  EXPECT_GE(b.size(), 24u);
  EXPECT_EQ(memcmp(b.data(), "FONT", 4), 0);
  EXPECT_EQ(qv_le_u16(&b[4]), 5u);
  const uint32_t n = qv_le_u16(&b[6]);
  f.units_per_em = qv_le_u16(&b[8]);
  f.ascent = qv_le_i16(&b[10]);
  f.descent = qv_le_i16(&b[12]);
  f.line_gap = qv_le_i16(&b[14]);
  // The fixed part must fit: 24 header bytes plus 24 per glyph record, so two glyphs need at least
  // 72 bytes.
  EXPECT_LE(24u + 24u * n, b.size());
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* r = &b[24 + 24 * i];
    Glyph g;
    g.codepoint = qv_le_u32(r);
    // An absolute offset from the start of the blob. It then serves as the read cursor, moving
    // over the kerning pairs, the contour count and the contours in that order.
    uint32_t at = qv_le_u32(r + 4);
    g.advance = qv_le_i16(r + 8);
    for (int k = 0; k < 4; ++k) g.box[k] = qv_le_i16(r + 10 + 2 * k);
    g.curves = qv_le_u16(r + 18);
    uint32_t pairs = qv_le_u16(r + 20);
    EXPECT_EQ(qv_le_u16(r + 22), 0u);
    // The 4ull makes the sum 64-bit, so a large offset cannot wrap round and pass the check. The
    // extra 2 bytes are the contour count that follows the pairs.
    EXPECT_LE(at + 4ull * pairs + 2, b.size());
    for (uint32_t k = 0; k < pairs; ++k) g.kerning.push_back({qv_le_u16(&b[at + 4 * k]), qv_le_i16(&b[at + 4 * k + 2])});
    at += 4 * pairs;
    uint32_t contours = qv_le_u16(&b[at]);
    at += 2;
    for (uint32_t c = 0; c < contours; ++c) {
      uint32_t points = qv_le_u16(&b[at]);
      EXPECT_GE(points, 1u);
      EXPECT_LE(points, 4096u);
      const uint8_t* flags = &b[at + 2];
      // Skips the point count and the on-curve bits, which are padded to whole 16-bit words: 4
      // points take one word, 17 points take two.
      at += 2 + 2 * ((points + 15) / 16);
      std::vector<Point> pts;
      // The first point is stored as absolute 16-bit coordinates. Later points are steps from the
      // one before, so x and y carry over from one round of the loop to the next.
      int x = qv_le_i16(&b[at]), y = qv_le_i16(&b[at + 2]);
      at += 4;
      for (uint32_t p = 0; p < points; ++p) {
        if (p > 0) {
          // x comes before y, and each axis picks the short or the wide form by itself, so a point
          // after the first takes between 2 and 6 bytes.
          for (int* v : {&x, &y}) {
            int8_t d = int8_t(b[at++]);
            // 0x80 announces a 16-bit step, which leaves -127..127 for the one-byte form. The cast
            // back to unsigned matters: as an int8_t the byte promotes to -128 and would not equal
            // 0x80.
            if (uint8_t(d) == 0x80) {
              *v += int16_t(qv_le_u16(&b[at]));
              at += 2;
            } else {
              *v += d;
            }
          }
        }
        // On-curve bits run from the lowest bit of the first byte, so point 9 is bit 1 of the
        // second byte.
        pts.push_back({x, y, ((flags[p / 8] >> (p % 8)) & 1) != 0});
      }
      g.contours.push_back(pts);
    }
    EXPECT_LE(at, b.size());
    f.glyphs.push_back(g);
  }
  return f;
}

// The engine's curve walk: one curve per on-curve point, one more per pair
// of neighbouring off-curve points.
uint32_t count_curves(const Glyph& g) {
  // An off-curve point followed by an on-curve one adds nothing, since its curve was counted at
  // the point that starts it. For on, on, off the sum is 1 + 1 + 0 = 2: a line, and a curve that
  // closes the contour. The modulo lets the last point look at the first.
  uint32_t n = 0;
  for (const auto& c : g.contours)
    for (size_t i = 0; i < c.size(); ++i) n += c[i].on || !c[(i + 1) % c.size()].on;
  return n;
}

// stb_truetype's drawing commands rebuilt from decoded contours: a move to
// the first point, a line to each on-curve point, a curve through each
// off-curve point, and the closing segment back to the first point.
std::vector<stbtt_vertex> to_commands(const Glyph& g) {
  std::vector<stbtt_vertex> out;
  auto put = [&](unsigned char type, int x, int y, int cx, int cy) {
    // Zeroed first, because the second control point of the struct is not set below.
    stbtt_vertex v = {};
    v.type = type;
    v.x = short(x), v.y = short(y), v.cx = short(cx), v.cy = short(cy);
    out.push_back(v);
  };
  for (const auto& c : g.contours) {
    EXPECT_TRUE(c[0].on);
    put(STBTT_vmove, c[0].x, c[0].y, 0, 0);
    // Running up to and including c.size() makes the modulo come back to point 0, which yields the
    // closing segment. Three on-curve points give a move and three lines.
    for (size_t i = 1; i <= c.size(); ++i) {
      const Point& p = c[i % c.size()];
      if (p.on) {
        put(STBTT_vline, p.x, p.y, 0, 0);
      } else {
        // The off-curve point is the control and its successor the end point, so the extra
        // increment below steps over that successor. If the control is the last point, q wraps to
        // point 0 and the loop ends. This relies on no two off-curve points being neighbours.
        const Point& q = c[(i + 1) % c.size()];
        put(STBTT_vcurve, q.x, q.y, p.x, p.y);
        ++i;
      }
    }
  }
  return out;
}

// stb_truetype's own commands with the zero-length lines left out (they
// draw nothing, and the blob drops them).
std::vector<stbtt_vertex> stb_commands(const stbtt_fontinfo* info, int glyph) {
  // stb_truetype allocates this array, and stbtt_FreeShape has to release it once the commands are
  // copied. A glyph without an outline, such as the space, gives zero commands.
  stbtt_vertex* v = nullptr;
  int n = stbtt_GetGlyphShape(info, glyph, &v);
  std::vector<stbtt_vertex> out;
  for (int i = 0; i < n; ++i) {
    // Compares with the last command kept, not the last one read, so a run of repeated points
    // collapses into one. A line that goes nowhere straight after a move is dropped as well.
    if (v[i].type == STBTT_vline && !out.empty() && out.back().x == v[i].x && out.back().y == v[i].y) continue;
    out.push_back(v[i]);
  }
  stbtt_FreeShape(info, v);
  return out;
}

// info keeps a pointer into ttf instead of a copy, so the bytes must stay in place for as long as
// info is used. That is why they live in the same object.
struct FontFixture {
  std::vector<uint8_t> ttf;
  stbtt_fontinfo info;
  Font font;
};

// The cache key is the define alone, so pack_path matters just on the first call for a define;
// kFonts pairs each define with one resource. The returned reference stays valid for the rest of
// the run because the map is static.
const FontFixture& load(const char* define, const char* pack_path) {
  static std::map<std::string, std::unique_ptr<FontFixture>> cache;
  // The lookup inserts an empty pointer for a new define, and the reference lets the code below
  // fill that slot in place.
  std::unique_ptr<FontFixture>& f = cache[define];
  if (f) return *f;
  f = std::make_unique<FontFixture>();
  f->ttf = read_bytes(font_path(define));
  EXPECT_TRUE(stbtt_InitFont(&f->info, f->ttf.data(), 0));
  PackView game = pack_view_parse(read_bytes(built_pack_dir() + "/game.qvpack"));
  EXPECT_TRUE(game.ok) << game.error;
  f->font = decode_font(game.blob(rid(pack_path)));
  return *f;
}

struct FontCase {
  const char* define;
  const char* resource;
};
const FontCase kFonts[] = {
    {"FONT_DISPLAY", "game/font"}, {"FONT_BODY", "game/font_body"}, {"FONT_MONO", "game/font_mono"}};

// >>tests
TEST(Font, EveryGameFontCarriesTheWholeGlyphList) {
  // The expected list comes from the tool's own parser, so this test compares the pack with
  // glyphs.txt and does not check the parsing itself.
  std::vector<uint8_t> text = read_bytes(assets_source_dir() + "/fonts/glyphs.txt");
  qvpack_glyph_set set = {};
  char err[256];
  ASSERT_TRUE(qvpack_glyph_set_parse("glyphs.txt", reinterpret_cast<const char*>(text.data()), text.size(), &set, err,
                                     sizeof err))
      << err;
  std::vector<uint32_t> want(set.codepoints, set.codepoints + set.count);
  qvpack_glyph_set_free(&set);
  // The characters the game is known to need.
  for (uint32_t cp :
       {0x20u, 0x7Eu, 0x400u, 0x416u, 0x44Fu, 0x45Fu, 0x2116u, 0xABu, 0xBBu, 0x2014u, 0x2026u, 0xD7u, 0x2022u})
    EXPECT_NE(std::find(want.begin(), want.end(), cp), want.end()) << std::hex << cp;
  for (const FontCase& fc : kFonts) {
    SCOPED_TRACE(fc.resource);
    const Font& f = load(fc.define, fc.resource).font;
    std::vector<uint32_t> got;
    for (const Glyph& g : f.glyphs) got.push_back(g.codepoint);
    EXPECT_EQ(got, want);  // sorted by code point, nothing missing, nothing extra
  }
}

TEST(Font, MetricsComeFromTheFont) {
  for (const FontCase& fc : kFonts) {
    SCOPED_TRACE(fc.resource);
    const FontFixture& f = load(fc.define, fc.resource);
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&f.info, &ascent, &descent, &gap);
    EXPECT_EQ(f.font.ascent, ascent);
    EXPECT_EQ(f.font.descent, descent);
    EXPECT_EQ(f.font.line_gap, gap);
    EXPECT_LT(f.font.descent, 0);
    // The scale for a one-pixel em is 1 / units per em, so multiplying by the stored value must
    // give 1: with 2048 units, 1/2048 * 2048.
    EXPECT_NEAR(stbtt_ScaleForMappingEmToPixels(&f.info, 1.0f) * f.font.units_per_em, 1.0f, 1e-6f);
  }
}

TEST(Font, OutlinesDecodeToTheFontsOwnPoints) {
  // A char32_t literal has one element per code point, so the loop needs no decoding and stops at
  // the terminating zero. The space in the sample covers a glyph with no commands.
  const char32_t sample[] = U"AaBgQ@&%08 ЖЯяйЁёЩщ№«»—…×•";
  for (const FontCase& fc : kFonts) {
    SCOPED_TRACE(fc.resource);
    const FontFixture& f = load(fc.define, fc.resource);
    for (const char32_t* p = sample; *p; ++p) {
      SCOPED_TRACE(testing::Message() << "U+" << std::hex << uint32_t(*p));
      auto it = std::find_if(f.font.glyphs.begin(), f.font.glyphs.end(),
                             [&](const Glyph& g) { return g.codepoint == uint32_t(*p); });
      ASSERT_NE(it, f.font.glyphs.end());
      // The font's own glyph index, good for stb_truetype calls but unrelated to the glyph's
      // position in the blob.
      int glyph = stbtt_FindGlyphIndex(&f.info, int(*p));
      std::vector<stbtt_vertex> want = stb_commands(&f.info, glyph), got = to_commands(*it);
      // Must stop here on a mismatch, since the loop indexes got by the size of want.
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].type, want[i].type) << "command " << i;
        EXPECT_EQ(got[i].x, want[i].x) << "command " << i;
        EXPECT_EQ(got[i].y, want[i].y) << "command " << i;
        if (want[i].type == STBTT_vcurve) {
          EXPECT_EQ(got[i].cx, want[i].cx) << "command " << i;
          EXPECT_EQ(got[i].cy, want[i].cy) << "command " << i;
        }
      }
      int advance, lsb, x0, y0, x1, y1;
      stbtt_GetGlyphHMetrics(&f.info, glyph, &advance, &lsb);
      EXPECT_EQ(it->advance, advance);
      // Returns 0 for a glyph without an outline, in which case there is no box to compare.
      if (stbtt_GetGlyphBox(&f.info, glyph, &x0, &y0, &x1, &y1)) {
        EXPECT_EQ(it->box[0], x0);
        EXPECT_EQ(it->box[1], y0);
        EXPECT_EQ(it->box[2], x1);
        EXPECT_EQ(it->box[3], y1);
      }
    }
  }
}

TEST(Font, CurveCountsKerningAndBoxesHoldForEveryGlyph) {
  for (const FontCase& fc : kFonts) {
    SCOPED_TRACE(fc.resource);
    const FontFixture& f = load(fc.define, fc.resource);
    size_t kerned = 0;
    for (size_t i = 0; i < f.font.glyphs.size(); ++i) {
      const Glyph& g = f.font.glyphs[i];
      SCOPED_TRACE(testing::Message() << "U+" << std::hex << g.codepoint);
      EXPECT_EQ(g.curves, count_curves(g));
      EXPECT_LE(g.curves, 256u);
      // Compares two truth values, so it fails both when a visible glyph has no curves and when
      // the space or no-break space has some.
      EXPECT_EQ(g.curves == 0, g.codepoint == 0x20 || g.codepoint == 0xA0);
      for (const auto& c : g.contours) {
        // Fewer than three points cannot enclose an area.
        EXPECT_GE(c.size(), 3u);
        for (const Point& p : c) {
          // Off-curve points are tested too, so the box has to contain the control points and not
          // just the drawn outline.
          EXPECT_GE(p.x, g.box[0]);
          EXPECT_LE(p.x, g.box[2]);
          EXPECT_GE(p.y, g.box[1]);
          EXPECT_LE(p.y, g.box[3]);
        }
      }
      int left = stbtt_FindGlyphIndex(&f.info, int(g.codepoint));
      // k steps through the stored pairs while j goes over the right-hand glyphs in order. If the
      // font kerns with glyphs 3 and 7, the list must hold 3 then 7, and k ends at 2.
      size_t k = 0;
      for (size_t j = 0; j < f.font.glyphs.size(); ++j) {
        int right = stbtt_FindGlyphIndex(&f.info, int(f.font.glyphs[j].codepoint));
        int want = stbtt_GetGlyphKernAdvance(&f.info, left, right);
        // Pairs without kerning must not be stored. A stray entry would spoil the next comparison
        // or leave k short of the list's size.
        if (want == 0) continue;
        ASSERT_LT(k, g.kerning.size());
        EXPECT_EQ(g.kerning[k].first, j);  // sorted by right glyph index
        EXPECT_EQ(g.kerning[k].second, want);
        ++k;
      }
      EXPECT_EQ(k, g.kerning.size());
      kerned += k;
    }
    // The proportional fonts kern ("AV", "To" ...); the monospace one need not.
    if (std::string(fc.define) != "FONT_MONO") {
      EXPECT_GT(kerned, 100u);
    }
  }
}

// >>outline rules
// A drawing command: type, end point, controls.
qvpack_shape_vertex V(uint8_t type, int x, int y, int cx = 0, int cy = 0, int cx1 = 0, int cy1 = 0) {
  // Types are written as numbers in the cases below: 1 move, 2 line, 3 quadratic curve, 4 cubic
  // curve, the same values as stb_truetype's STBTT_v constants.
  return {type, x, y, cx, cy, cx1, cy1};
}

TEST(FontOutline, BuildsContoursTheEngineWalksCorrectly) {
  struct Case {
    const char* name;
    std::vector<qvpack_shape_vertex> shape;
    // Left empty for the cubic case, which is checked against the curve's formula instead of a
    // fixed list of points.
    std::vector<std::vector<Point>> contours;
    uint32_t curves;
  };
  // In "contours without area" the first contour stays at (5,5) and the second runs to (9,9) and
  // back along the same line, so just the third, a triangle, is left.
  const Case cases[] = {
      {"closing line is implicit",
       {V(1, 0, 0), V(2, 10, 0), V(2, 10, 10), V(2, 0, 0)},
       {{{0, 0, true}, {10, 0, true}, {10, 10, true}}},
       3},
      {"closing curve keeps its control",
       {V(1, 0, 0), V(2, 10, 0), V(3, 0, 0, 10, 10)},
       {{{0, 0, true}, {10, 0, true}, {10, 10, false}}},
       2},
      {"zero-length lines vanish",
       {V(1, 0, 0), V(2, 0, 0), V(2, 10, 0), V(2, 10, 0), V(2, 10, 10), V(2, 0, 0)},
       {{{0, 0, true}, {10, 0, true}, {10, 10, true}}},
       3},
      {"contours without area vanish",
       {V(1, 5, 5), V(2, 5, 5), V(1, 0, 0), V(2, 9, 9), V(2, 0, 0), V(1, 0, 0), V(2, 4, 0), V(2, 4, 4), V(2, 0, 0)},
       {{{0, 0, true}, {4, 0, true}, {4, 4, true}}},
       3},
      {"a cubic becomes quadratics", {V(1, 0, 0), V(4, 300, 0, 0, 200, 300, 100), V(2, 0, 0)}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qvpack_outline o;
    char err[128];
    ASSERT_TRUE(qvpack_outline_build(c.shape.data(), c.shape.size(), &o, err, sizeof err)) << err;
    if (c.contours.empty()) {
      // The cubic (0,0) (0,200) (300,100) (300,0): several quadratics that
      // join on the cubic and end exactly at its end point.
      ASSERT_EQ(o.contour_count, 1u);
      // contour_end holds the index one past a contour's last point. A split cubic has its start
      // point and then a control and an end per piece, so n is 2 * pieces + 1, and at least 5
      // means at least two pieces.
      uint32_t n = o.contour_end[0];
      EXPECT_GE(n, 5u);
      EXPECT_EQ(o.points[n - 1].x, 300);
      EXPECT_EQ(o.points[n - 1].y, 0);
      for (uint32_t i = 1; i < n; ++i) EXPECT_EQ(o.points[i].on != 0, i % 2 == 0);
      // With n = 5 this is 3: two quadratics and the implicit closing line.
      EXPECT_EQ(qvpack_outline_curve_count(&o), n / 2 + 1);
      const uint32_t pieces = (n - 1) / 2;
      for (uint32_t k = 0; k <= pieces; ++k) {
        // Joins are expected at equal steps of t. Terms with a zero coordinate are left out of the
        // cubic's formula; at t = 0.5 it gives x = 112.5 + 37.5 = 150 and y = 75 + 37.5 = 112.5.
        double t = double(k) / pieces, u = 1 - t;
        double x = 3 * u * t * t * 300 + t * t * t * 300, y = 3 * u * u * t * 200 + 3 * u * t * t * 100;
        // Outline points are whole numbers, so rounding may move a join by half a unit; the rest
        // is slack for floating point.
        EXPECT_NEAR(o.points[2 * k].x, x, 0.51);
        EXPECT_NEAR(o.points[2 * k].y, y, 0.51);
      }
    } else {
      ASSERT_EQ(o.contour_count, c.contours.size());
      uint32_t begin = 0;
      for (uint32_t k = 0; k < o.contour_count; ++k) {
        std::vector<Point> got;
        for (uint32_t i = begin; i < o.contour_end[k]; ++i)
          got.push_back({o.points[i].x, o.points[i].y, o.points[i].on != 0});
        EXPECT_EQ(got, c.contours[k]);
        begin = o.contour_end[k];
      }
      EXPECT_EQ(qvpack_outline_curve_count(&o), c.curves);
    }
    qvpack_outline_free(&o);
  }
}

TEST(FontOutline, LargeStepsUseTheWideDeltaEscape) {
  // The last line ends away from the start, so its point is kept and the contour has four points.
  // The closing line back to (0,0) is not stored.
  const qvpack_shape_vertex shape[] = {V(1, 0, 0), V(2, 127, 0), V(2, 127, -128), V(2, -2000, 1000)};
  qvpack_outline o;
  char err[128];
  ASSERT_TRUE(qvpack_outline_build(shape, 4, &o, err, sizeof err)) << err;
  qvpack_buf out = {};
  qvpack_outline_encode(&o, &out);
  // contours, points, one flag word, first point, then dx dy per point:
  // (127, 0) plain; (0, -128) escaped since 0x80 is the escape byte;
  // (-2127, 1128) escaped.
  const std::vector<uint8_t> want = {1, 0, 4,    0,    0x0F, 0,    0,    0,    0,    0,    127,
                                     0, 0, 0x80, 0x80, 0xFF, 0x80, 0xB1, 0xF7, 0x80, 0x68, 0x04};
  // 22 bytes in all: 6 for the counts and flag word, 4 for the first point, then 2, 4 and 6 for
  // the three steps, as none, one or both of their axes are escaped.
  EXPECT_EQ(std::vector<uint8_t>(out.data, out.data + out.size), want);
  qvpack_buf_free(&out);
  qvpack_outline_free(&o);
}

}  // namespace
