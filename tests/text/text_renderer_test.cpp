// The text renderer's batching, passes, layout of quads and flush rules, on
// the GPU-less backend with the game's pack (fonts and text shaders).
#include <math.h>
#include <string.h>

#include "engine/gfx/blob.h"
#include "tests/text/text_fixture.h"

namespace {

using namespace texttest;

// Runs the text renderer inside an open frame and pass, and checks it through the vertices waiting
// in its batch, its counters and the log. SetUp opens the pass, each test draws and perhaps
// flushes, and TearDown flushes what is left before closing it. Four vertices make one quad, so
// quad q starts at vertex 4 × q. Tests that expect draws must set a material first, while those
// that only read the layout do without one. Font and style are renderer state that stays in force
// from one draw call to the next.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float kWhite[4] = {1, 1, 1, 1};

class TextRenderer : public TextWorld {
 protected:
  void SetUp() override {
    TextWorld::SetUp();
    qv_resource_set_type_callbacks(QV_RESOURCE_SHADER, qv_gfx_activate_shader, qv_gfx_deactivate_shader);
    load_game_pack();
    font = font_over("game/font_body");
    mono = font_over("game/font_mono");
    qv_resource_request(qv_resource_id("assets/shaders/slug_text.vert"), QV_RESOURCE_SHADER);
    qv_resource_request(qv_resource_id("assets/shaders/slug_text.frag"), QV_RESOURCE_SHADER);
    frame();
    qv_text_renderer_init();
    qv_text_set_font(font);
    ASSERT_TRUE(qv_gfx_begin_frame());
    qv_pass_desc pass = {};
    qv_gfx_begin_pass(&pass);
    // Messages from the set-up are dropped, so tests that compare log lines exactly see only their
    // own.
    log.clear();
  }
  void TearDown() override {
    // Several tests leave quads pending, and these have to go out while the pass is still open.
    qv_text_renderer_flush();
    qv_gfx_end_pass();
    qv_gfx_end_frame();
    TextWorld::TearDown();
  }
  qv_material_handle material(uint32_t blend = QV_MATERIAL_BLEND_ALPHA) {
    qv_material_desc d = {};
    d.vertex_shader = qv_resource_id("assets/shaders/slug_text.vert");
    d.fragment_shader = qv_resource_id("assets/shaders/slug_text.frag");
    d.uniforms[0] = {"u_alpha_cutoff", {1.0f / 255.0f, 0, 0, 0}};
    d.uniform_count = 1;
    d.blend_mode = blend;
    d.label = "text";
    qv_material_handle m = qv_material_create(&d);
    qv_material_refresh_all();
    return m;
  }
  // Returns a copy of the pending vertices, so a test can keep it across later draws and flushes
  // that change the batch.
  std::vector<qv_text_vertex> batch() {
    uint32_t quads = 0;
    const qv_text_vertex* v = qv_text_renderer_batch(&quads);
    return std::vector<qv_text_vertex>(v, v + 4 * quads);
  }
  // Output units per font unit for the body font only; mono would need its own units_per_em.
  float scale(float size) { return size / (float)qv_font_get_metrics(font).units_per_em; }
  qv_font font = 0, mono = 0;
};

// Reads the raw bit pattern, because the last glyph_data slot carries an integer inside a float. A
// numeric conversion would give a different value.
uint32_t bits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

// The batch holds 4096 quads, so the first draw happens inside qv_text_draw and the remaining 5000
// - 4096 = 904 quads wait for the flush. Each quad takes six indices, 30000 in all.
TEST_F(TextRenderer, FiveThousandGlyphsAreTwoDraws) {
  qv_text_set_material(material());
  std::string text(5000, 'a');
  qv_gfx_frame_stats before = qv_gfx_get_frame_stats();
  qv_text_draw(text.data(), text.size(), kIdentity, 14.0f, kWhite, 0.0f, 0.0f);
  EXPECT_EQ(qv_text_renderer_get_stats().draws, 1u);  // the full batch went out
  EXPECT_EQ(qv_text_renderer_get_stats().last_draw_quads, 4096u);
  qv_text_renderer_flush();
  qv_gfx_frame_stats after = qv_gfx_get_frame_stats();
  EXPECT_EQ(qv_text_renderer_get_stats().draws, 2u);
  EXPECT_EQ(qv_text_renderer_get_stats().last_draw_quads, 904u);
  EXPECT_EQ(after.draw_calls - before.draw_calls, 2u);
  EXPECT_EQ(after.indices - before.indices, 5000u * 6u);
}

// Pending glyphs belong to the font they were laid out with, so a change must send them out first.
// Setting the font already in use leaves the batch alone, which is why the count stays at 1 until
// the explicit flush.
TEST_F(TextRenderer, AFontChangeFlushesOnce) {
  qv_text_set_material(material());
  qv_text_draw_cstr("abc", kIdentity, 16.0f, kWhite, 0.0f, 0.0f);
  EXPECT_EQ(qv_text_renderer_get_stats().draws, 0u);
  qv_text_set_font(mono);
  EXPECT_EQ(qv_text_renderer_get_stats().draws, 1u);
  qv_text_set_font(mono);
  qv_text_draw_cstr("d", kIdentity, 16.0f, kWhite, 0.0f, 0.0f);
  EXPECT_EQ(qv_text_renderer_get_stats().draws, 1u);
  qv_text_renderer_flush();
  EXPECT_EQ(qv_text_renderer_get_stats().draws, 2u);
  qv_text_renderer_flush();  // empty: nothing
  EXPECT_EQ(qv_text_renderer_get_stats().draws, 2u);
}

TEST_F(TextRenderer, SpaceAdvancesWithoutAQuad) {
  qv_text_draw_cstr(" ", kIdentity, 16.0f, kWhite, 0.0f, 0.0f);
  EXPECT_TRUE(batch().empty());
  qv_text_draw_cstr("a a", kIdentity, 16.0f, kWhite, 0.0f, 0.0f);
  std::vector<qv_text_vertex> v = batch();
  ASSERT_EQ(v.size(), 8u);
  float s = scale(16.0f);
  float adv_a = qv_font_get_glyph_metrics(font, 'a').advance * s;
  float adv_space = qv_font_get_glyph_metrics(font, ' ').advance * s;
  float x0 = qv_font_get_glyph_metrics(font, 'a').x_min * s;
  EXPECT_NEAR(v[0].position[0], x0 - 0.5f, 1e-4f);
  // Vertex 4 starts the second 'a', because the space moved the pen but added no quad. The 0.5 is
  // the margin by which a quad is widened on each side.
  EXPECT_NEAR(v[4].position[0], adv_a + adv_space + x0 - 0.5f, 1e-3f);
}

TEST_F(TextRenderer, ShadowOutlineAndFillAreThreeQuadsShadowFirst) {
  const float shadow[4] = {0, 0, 0, 0.5f}, outline[4] = {0.2f, 0.2f, 0.2f, 1}, fill[4] = {1, 0.9f, 0.1f, 1};
  qv_text_set_shadow(0.05f, -0.05f, 0.0f, shadow);
  qv_text_set_outline(0.03f, outline);
  qv_text_set_depth_step(0.001f);
  qv_text_draw_cstr("ab", kIdentity, 20.0f, fill, 0.0f, 0.0f);
  std::vector<qv_text_vertex> v = batch();
  ASSERT_EQ(v.size(), 6u * 4u);
  // Quads are ordered by layer and not by glyph: both shadows, both outlines, then both fills.
  // Depth grows by one step per quad, from 0 to 0.005, so a later layer never shares a depth with
  // an earlier one.
  const float* want[6] = {shadow, shadow, outline, outline, fill, fill};
  for (int q = 0; q < 6; ++q) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(v[4 * q].color[k], want[q][k]) << "quad " << q;
    EXPECT_NEAR(v[4 * q].depth, 0.001f * q, 1e-6f) << "quad " << q;
  }
  // The shadow is offset by size × offset; outline and shadow use the wider glyph.
  EXPECT_NEAR(v[0].position[0] - v[8].position[0], 20.0f * 0.05f, 1e-4f);
  // Vertices 0, 8 and 16 start the shadow, outline and fill of the same 'a'. At size 20 an offset
  // of 0.05 moves the shadow by one unit.
  EXPECT_NEAR(v[0].position[1] - v[8].position[1], -20.0f * 0.05f, 1e-4f);
  EXPECT_LT(v[8].box[0], v[16].box[0]);
  qv_text_reset_style();
  // The reset affects later draws only, so the six quads already pending must be flushed before
  // the next batch can be counted.
  qv_text_renderer_flush();
  qv_text_draw_cstr("ab", kIdentity, 20.0f, fill, 0.0f, 0.0f);
  EXPECT_EQ(batch().size(), 8u);
}

