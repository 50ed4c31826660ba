// The sprite renderer on llvmpipe: atlas regions from a pack, a quad and a
// nine-slice land where they are drawn, with their page texels and colours.
#include <string.h>

#include "engine/render/atlas.h"
#include "engine/render/color.h"
#include "engine/render/sprite.h"
#include "tests/render/atlas_blob.h"
#include "tests/render/gl_render_fixture.h"
#include "tests/resource/pack_fixture.h"

namespace {

// Positions in target pixels (y down) through u_xform = (sx, sy, ox, oy).
const char* const kVs = R"(
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_uv;
uniform vec4 u_xform;
out vec4 v_color;
out vec2 v_uv;
void main() {
  gl_Position = vec4(a_position.xy * u_xform.xy + u_xform.zw, 0.0, 1.0);
  v_color = a_color;
  v_uv = a_uv;
}
)";
const char* const kFs = R"(
in vec4 v_color;
in vec2 v_uv;
uniform sampler2D u_page;
out vec4 o_color;
void main() { o_color = texture(u_page, v_uv) * v_color; }
)";

class GlSpriteTest : public GlRender {
 protected:
  void SetUp() override {
    GlRender::SetUp();
    qv_atlas_init();
    ASSERT_EQ(qv_sprite_renderer_init(nullptr), QV_SPRITE_RENDERER_OK);
    publish_shader("shaders/test_sprite.vert", QV_SHADER_VERTEX, kVs);
    publish_shader("shaders/test_sprite.frag", QV_SHADER_FRAGMENT, kFs);
    // A 4 x 4 page: red, green / blue, white quadrants of 2 x 2 texels.
    uint8_t px[4 * 4 * 4];
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        static const uint8_t kQuadrants[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
        memcpy(&px[(y * 4 + x) * 4], kQuadrants[(y / 2) * 2 + x / 2], 4);
      }
    qv_texture_desc td = {};
    td.width = 4;
    td.height = 4;
    td.data = px;
    td.format = QV_PIXEL_FORMAT_RGBA8;
    page = qv_gfx_make_texture(&td);
    ASSERT_NE(page.id, 0u);
    publish("textures/test_page", QV_RESOURCE_TEXTURE, page.id);
    // Regions of 2 x 2 pixels over each quadrant, 4 world units per pixel;
    // "frame" is the whole page with 1-pixel nine-slice borders.
    atlastest::AtlasBlob a;
    a.page_w = a.page_h = 4;
    a.regions = {atlastest::region("red", 2, 2), atlastest::region("blue", 2, 2), atlastest::region("frame", 4, 4)};
    a.regions[1].y = 2;
    for (uint16_t& inset : a.regions[2].insets) inset = 1;
    packfix::Entry e;
    e.id = qv_resource_id("ui/test");
    e.type = QV_RESOURCE_ATLAS;
    e.bytes = a.build();
    float ppu = 0.25f;
    packfix::MetaRecord m{qv_hash64_str("pixels_per_unit"), std::vector<uint8_t>(4)};
    memcpy(m.bytes.data(), &ppu, 4);
    e.meta.push_back(m);
    packfix::Spec spec;
    spec.entries.push_back(e);
    atlas = qv_resource_request(e.id, QV_RESOURCE_ATLAS);
    ASSERT_EQ(qv_resource_mount(qv_pack_id("ui"), 100), QV_RESOURCE_OK);
    std::vector<uint8_t> bytes = packfix::build(spec);
    ASSERT_EQ(qv_resource_parse_pack(qv_pack_id("ui"), bytes.data(), bytes.size()), QV_RESOURCE_OK);
    qv_resource_poll();
    ASSERT_NE(qv_atlas_get(atlas), nullptr);

    qv_material_desc d = {};
    d.vertex_shader = qv_resource_id("shaders/test_sprite.vert");
    d.fragment_shader = qv_resource_id("shaders/test_sprite.frag");
    d.textures[0] = {"u_page", 0, qv_sampler{0}};
    d.texture_count = 1;
    d.uniforms[0] = {"u_xform", {2.0f / 64.0f, -2.0f / 64.0f, -1.0f, 1.0f}};
    d.uniform_count = 1;
    d.blend_mode = QV_MATERIAL_BLEND_ALPHA;
    material = resolved_material(d);
    ASSERT_TRUE(qv_material_get(material)->ready);
  }
  void TearDown() override {
    qv_sprite_renderer_shutdown();
    qv_resource_shutdown();
    qv_atlas_shutdown();
    GlRender::TearDown();
  }
  qv_texture page{};
  uint32_t atlas = 0;
  qv_material_handle material = 0;
};

