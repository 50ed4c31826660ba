// The glyph cache: curves and bands as the shader reads them (rebuilt on the
// CPU from the uploads), eviction, resets with the flush hook, limits,
// weight variants, context restore.
#include <math.h>

#include <array>
#include <map>
#include <set>
#include <tuple>

#include "engine/text/font_testing.h"
#include "tests/text/text_fixture.h"

namespace {

using namespace texttest;

// Decodes a 16-bit half float. Exponent 0 is a subnormal, m * 2^-24; exponent 31 is read as
// infinity whatever the mantissa; otherwise the value is (1024 + m) * 2^(e - 25). For 0x3C00, e is
// 15 and m is 0, which gives 1024 * 2^-10 = 1.
float half_to_float(uint16_t h) {
  uint32_t sign = (h >> 15) & 1u, e = (h >> 10) & 31u, m = h & 1023u;
  float v = e == 0 ? ldexpf((float)m, -24) : e == 31 ? INFINITY : ldexpf((float)(m | 1024u), (int)e - 25);
  return sign ? -v : v;
}

// CPU copies of the two textures, rebuilt from every upload.
struct Mirror {
  // Has to equal the font's curve_texture_width, because observe() turns (x, y) into y * width +
  // x; game_font_desc() uses 1024 too.
  uint32_t curve_width = 1024;
  std::map<uint32_t, std::array<uint16_t, 4>> curve;  // linear texel index
  std::map<std::pair<uint32_t, uint32_t>, std::array<uint16_t, 2>> band;  // (x, row)
  // Static, so that it can be passed as a plain function with the Mirror as its user pointer. Band
  // texels have two 16-bit values and curve texels four. A later upload overwrites an earlier one
  // at the same place, as it does in the texture.
  static void observe(bool is_band, uint32_t x, uint32_t y, uint32_t width, const uint16_t* t, void* user) {
    Mirror* m = static_cast<Mirror*>(user);
    for (uint32_t i = 0; i < width; ++i) {
      if (is_band)
        m->band[{x + i, y}] = {t[2 * i], t[2 * i + 1]};
      else
        m->curve[y * m->curve_width + x + i] = {t[4 * i], t[4 * i + 1], t[4 * i + 2], t[4 * i + 3]};
    }
  }
};

using Curve = std::array<float, 6>;

// Curves of band `j` of a cached glyph, read as the shader reads them.
std::vector<Curve> band_curves(const Mirror& m, const qv_glyph_entry* e, uint32_t bands, uint32_t j) {
  // The band's texel holds an offset, in curves, and a count. Columns below `bands` are horizontal
  // bands and the rest vertical ones, each group with its own start in the curve texture.
  auto texel = m.band.at({j, e->band_row});
  uint32_t start = j < bands ? e->curve_start : e->vertical_curve_start;
  std::vector<Curve> out;
  for (uint32_t i = 0; i < texel[1]; ++i) {
    // A curve takes two texels: three points as six values, with the last two of the second texel
    // not read. With start 0, offset 3 and i = 1, the texels are 8 and 9. at() throws for a texel
    // that was never uploaded, so a gap fails the test.
    uint32_t at = start + 2 * (texel[0] + i);
    auto a = m.curve.at(at), b = m.curve.at(at + 1);
    out.push_back({half_to_float(a[0]), half_to_float(a[1]), half_to_float(a[2]), half_to_float(a[3]),
                   half_to_float(b[0]), half_to_float(b[1])});
  }
  return out;
}

class GlyphCache : public TextWorld {
 protected:
  // The observer and the hook are global, and the mirror given to the observer is a local of the
  // test body. Both are taken off before the shutdown and before another test can run into them.
  void TearDown() override {
    qv_font_set_upload_observer(nullptr, nullptr);
    qv_font_set_flush_hook(nullptr);
    TextWorld::TearDown();
  }
};

TEST_F(GlyphCache, BandsHoldEveryCurveTheyCrossInOrder) {
  load_game_pack();
  Mirror mirror;
  // Set before the first glyph is asked for, so that the mirror misses no upload.
  qv_font_set_upload_observer(Mirror::observe, &mirror);
  qv_font f = font_over("game/font_body");
  frame();
  // Must match bands in game_font_desc(): columns 0 to 7 are then horizontal bands and 8 to 15
  // vertical ones.
  const uint32_t bands = 8;
  for (uint32_t cp : {(uint32_t)'g', (uint32_t)'@', (uint32_t)'&', 0x416u, 0x401u, 0x2116u, (uint32_t)'8'}) {
    SCOPED_TRACE(cp);
    const qv_glyph_entry* e = qv_font_get_glyph(f, cp, 0);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->codepoint, QV_FONT_MISSING_CODEPOINT);
    // Every curve of the glyph, from all horizontal bands together.
    std::set<Curve> all;
    for (uint32_t j = 0; j < bands; ++j)
      for (const Curve& c : band_curves(mirror, e, bands, j)) all.insert(c);
    std::set<Curve> all_vertical;
    for (uint32_t j = bands; j < 2 * bands; ++j)
      for (const Curve& c : band_curves(mirror, e, bands, j)) all_vertical.insert(c);
    // Both directions have to hold the same curves; one lost from either direction breaks the
    // equality.
    EXPECT_EQ(all, all_vertical);
    EXPECT_GT(all.size(), 4u);
    float hb = (float)(e->y_max - e->y_min) / bands, wb = (float)(e->x_max - e->x_min) / bands;
    for (uint32_t j = 0; j < 2 * bands; ++j) {
      bool horizontal = j < bands;
      uint32_t k = horizontal ? j : j - bands;
      // A band's range is widened by 1% of its size at both ends. For a glyph from y 0 to 800 a
      // band is 100 high, and band 0 covers -1 to 101.
      float lo = horizontal ? e->y_min + k * hb - 0.01f * hb : e->x_min + k * wb - 0.01f * wb;
      float hi = horizontal ? e->y_min + (k + 1) * hb + 0.01f * hb : e->x_min + (k + 1) * wb + 0.01f * wb;
      std::vector<Curve> in_band = band_curves(mirror, e, bands, j);
      std::set<Curve> held(in_band.begin(), in_band.end());
      for (const Curve& c : all) {
        // A curve is stored as x, y, x, y, x, y, so 0 picks the x values and 1 the y values. A
        // horizontal band is a range of y.
        int axis = horizontal ? 1 : 0;
        // The smallest and largest of the three points, with the middle one included even where
        // the curve itself does not reach it.
        float c0 = fminf(c[axis], fminf(c[axis + 2], c[axis + 4]));
        float c1 = fmaxf(c[axis], fmaxf(c[axis + 2], c[axis + 4]));
        // Half precision moves ends by at most a unit; clear cases only.
        if (c1 >= lo + 1.0f && c0 <= hi - 1.0f) {
          EXPECT_TRUE(held.count(c)) << "band " << j;
        }
        // Between this condition and the one above lies a zone of one unit on either side of the
        // band's edge, where the curve may be held or not.
        if (c1 < lo - 1.0f || c0 > hi + 1.0f) {
          EXPECT_FALSE(held.count(c)) << "band " << j;
        }
      }
      // Largest maximum (x for horizontal bands, y for vertical) first.
      for (size_t i = 1; i < in_band.size(); ++i) {
        // The other axis than in the membership check: horizontal bands select by y but sort by x.
        int axis = horizontal ? 0 : 1;
        auto mx = [&](const Curve& c) { return fmaxf(c[axis], fmaxf(c[axis + 2], c[axis + 4])); };
        EXPECT_GE(mx(in_band[i - 1]), mx(in_band[i])) << "band " << j << " at " << i;
      }
    }
    // A curve counts once for each band that lists it, so this is the sum over all 16 bands and
    // not the number of different curves.
    EXPECT_EQ((uint32_t)e->curve_refs, [&] {
      uint32_t n = 0;
      for (uint32_t j = 0; j < 2 * bands; ++j) n += mirror.band.at({j, e->band_row})[1];
      return n;
    }());
  }
}