TEST_F(TextRenderer, LineFeedStartsTheNextLineOneLineAdvanceDown) {
  qv_text_draw_cstr("A\nB", kIdentity, 32.0f, kWhite, 0.0f, 3.0f);
  std::vector<qv_text_vertex> v = batch();
  ASSERT_EQ(v.size(), 8u);
  float s = scale(32.0f);
  // The last argument of the draw call, 3, is added to the scaled line height. With y pointing up,
  // the second line lies at -L and its pen starts again at x = 0.
  float L = qv_font_get_metrics(font).line_height * s + 3.0f;
  qv_glyph_metrics b = qv_font_get_glyph_metrics(font, 'B');
  EXPECT_NEAR(v[4].position[0], b.x_min * s - 0.5f, 1e-4f);
  EXPECT_NEAR(v[4].position[1], -L + b.y_min * s - 0.5f, 1e-4f);
  // The glyph-space corners widen with the quad by half an output unit.
  EXPECT_NEAR(v[4].glyph[0], b.x_min - 0.5f / s, 1e-3f);
  // Vertex 6 is the top corner of the quad for 'B'. Dividing by s turns half an output unit into
  // font units.
  EXPECT_NEAR(v[6].glyph[1], b.y_max + 0.5f / s, 1e-3f);
  EXPECT_EQ(bits(v[4].glyph_data[3]), 8u);
}

