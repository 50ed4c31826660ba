// The sprite renderer's batching on the GPU-less backend: batches per
// material and texture, the flush triggers, per-vertex extras, unready
// materials, the contract checks.
#include "engine/render/sprite.h"
#include "tests/render/render_fixture.h"

using rendertest::NullRender;
using rendertest::publish;

namespace {

// Exercises the sprite renderer's staging and batching on the null backend. The fixture publishes
// two stub shaders, builds two materials that differ in cull mode and two textures, and opens a
// frame and a pass so that flushes can draw. The tests then begin a material, stage quads, and
// change texture or material or overfill a limit, reading flush, draw and index counts after each
// step. The death tests cover calls that break the renderer's contract.
class SpriteRendererTest : public NullRender {
 protected:
  void SetUp() override {
    NullRender::SetUp();
    qv_sprite_renderer_desc d = {0, 0, 0, 16};
    ASSERT_EQ(qv_sprite_renderer_init(&d), QV_SPRITE_RENDERER_OK);
    for (const char* path : {"shaders/sprite.vert", "shaders/sprite.frag"}) {
      // Index 15 is the first letter of the extension in both paths: 'v' selects the vertex stage,
      // and the 'f' of \"frag\" falls through to the fragment stage.
      qv_shader_desc sd = {path[15] == 'v' ? (uint32_t)QV_SHADER_VERTEX : (uint32_t)QV_SHADER_FRAGMENT, "void main() {}\n",
                           nullptr};
      publish(path, QV_RESOURCE_SHADER, qv_gfx_make_shader(&sd).id);
    }
    // Materials come after the shaders are published, so the poll and refresh inside material()
    // can resolve both shader ids.
    a = material(0);
    b = material(1);
    qv_texture_desc td = {};
    td.width = td.height = 1;
    td.format = QV_PIXEL_FORMAT_RGBA8;
    t1 = qv_gfx_make_texture(&td);
    t2 = qv_gfx_make_texture(&td);
    ASSERT_TRUE(qv_gfx_begin_frame());
    qv_pass_desc pass = {};
    qv_gfx_begin_pass(&pass);
  }
  void TearDown() override {
    qv_gfx_end_pass();
    qv_gfx_end_frame();
    qv_sprite_renderer_shutdown();
    NullRender::TearDown();
  }
  // Creates a material and brings it up to date before returning: the poll resolves its shader
  // handles, then the refresh lets the material store pick them up. With extra set, it also
  // declares one vertex attribute at location 5, clear of the locations 0, 2 and 3 that the
  // renderer reserves.
  static qv_material_handle material(uint32_t variant, bool extra = false) {
    qv_material_desc d = {};
    d.vertex_shader = qv_resource_id("shaders/sprite.vert");
    d.fragment_shader = qv_resource_id("shaders/sprite.frag");
    d.cull_mode = variant;  // another state: another pipeline
    if (extra) {
      d.attributes[0] = {"a_extra", 5};
      d.attribute_count = 1;
    }
    qv_material_handle h = qv_material_create(&d);
    qv_resource_poll();
    qv_material_refresh_all();
    return h;
  }
  static void quad() { qv_sprite_renderer_draw_quad(0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFFFFu, 0); }
  qv_material_handle a = 0, b = 0;
  qv_texture t1{}, t2{};
};

TEST_F(SpriteRendererTest, OneDrawPerBatchAndAFlushWhenTheMaterialChanges) {
  qv_sprite_renderer_begin(a);
  quad();
  quad();
  qv_sprite_renderer_set_texture(0, t1);  // another texture after staged quads: a second batch
  quad();
  qv_sprite_renderer_begin(b);  // flushes a's two batches
  EXPECT_EQ(qv_sprite_renderer_stats().flushes, 1u);
  EXPECT_EQ(qv_sprite_renderer_stats().draws, 2u);
  // Three quads of 6 indices each make 18.
  EXPECT_EQ(qv_gfx_get_frame_stats().indices, 18u) << "one vertex and one index upload, drawn in two batches";
  quad();
  qv_sprite_renderer_flush();
  EXPECT_EQ(qv_sprite_renderer_stats().flushes, 2u);
  // The draw count covers the latest flush alone, while the flush count keeps growing.
  EXPECT_EQ(qv_sprite_renderer_stats().draws, 1u);
  EXPECT_EQ(qv_sprite_renderer_stats().cached_pipelines, 2u);
  qv_sprite_renderer_flush();
  EXPECT_EQ(qv_sprite_renderer_stats().flushes, 2u) << "nothing staged: nothing drawn";
  qv_sprite_renderer_begin(a);
  quad();
  qv_sprite_renderer_flush();
  EXPECT_EQ(qv_sprite_renderer_stats().cached_pipelines, 2u) << "a material seen before reuses its pipeline";
}

TEST_F(SpriteRendererTest, FullStagingFlushesAndCarriesOn) {
  qv_sprite_renderer_begin(a);
  // The 17th quad finds the staging area full, so the first 16 are drawn and it waits for the
  // explicit flush.
  for (int i = 0; i < 17; ++i) quad();  // 16 quads per flush
  EXPECT_EQ(qv_sprite_renderer_stats().flushes, 1u);
  qv_sprite_renderer_flush();
  EXPECT_EQ(qv_sprite_renderer_stats().flushes, 2u);
  EXPECT_EQ(qv_gfx_get_frame_stats().indices, 17u * 6u);
}

TEST_F(SpriteRendererTest, TheTwoHundredFiftySeventhBatchFlushes) {
  qv_sprite_renderer_desc big = {0, 0, 0, 4096};
  // The renderer is set up again with room for 4096 quads, so that 257 quads cannot trigger a
  // flush by their number and only the batch limit can. The materials belong to the material store
  // and stay valid.
  qv_sprite_renderer_shutdown();
  ASSERT_EQ(qv_sprite_renderer_init(&big), QV_SPRITE_RENDERER_OK);
  qv_sprite_renderer_begin(a);
  for (int i = 0; i < 257; ++i) {
    // Alternating textures give each quad a batch of its own.
    qv_sprite_renderer_set_texture(0, i % 2 ? t2 : t1);
    quad();
  }
  EXPECT_EQ(qv_sprite_renderer_stats().flushes, 1u);
  EXPECT_EQ(qv_sprite_renderer_stats().draws, 256u);
  qv_sprite_renderer_flush();
  EXPECT_EQ(qv_sprite_renderer_stats().draws, 1u);
}

// The vertex shader path is not published, so the material cannot become ready. Staging quads and
// changing textures must still be accepted after begin, with neither a flush nor a draw.
TEST_F(SpriteRendererTest, AnUnreadyMaterialDrawsNothing) {
  qv_material_desc d = {};
  d.vertex_shader = qv_resource_id("shaders/not_loaded.vert");
  qv_material_handle unready = qv_material_create(&d);
  qv_sprite_renderer_begin(unready);
  quad();
  qv_sprite_renderer_set_texture(1, t1);
  qv_sprite_renderer_flush();
  EXPECT_EQ(qv_sprite_renderer_stats().flushes, 0u);
  EXPECT_EQ(qv_gfx_get_frame_stats().draw_calls, 0u);
  qv_sprite_renderer_draw_region(nullptr, 0, 0, 0, 1, 1, 0, 0);  // no atlas: nothing
}

TEST_F(SpriteRendererTest, ExtrasWidenTheVertex) {
  qv_material_handle with_extra = material(0, true);
  qv_sprite_renderer_begin(with_extra);
  const float v[4] = {1, 2, 3, 4};
  qv_sprite_renderer_set_extra(0, v);
  quad();
  qv_sprite_renderer_flush();
  EXPECT_EQ(qv_sprite_renderer_stats().draws, 1u);
}

using SpriteRendererDeathTest = SpriteRendererTest;

TEST_F(SpriteRendererDeathTest, MisuseStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The fixture does not call begin, so there is no batch to take the quad.
  EXPECT_DEATH(quad(), "no batch begun");
  qv_material_desc d = {};
  d.vertex_shader = qv_resource_id("shaders/sprite.vert");
  d.fragment_shader = qv_resource_id("shaders/sprite.frag");
  d.attributes[0] = {"position", 0};
  d.attributes[1] = {"position_again", 0};
  d.attribute_count = 2;
  // Creation accepts two attributes at location 0; the clash is reported when the renderer begins
  // the material.
  qv_material_handle twice = qv_material_create(&d);
  qv_resource_poll();
  qv_material_refresh_all();
  EXPECT_DEATH(qv_sprite_renderer_begin(twice), "repeats location 0, 2 or 3");
  EXPECT_DEATH(qv_sprite_renderer_begin(0), "invalid material handle");
}

}  // namespace