TEST_F(GlyphCache, SpaceHasNoCurvesButAnAdvance) {
  load_game_pack();
  qv_font f = font_over("game/font");
  frame();
  const qv_glyph_entry* e = qv_font_get_glyph(f, ' ', 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->curve_refs, 0);
  EXPECT_GT(e->advance, 0);
  // Without an outline the box is empty, and x_min < x_max is the test for having one.
  EXPECT_FALSE(e->x_min < e->x_max);
}

// Consecutive code points, which keeps the order that font_blob needs. Each letter is the same
// rectangle of four curves.
std::vector<Glyph> letters(uint32_t first, uint32_t count) {
  std::vector<Glyph> out;
  for (uint32_t i = 0; i < count; ++i) out.push_back(glyph(first + i, 600, {rect(0, 0, 500, 700)}));
  return out;
}

TEST_F(GlyphCache, EvictsTheLeastRecentlyUsedAndKeepsTheBox) {
  load_font_pack("p", {{"fonts/l", font_blob(letters('a', 8))}});
  qv_font_desc d = game_font_desc();
  // The box for missing glyphs takes one slot for good, which leaves three for letters.
  d.glyph_slots = 4;
  qv_font f = font_over("fonts/l", d);
  frame();
  const qv_glyph_entry* box = qv_font_get_glyph(f, 0x4E00, 0);  // absent: the box, slot 0
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->pinned, 1);
  std::map<uint32_t, uint16_t> row;
  for (uint32_t c : {'a', 'b', 'c'}) {
    // A frame of its own for each letter, so that their ages differ. The band row is remembered as
    // the mark of the slot.
    frame();
    row[c] = qv_font_get_glyph(f, c, 0)->band_row;
  }
  frame();
  qv_font_get_glyph(f, 'a', 0);  // a is now the most recent
  frame();
  // Looking up a made it recent again, so b is the oldest and gives up its slot; by the same rule
  // c goes next.
  EXPECT_EQ(qv_font_get_glyph(f, 'd', 0)->band_row, row['b']);
  frame();
  EXPECT_EQ(qv_font_get_glyph(f, 'e', 0)->band_row, row['c']);
  // Equal ages: the higher slot goes first.
  frame();
  frame();
  // All three are looked up in the same frame and so get the same age.
  uint16_t a_row = qv_font_get_glyph(f, 'a', 0)->band_row;
  uint16_t d_row = qv_font_get_glyph(f, 'd', 0)->band_row;
  uint16_t e_row = qv_font_get_glyph(f, 'e', 0)->band_row;
  frame();
  uint16_t higher = std::max({a_row, d_row, e_row});
  EXPECT_EQ(qv_font_get_glyph(f, 'f', 0)->band_row, higher);
  // The box survived every eviction, and the others are still found.
  EXPECT_EQ(qv_font_get_glyph(f, 0x4E01, 0), box);
  EXPECT_EQ(box->codepoint, QV_FONT_MISSING_CODEPOINT);
  EXPECT_EQ(qv_font_get_cache_stats(f).cached_glyphs, 4u);
  for (uint32_t c : {'f'}) EXPECT_EQ(qv_font_get_glyph(f, c, 0)->codepoint, c);
}

