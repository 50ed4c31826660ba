// Font objects: activation in place, readiness, fallback chains, metrics
// rules, lookup, kerning and measuring.
#include <math.h>

#include "tests/text/text_fixture.h"

namespace {

using namespace texttest;

// A: a box 0..500; V: a box 100..400; and a kerning pair A -> V of -80.
std::vector<Glyph> av_glyphs(bool kerning) {
  Glyph a = glyph('A', 600, {rect(0, 0, 500, 700)});
  Glyph v = glyph('V', 600, {rect(100, -10, 400, 700)});
  // The 1 is V's index in the returned list, not a code point, so the order on the next line
  // matters twice: for this pair and because font_blob needs sorted code points.
  if (kerning) a.kerning = {{1, -80}};
  return {a, v};
}

// Adds nothing to TextWorld; it names the suite, and FontDeath below is an alias of it.
class Fonts : public TextWorld {};

TEST_F(Fonts, NothingUntilTheBlobArrivesThenUsable) {
  // The font is made before any pack holds its resource. That is allowed: until the blob arrives
  // the metrics are invalid, measuring gives 0 and a glyph lookup gives null.
  qv_font f = font_over("fonts/a");
  frame();
  EXPECT_FALSE(qv_font_get_metrics(f).valid);
  EXPECT_EQ(qv_font_measure_cstr(f, "AV", 10.0f, 0.0f).width, 0.0f);
  EXPECT_EQ(qv_font_get_glyph(f, 'A', 0), nullptr);
  load_font_pack("p", {{"fonts/a", font_blob(av_glyphs(false))}});
  // The same font object becomes usable after this frame, without being created or given its
  // resource again.
  frame();
  qv_font_metrics m = qv_font_get_metrics(f);
  EXPECT_TRUE(m.valid);
  EXPECT_EQ(m.units_per_em, 1000);
  // Ascent, the depth of the descent and the line gap: 1100 units.
  EXPECT_EQ(m.line_height, 800 + 200 + 100);
  // Two advances of 600 units make 1200, and 1200 / 1000 * 10 = 12.
  EXPECT_NEAR(qv_font_measure_cstr(f, "AV", 10.0f, 0.0f).width, 12.0f, 1e-5f);
}

TEST_F(Fonts, RefusesBlobsWithAWrongMagicOrVersion) {
  Bytes wrong_version = font_blob(av_glyphs(false));
  // Byte 4 is the low byte of the version, right after the four magic bytes; font_blob writes 5
  // there.
  wrong_version[4] = 4;
  Bytes wrong_magic = font_blob(av_glyphs(false));
  wrong_magic[0] = 'X';
  // Ten bytes are fewer than the 24 that font_blob writes before its glyph table, so this one is
  // refused for its length.
  load_font_pack("p", {{"fonts/v", wrong_version}, {"fonts/m", wrong_magic}, {"fonts/short", Bytes(10, 0)}});
  qv_font f = font_over("fonts/v");
  qv_font_add_resource(f, qv_resource_request(qv_resource_id("fonts/m"), QV_RESOURCE_FONT));
  qv_font_add_resource(f, qv_resource_request(qv_resource_id("fonts/short"), QV_RESOURCE_FONT));
  frame();
  EXPECT_FALSE(qv_font_get_metrics(f).valid);
  // One line for each of the three refused blobs.
  EXPECT_EQ(lines("font").size(), 3u);
}

TEST_F(Fonts, ChainTakesTheFirstResourceThatHasTheGlyph) {
  Glyph a1 = glyph('A', 500, {rect(0, 0, 400, 700)});
  Glyph zh1 = glyph(0x416, 900, {rect(0, 0, 800, 700)});
  // A is in both resources with different advances, 500 and 700, so the advance tells which one
  // answered.
  Glyph a2 = glyph('A', 700, {rect(0, 0, 600, 700)});
  Glyph b2 = glyph('B', 650, {rect(0, 0, 550, 700)});
  Glyph cjk2 = glyph(0x4E00, 1000, {rect(0, 300, 1000, 400)});
  load_font_pack("p", {{"fonts/first", font_blob({a1, zh1})}, {"fonts/second", font_blob({a2, b2, cjk2})}});
  qv_font f = font_over("fonts/first");
  qv_font_add_resource(f, qv_resource_request(qv_resource_id("fonts/second"), QV_RESOURCE_FONT));
  frame();
  struct Case {
    uint32_t cp;
    int16_t advance;
    bool found;
    uint8_t resource;
  } cases[] = {{'A', 500, true, 0}, {0x416, 900, true, 0}, {'B', 650, true, 1}, {0x4E00, 1000, true, 1},
               {'Q', 500, false, 0}};
  for (const Case& c : cases) {
    qv_glyph_metrics g = qv_font_get_glyph_metrics(f, c.cp);
    EXPECT_EQ(g.advance, c.advance) << c.cp;
    EXPECT_EQ(g.found, c.found) << c.cp;
    const qv_glyph_entry* e = qv_font_get_glyph(f, c.cp, 0);
    ASSERT_NE(e, nullptr) << c.cp;
    if (c.found) {
      EXPECT_EQ(e->resource_index, c.resource) << c.cp;
      EXPECT_EQ(e->codepoint, c.cp);
    } else {
      // A lookup that fails along the whole chain still returns an entry, the box shared by
      // missing glyphs, and not null.
      EXPECT_EQ(e->codepoint, QV_FONT_MISSING_CODEPOINT);
    }
  }
  // Absent code points measure half an em with the font's vertical range.
  qv_glyph_metrics q = qv_font_get_glyph_metrics(f, 'Q');
  EXPECT_EQ(q.y_min, -200);
  EXPECT_EQ(q.y_max, 800);
}

TEST_F(Fonts, RefusesAChainedResourceWhoseMetricsDiffer) {
  Metrics other;
  // Everything else keeps the defaults of Metrics, so the ascent of 900 against 800 is the only
  // cause for refusal.
  other.ascent = 900;
  load_font_pack("p", {{"fonts/a", font_blob(av_glyphs(false))},
                       {"fonts/b", font_blob({glyph('B', 650, {rect(0, 0, 550, 700)})}, other)}});
  qv_font f = font_over("fonts/a");
  qv_font_add_resource(f, qv_resource_request(qv_resource_id("fonts/b"), QV_RESOURCE_FONT));
  frame();
  // The refusal touches the second resource alone: the font stays valid with the metrics of the
  // first, and B, which only the second has, is not found.
  EXPECT_TRUE(qv_font_get_metrics(f).valid);
  EXPECT_EQ(qv_font_get_metrics(f).ascent, 800);
  EXPECT_FALSE(qv_font_get_glyph_metrics(f, 'B').found);
  std::vector<std::string> font_lines = lines("font");
  ASSERT_EQ(font_lines.size(), 1u);
  EXPECT_NE(font_lines[0].find("refused: metrics differ"), std::string::npos) << font_lines[0];
  frame();  // reported once, not every frame
  EXPECT_EQ(lines("font").size(), 1u);
}

TEST_F(Fonts, KerningAndLetterSpacingInMeasuring) {
  load_font_pack("p", {{"fonts/k", font_blob(av_glyphs(true))}, {"fonts/n", font_blob(av_glyphs(false))}});
  qv_font kern = font_over("fonts/k");
  qv_font plain = font_over("fonts/n");
  frame();
  EXPECT_EQ(qv_font_get_kerning(kern, 'A', 'V'), -80);
  // Kerning depends on the order: only the pair A, V is in the font.
  EXPECT_EQ(qv_font_get_kerning(kern, 'V', 'A'), 0);
  EXPECT_EQ(qv_font_get_kerning(plain, 'A', 'V'), 0);
  float with = qv_font_measure_cstr(kern, "AV", 20.0f, 0.0f).width;
  float without = qv_font_measure_cstr(plain, "AV", 20.0f, 0.0f).width;
  // 80 units at size 20 are 1.6 pixels.
  EXPECT_NEAR(without - with, 80.0f * 20.0f / 1000.0f, 1e-4f);
  // A spacing of 2 adds 2 and not 4: it goes between the two glyphs and not after the last one.
  EXPECT_NEAR(qv_font_measure_cstr(plain, "AV", 20.0f, 2.0f).width - without, 2.0f, 1e-4f);
  // Height: the larger of the size and the glyphs' vertical range.
  EXPECT_NEAR(qv_font_measure_cstr(plain, "AV", 20.0f, 0.0f).height, 20.0f, 1e-5f);
  // The outlines reach from -10 (V) to 700, a range of 710 units. That is 710 pixels at this size,
  // still below 1000, so the size decides here too.
  EXPECT_NEAR(qv_font_measure_cstr(plain, "AV", 1000.0f, 0.0f).height, 1000.0f, 1e-3f);
  EXPECT_NEAR(qv_font_measure_cstr(plain, "AV", 10.0f, 0.0f).height, 10.0f, 1e-5f);
}

TEST_F(Fonts, MeasureCacheAnswersRepeatsAndIsClearedOnChange) {
  load_font_pack("p", {{"fonts/n", font_blob(av_glyphs(false))}});
  qv_font f = font_over("fonts/n");
  frame();
  float w = qv_font_measure_cstr(f, "AVA", 10.0f, 0.0f).width;
  // Three advances of 600 units at size 10.
  EXPECT_NEAR(w, 18.0f, 1e-5f);
  // Same text, same size: the same answer; another size is measured afresh.
  EXPECT_EQ(qv_font_measure_cstr(f, "AVA", 10.0f, 0.0f).width, w);
  EXPECT_NEAR(qv_font_measure_cstr(f, "AVA", 20.0f, 0.0f).width, 36.0f, 1e-5f);
  qv_font_clear_measure_cache(f);
  EXPECT_NEAR(qv_font_measure_cstr(f, "AVA", 10.0f, 0.0f).width, w, 1e-6f);
  // Carriage returns add nothing; bad UTF-8 bytes are skipped.
  EXPECT_NEAR(qv_font_measure_cstr(f, "A\rV\x80", 10.0f, 0.0f).width, 12.0f, 1e-5f);
}

// A pack of higher priority replaces the font's blob with one of the same
// metrics and fewer glyphs: lookups, measuring and the glyph cache follow
// the new blob (the old ASCII map would index past its glyph table).
TEST_F(Fonts, AReplacedBlobWithTheSameMetricsRebuildsWhatDependsOnIt) {
  std::vector<Glyph> many;
  for (uint32_t c = 'A'; c <= 'Z'; ++c) many.push_back(glyph(c, 500, {rect(0, 0, 400, 700)}));
  load_font_pack("low", {{"fonts/a", font_blob(many)}});
  qv_font f = font_over("fonts/a");
  frame();
  EXPECT_TRUE(qv_font_get_glyph_metrics(f, 'Y').found);
  EXPECT_NEAR(qv_font_measure_cstr(f, "YZ", 10.0f, 0.0f).width, 10.0f, 1e-5f);
  ASSERT_NE(qv_font_get_glyph(f, 'Z', 0), nullptr);
  uint32_t generation = qv_font_generation(f);
  load_font_pack("high", {{"fonts/a", font_blob({glyph('B', 900, {rect(0, 0, 800, 700)}),
                                                  glyph('Z', 700, {rect(0, 0, 600, 700)})})}},
                 200);
  frame();
  EXPECT_FALSE(qv_font_get_glyph_metrics(f, 'Y').found);
  EXPECT_EQ(qv_font_get_glyph_metrics(f, 'Z').advance, 700);
  EXPECT_EQ(qv_font_get_glyph_metrics(f, 'B').advance, 900);
  // 'Y' is missing now (half an em), 'Z' is the new glyph; nothing stale is measured.
  EXPECT_NEAR(qv_font_measure_cstr(f, "YZ", 10.0f, 0.0f).width, 5.0f + 7.0f, 1e-5f);
  const qv_glyph_entry* z = qv_font_get_glyph(f, 'Z', 0);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->advance, 700) << "the cache holds the new glyph";
  EXPECT_GT(qv_font_generation(f), generation);
}