TEST_F(GlSpriteTest, RegionsQuadsAndNineSlicesLandWhereDrawn) {
  const qv_atlas* a = qv_atlas_get(atlas);
  qv_render_target rt = target(64, 64);
  ASSERT_TRUE(qv_gfx_begin_frame());
  qv_pass_desc pass = {rt, {0, 0, 0, 1}, 1.0f};
  qv_gfx_begin_pass(&pass);
  qv_sprite_renderer_begin(material);
  // Regions are 2 x 2 pixels of 4 units each: 8 x 8 target pixels.
  qv_sprite_renderer_draw_region(a, qv_atlas_find_region(a, qv_hash64_str("red")), 4, 4, 1, 1, 0xFFFFFFFFu, 0);
  qv_sprite_renderer_draw_region(a, qv_atlas_find_region(a, qv_hash64_str("blue")), 40, 4, 1, 1,
                                 qv_pack_rgba8(0.5f, 0.5f, 0.5f, 1.0f), 0);
  // The green quadrant through a plain quad, twice as wide.
  qv_sprite_renderer_draw_quad(4, 40, 20, 48, 0.5f, 0.0f, 1.0f, 0.5f, 0xFFFFFFFFu, 0);
  // The frame stretched over 24 x 16 pixels with borders of 1 pixel x 4 units x 0.5.
  qv_sprite_renderer_draw_nine_slice(a, qv_atlas_find_region(a, qv_hash64_str("frame")), 32, 32, 24, 16, 0.5f,
                                     0xFFFFFFFFu, 0);
  qv_sprite_renderer_flush();
  std::vector<uint8_t> px = read(64, 64);
  qv_gfx_end_pass();
  qv_gfx_end_frame();
  dump("sprites", px, 64, 64);
  EXPECT_EQ(qv_sprite_renderer_stats().draws, 1u) << "one material, one page: one batch";
  EXPECT_TRUE(pixel_is(at(px, 64, 8, 8), 255, 0, 0, 255));
  EXPECT_TRUE(pixel_is(at(px, 64, 4, 4), 255, 0, 0, 255));
  EXPECT_TRUE(pixel_is(at(px, 64, 12, 8), 0, 0, 0, 255)) << "8 pixels wide";
  EXPECT_TRUE(pixel_is(at(px, 64, 44, 8), 0, 0, 128, 255));
  EXPECT_TRUE(pixel_is(at(px, 64, 18, 44), 0, 255, 0, 255));
  EXPECT_TRUE(pixel_is(at(px, 64, 21, 44), 0, 0, 0, 255));
  // Nine-slice: the 2-pixel corner is the page's corner texel, the middle
  // stretches the centre of the page (where the four quadrants meet).
  EXPECT_TRUE(pixel_is(at(px, 64, 32, 32), 255, 0, 0, 255));
  EXPECT_TRUE(pixel_is(at(px, 64, 55, 32), 0, 255, 0, 255));
  EXPECT_TRUE(pixel_is(at(px, 64, 32, 47), 0, 0, 255, 255));
  EXPECT_TRUE(pixel_is(at(px, 64, 55, 47), 255, 255, 255, 255));
  EXPECT_TRUE(pixel_is(at(px, 64, 57, 40), 0, 0, 0, 255));
  EXPECT_EQ(problems(log), "");
}

// A sprite mapped through an affine turn keeps its picture, turned: a
// quarter turn moves each quadrant round by one, and an eighth turn draws a
// diamond (two corners alone would give a sprite of no width).
TEST_F(GlSpriteTest, AMappedSpriteTurnsWithItsMapping) {
  const qv_atlas* a = qv_atlas_get(atlas);
  uint32_t frame = qv_atlas_find_region(a, qv_hash64_str("frame"));
  qv_render_target rt = target(64, 64);
  ASSERT_TRUE(qv_gfx_begin_frame());
  qv_pass_desc pass = {rt, {0, 0, 0, 1}, 1.0f};
  qv_gfx_begin_pass(&pass);
  qv_sprite_renderer_begin(material);
  // A quarter turn clockwise (y down) about (32, 32): x' = -y, y' = x.
  const float quarter[6] = {0, 1, -1, 0, 32, 32};
  qv_sprite_renderer_draw_nine_slice_mapped(a, frame, -8, -8, 16, 16, 0.0f, 0xFFFFFFFFu, 0, quarter);
  const float c = 0.70710678f;
  const float eighth[6] = {c, c, -c, c, 48, 16};
  qv_sprite_renderer_draw_nine_slice_mapped(a, frame, -6, -6, 12, 12, 0.0f, 0xFFFFFFFFu, 0, eighth);
  qv_sprite_renderer_flush();
  std::vector<uint8_t> px = read(64, 64);
  qv_gfx_end_pass();
  qv_gfx_end_frame();
  dump("sprites_mapped", px, 64, 64);
  EXPECT_TRUE(pixel_is(at(px, 64, 36, 28), 255, 0, 0, 255)) << "red from the top left to the top right";
  EXPECT_TRUE(pixel_is(at(px, 64, 36, 36), 0, 255, 0, 255)) << "green to the bottom right";
  EXPECT_TRUE(pixel_is(at(px, 64, 28, 28), 0, 0, 255, 255)) << "blue to the top left";
  EXPECT_TRUE(pixel_is(at(px, 64, 28, 36), 255, 255, 255, 255)) << "white to the bottom left";
  EXPECT_FALSE(pixel_is(at(px, 64, 48, 16), 0, 0, 0, 255)) << "the diamond's middle";
  EXPECT_TRUE(pixel_is(at(px, 64, 48, 8), 255, 0, 0, 255) || pixel_is(at(px, 64, 48, 8), 0, 255, 0, 255))
      << "its top point, between red and green";
  EXPECT_TRUE(pixel_is(at(px, 64, 43, 11), 0, 0, 0, 255)) << "outside the diamond, inside the unturned square";
  EXPECT_EQ(problems(log), "");
}

}  // namespace