// The hook has no parameters, so it reports through the global below, and `font` must be set
// before the hook is installed. The values are read inside the call and so show the cache as it is
// before the reset.
struct HookRecord {
  int calls = 0;
  uint32_t cached_at_call = 0;
  uint32_t generation_at_call = 0;
  qv_font font = 0;
};
HookRecord g_hook;
void record_hook() {
  g_hook.calls++;
  g_hook.cached_at_call = qv_font_get_cache_stats(g_hook.font).cached_glyphs;
  g_hook.generation_at_call = qv_font_generation(g_hook.font);
}

TEST_F(GlyphCache, CurveTextureFullFlushesThenResets) {
  load_font_pack("p", {{"fonts/l", font_blob(letters('a', 12))}});
  qv_font_desc d = game_font_desc();
  d.curve_texture_width = 64;
  d.curve_texture_height = 2;  // 128 texels: a box glyph takes 16 with one band
  // The rectangle's 4 curves take 2 texels each and are written once for the horizontal and once
  // for the vertical band: 4 * 2 * 2 = 16 texels, so 8 letters fit.
  d.bands = 1;
  qv_font f = font_over("fonts/l", d);
  frame();
  g_hook = {};
  g_hook.font = f;
  qv_font_set_flush_hook(record_hook);
  for (uint32_t i = 0; i < 8; ++i) ASSERT_NE(qv_font_get_glyph(f, 'a' + i, 0), nullptr);
  EXPECT_EQ(qv_font_get_cache_stats(f).curve_texels_used, 128u);
  uint32_t generation = qv_font_generation(f);
  // Filling the texture to its last texel is not yet a reason to flush.
  EXPECT_EQ(g_hook.calls, 0);
  // The ninth letter needs 16 texels more and sets off the flush.
  const qv_glyph_entry* e = qv_font_get_glyph(f, 'i', 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(g_hook.calls, 1);
  EXPECT_EQ(g_hook.cached_at_call, 8u);  // called while the old glyphs still exist
  // Inside the hook the generation is still the old one; it goes up afterwards, with the reset.
  EXPECT_EQ(g_hook.generation_at_call, generation);
  EXPECT_EQ(qv_font_generation(f), generation + 1);
  // The new glyph is written at the start of the emptied texture and is the only one cached.
  EXPECT_EQ(e->curve_start, 0u);
  EXPECT_EQ(qv_font_get_cache_stats(f).cached_glyphs, 1u);
  EXPECT_EQ(lines("font"), std::vector<std::string>{
                               "font cache flush: curve texture full (64x2), consider larger curve_texture_width/height"});
}

TEST_F(GlyphCache, GlyphOverTheCurveLimitIsRefused) {
  std::vector<Glyph> g = letters('a', 2);
  // Only the count stored in the font changes; the outline stays a rectangle of four curves. The
  // refusal therefore rests on the stored count.
  g[1].curve_count = 257;
  load_font_pack("p", {{"fonts/l", font_blob(g)}});
  qv_font f = font_over("fonts/l");
  frame();
  EXPECT_NE(qv_font_get_glyph(f, 'a', 0), nullptr);
  // Null, unlike a missing code point, which gives the box.
  EXPECT_EQ(qv_font_get_glyph(f, 'b', 0), nullptr);
  std::vector<std::string> l = lines("font");
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0], "glyph U+0062 has 257 curves, more than 256: not drawn");
}