TEST_F(Fonts, PoolFullIsReported) {
  qv_font_desc d = game_font_desc();
  // TextWorld calls qv_font_init(4), so four fonts fill the pool and the fifth gets the null
  // handle.
  for (int i = 0; i < 4; ++i) EXPECT_NE(qv_font_create(&d), 0u);
  EXPECT_EQ(qv_font_create(&d), 0u);
  EXPECT_TRUE(log.has("font pool full -- increase max_fonts"));
}

TEST_F(Fonts, DestroyedHandlesAreStale) {
  qv_font_desc d = game_font_desc();
  qv_font f = qv_font_create(&d);
  EXPECT_TRUE(qv_font_valid(f));
  qv_font_destroy(f);
  EXPECT_FALSE(qv_font_valid(f));
  qv_font_destroy(f);  // ignored
  qv_font g = qv_font_create(&d);
  // Even if the pool hands out the same slot again, the handle must differ, or the stale f would
  // name the new font.
  EXPECT_NE(g, f);
}

TEST_F(Fonts, GameFontsCarryTheirScripts) {
  load_game_pack();
  const char* paths[] = {"game/font", "game/font_body", "game/font_mono"};
  for (const char* p : paths) {
    qv_font f = font_over(p);
    frame();
    ASSERT_TRUE(qv_font_get_metrics(f).valid) << p;
    // Latin A, two Cyrillic letters (U+0401 and U+0416), the numero sign, both angle quotes and
    // the em dash.
    for (uint32_t cp : {0x41u, 0x401u, 0x416u, 0x2116u, 0xABu, 0xBBu, 0x2014u})
      EXPECT_TRUE(qv_font_get_glyph_metrics(f, cp).found) << p << " U+" << std::hex << cp;
    EXPECT_GT(qv_font_measure_cstr(f, "Ёлка №5 — «да»", 16.0f, 0.0f).width, 50.0f) << p;
  }
}

using FontDeath = Fonts;

TEST_F(FontDeath, ContractViolationsStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  qv_font_desc d = game_font_desc();
  qv_font f = qv_font_create(&d);
  qv_resource_handle h = qv_resource_request(qv_resource_id("fonts/x"), QV_RESOURCE_FONT);
  qv_font_add_resource(f, h);
  EXPECT_DEATH(qv_font_add_resource(f, h), "already");
  EXPECT_DEATH(
      {
        for (int i = 0; i < 8; ++i) {
          char name[24];
          snprintf(name, sizeof name, "fonts/%d", i);
          qv_font_add_resource(f, qv_resource_request(qv_resource_id(name), QV_RESOURCE_FONT));
        }
      },
      "at most 8");
  qv_font_desc bad = d;
  bad.bands = 17;
  EXPECT_DEATH(qv_font_create(&bad), "bands");
  bad = d;
  bad.measure_cache_size = 100;
  EXPECT_DEATH(qv_font_create(&bad), "power of two");
  EXPECT_DEATH(qv_font_get_metrics(f + 1), "invalid font");
}

}  // namespace