TEST_F(TextRenderer, UnderlinesSpanEachLinesMeasuredWidth) {
  qv_text_set_underline(true);
  const char* lines_text[2] = {"Ёлка", "№ 42 — да"};
  std::string text = std::string(lines_text[0]) + "\n" + lines_text[1];
  qv_text_draw(text.data(), text.size(), kIdentity, 18.0f, kWhite, 0.0f, 0.0f);
  std::vector<qv_text_vertex> v = batch();
  std::vector<std::array<float, 4>> decorations;  // x0, x1, y0, y1
  for (size_t q = 0; q < v.size() / 4; ++q)
    if (bits(v[4 * q].glyph_data[3]) == 0)
      decorations.push_back({v[4 * q].position[0], v[4 * q + 1].position[0], v[4 * q].position[1],
                             v[4 * q + 2].position[1]});
  ASSERT_EQ(decorations.size(), 2u);
  float s = scale(18.0f);
  qv_font_metrics m = qv_font_get_metrics(font);
  for (int i = 0; i < 2; ++i) {
    float w = qv_font_measure_cstr(font, lines_text[i], 18.0f, 0.0f).width;
    EXPECT_NEAR(decorations[i][0], 0.0f, 1e-5f);
    EXPECT_NEAR(decorations[i][1], w, 1e-3f) << lines_text[i];
    // Line i lies i line heights below the first. The underline's top edge is at
    // underline_position and its thickness extends downwards from there.
    float line_y = -i * m.line_height * s;
    EXPECT_NEAR(decorations[i][2], line_y + (m.underline_position - m.underline_thickness) * s, 1e-3f);
    EXPECT_NEAR(decorations[i][3], line_y + m.underline_position * s, 1e-3f);
  }
}

// The shift grows with height above the baseline, so a quad 28 units tall leans 7 units to the
// right at skew 0.25.
TEST_F(TextRenderer, SkewShearsAlongY) {
  qv_text_set_skew(0.25f);
  qv_text_draw_cstr("I", kIdentity, 40.0f, kWhite, 0.0f, 0.0f);
  std::vector<qv_text_vertex> v = batch();
  ASSERT_EQ(v.size(), 4u);
  // Corner 3 is above corner 0: shifted right by skew × height.
  float dy = v[3].position[1] - v[0].position[1];
  EXPECT_NEAR(v[3].position[0] - v[0].position[0], 0.25f * dy, 1e-3f);
}