TEST_F(GlyphCache, WeightVariantsGrowOrShrinkTheInk) {
  // The inner contour runs the other way round from rect(), which makes it a hole in the O.
  Glyph o = glyph('O', 700, {rect(0, 0, 600, 700), {{150, 150, true}, {450, 150, true}, {450, 550, true}, {150, 550, true}}});
  Glyph bar = glyph('l', 300, {rect(100, 0, 120, 700)});
  load_font_pack("p", {{"fonts/w", font_blob({o, bar})}});
  qv_font f = font_over("fonts/w");
  frame();
  const qv_glyph_entry* plain = qv_font_get_glyph(f, 'O', 0);
  // Copied out, because the entry belongs to the cache and the lookups below add to it.
  int16_t plain_box[4] = {plain->x_min, plain->y_min, plain->x_max, plain->y_max};
  const qv_glyph_entry* bold = qv_font_get_glyph(f, 'O', 48);
  ASSERT_NE(bold, nullptr);
  // A weight of 48 moves each side out by 48 units: 0 to 600 becomes -48 to 648. The advance stays
  // at 700, so the layout does not shift.
  EXPECT_EQ(bold->x_min, plain_box[0] - 48);
  EXPECT_EQ(bold->y_min, plain_box[1] - 48);
  EXPECT_EQ(bold->x_max, plain_box[2] + 48);
  EXPECT_EQ(bold->y_max, plain_box[3] + 48);
  EXPECT_EQ(bold->advance, 700);
  const qv_glyph_entry* thin = qv_font_get_glyph(f, 'O', -48);
  ASSERT_NE(thin, nullptr);
  // The box is the floor / ceiling of the offset curves.
  EXPECT_NEAR(thin->x_min, 48, 1);
  EXPECT_NEAR(thin->x_max, 552, 1);
  // Both variants and the plain glyph are cached side by side.
  EXPECT_EQ(qv_font_get_glyph(f, 'O', 0)->x_min, 0);
  // One code point, three entries: the weight is part of what a glyph is looked up by.
  EXPECT_EQ(qv_font_get_cache_stats(f).cached_glyphs, 3u);
  // A bar 20 units wide vanishes when thinned by more than half its width.
  const qv_glyph_entry* gone = qv_font_get_glyph(f, 'l', -48);
  ASSERT_NE(gone, nullptr);
  // 48 units from each side are more than the 20 there are. The entry exists without curves and
  // keeps its advance, like a space.
  EXPECT_EQ(gone->curve_refs, 0);
  EXPECT_EQ(gone->advance, 300);
}

TEST_F(GlyphCache, ContextRestoreRebuildsTexturesAndEmptiesTheCache) {
  load_font_pack("p", {{"fonts/l", font_blob(letters('a', 4))}});
  qv_font f = font_over("fonts/l");
  frame();
  ASSERT_NE(qv_font_get_glyph(f, 'a', 0), nullptr);
  g_hook = {};
  g_hook.font = f;
  qv_font_set_flush_hook(record_hook);
  uint32_t generation = qv_font_generation(f);
  qv_gfx_simulate_context_loss(true, 0);
  // While the context is lost a frame cannot begin.
  EXPECT_FALSE(qv_gfx_begin_frame());
  qv_gfx_end_frame();
  qv_gfx_simulate_context_loss(false, 0);
  ASSERT_TRUE(qv_gfx_begin_frame());
  ASSERT_TRUE(qv_gfx_restored_this_frame());
  // The font update has to run within the frame that reports the restore; it is what rebuilds the
  // textures, calls the hook and raises the generation.
  frame();
  qv_gfx_end_frame();
  EXPECT_EQ(qv_font_generation(f), generation + 1);
  EXPECT_EQ(g_hook.calls, 1);
  // The cached glyphs pointed into textures that no longer exist, so the cache starts empty.
  EXPECT_EQ(qv_font_get_cache_stats(f).cached_glyphs, 0u);
  EXPECT_NE(qv_font_curve_texture(f).id, 0u);
  EXPECT_EQ(qv_gfx_resource_state(QV_GFX_KIND_TEXTURE, qv_font_curve_texture(f).id), (uint32_t)QV_GFX_STATE_VALID);
}

}  // namespace