// No material is set, so there is no pipeline. The flush logs once, counts the three quads as
// dropped and empties the batch, so they can't turn up in a later draw.
TEST_F(TextRenderer, FlushWithoutAPipelineDropsTheGlyphs) {
  qv_text_draw_cstr("abc", kIdentity, 16.0f, kWhite, 0.0f, 0.0f);
  qv_text_renderer_flush();
  EXPECT_EQ(lines("text_renderer"), std::vector<std::string>{"qv_text_renderer_flush: no pipeline -- discarding 3 glyphs"});
  EXPECT_EQ(qv_text_renderer_get_stats().quads_dropped, 3u);
  EXPECT_TRUE(batch().empty());
}

// The blend mode only causes a warning; the material is still accepted and the flush draws with
// it.
TEST_F(TextRenderer, AMaterialWithoutAlphaBlendingIsWarnedAbout) {
  qv_text_set_material(material(QV_MATERIAL_BLEND_OPAQUE));
  EXPECT_EQ(lines("text_renderer"),
            std::vector<std::string>{"text material 'text': expected QV_BLEND_MODE_ALPHA for Slug rendering"});
  qv_text_draw_cstr("abc", kIdentity, 16.0f, kWhite, 0.0f, 0.0f);
  qv_text_renderer_flush();
  EXPECT_EQ(qv_text_renderer_get_stats().draws, 1u);
}

TEST_F(TextRenderer, RestoreRebuildsThePipelineAtTheNextFlush) {
  qv_text_set_material(material());
  qv_text_draw_cstr("abc", kIdentity, 16.0f, kWhite, 0.0f, 0.0f);
  // Restoring throws away the three pending glyphs, so only the second "abc" reaches the single
  // draw counted below.
  qv_text_renderer_restore();
  EXPECT_TRUE(batch().empty());
  qv_text_draw_cstr("abc", kIdentity, 16.0f, kWhite, 0.0f, 0.0f);
  qv_text_renderer_flush();
  EXPECT_EQ(qv_text_renderer_get_stats().draws, 1u);
  EXPECT_EQ(qv_gfx_live_count(QV_GFX_KIND_PIPELINE), 1u);
}

TEST_F(TextRenderer, ANewMaterialVersionRebuildsThePipeline) {
  qv_material_handle m = material();
  qv_text_set_material(m);
  uint32_t version = qv_material_get(m)->version;
  // The shaders are activated again (as after a context restore): new
  // handles, a new material version.
  qv_resource_invalidate_type(QV_RESOURCE_SHADER);
  qv_resource_poll();
  qv_material_refresh_all();
  // Without a changed version the rest would pass without testing a rebuild. The material is not
  // set again, so the flush itself has to notice the new version.
  ASSERT_NE(qv_material_get(m)->version, version);
  qv_text_draw_cstr("abc", kIdentity, 16.0f, kWhite, 0.0f, 0.0f);
  qv_text_renderer_flush();
  EXPECT_EQ(qv_text_renderer_get_stats().draws, 1u);
  EXPECT_EQ(qv_gfx_live_count(QV_GFX_KIND_PIPELINE), 1u);  // the old one was destroyed
  EXPECT_TRUE(lines("gfx").empty());
}

using TextRendererDeath = TextRenderer;

TEST_F(TextRendererDeath, ContractViolationsStop) {
  // In this style the child process runs the test again from the start, SetUp included. Each
  // statement takes effect only in the child, so the font destroyed below is still alive for the
  // other checks and for TearDown.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(qv_text_set_weight(NAN), "qv_text_set_weight");
  EXPECT_DEATH(qv_text_set_material(12345), "does not exist");
  // SetUp has already made the first call, so this one is the second.
  EXPECT_DEATH(qv_text_renderer_init(), "twice");
  EXPECT_DEATH(
      {
        qv_font_destroy(font);
        qv_text_draw_cstr("a", kIdentity, 16.0f, kWhite, 0.0f, 0.0f);
      },
      "no longer valid");
}

}  // namespace
