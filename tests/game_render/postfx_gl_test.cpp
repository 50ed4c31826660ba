// Post-processing on llvmpipe: the ink composite on a known scene image
// (flat depth planes and object classes), and the exposure probe on known
// colours.
#include <math.h>

#include "engine/resource/resource.h"
#include "engine/resource/resource_id.h"
#include "game/render/postfx.h"
#include "game/render/postfx_internal.h"
#include "tests/gfx/gl_fixture.h"

namespace {

constexpr int kSide = 64;

// A full-screen triangle whose fragments write a scene image made of
// regions: depth by column (near left half, far right half), object class in
// the alpha by row, colour from a uniform.
const char* const kSceneVs = R"(
layout(location = 0) in vec2 a_position;
void main() { gl_Position = vec4(a_position, 0.0, 1.0); }
)";
const char* const kSceneFs = R"(
uniform vec4 u_left;
uniform vec4 u_right;
uniform vec4 u_alpha;  // alpha below and above the middle row
out vec4 frag_color;
void main() {
  bool left = gl_FragCoord.x < 32.0;
  gl_FragDepth = left ? 0.3 : 0.7;
  vec4 c = left ? u_left : u_right;
  frag_color = vec4(c.rgb, gl_FragCoord.y < 32.0 ? u_alpha.x : u_alpha.y);
}
)";

class PostfxGlTest : public GlGfx {
 protected:
  void SetUp() override {
    GlGfx::SetUp();
    qv_resource_init();
    postfx_settings_reset();
    // A flat paper-tooth texture standing in for the game pack's.
    const uint8_t grey[4 * 4 * 4] = {};
    qv_texture_desc td = {};
    td.width = td.height = 4;
    td.data = grey;
    td.format = QV_PIXEL_FORMAT_RGBA8;
    td.wrap_u = td.wrap_v = QV_WRAP_REPEAT;
    tooth = qv_gfx_make_texture(&td);
    ASSERT_EQ(qv_resource_mount_virtual(qv_pack_id("test"), 0), 0);
    ASSERT_EQ(qv_resource_register(qv_pack_id("test"), qv_resource_id("assets/textures/graphite_tooth"), 2, tooth.id),
              0);
    qv_gfx_layout.attrs[0] = {0, QV_VERTEX_FLOAT2, 0};
    qv_gfx_layout.attr_count = 1;
    qv_gfx_layout.stride = 16;
  }
  void TearDown() override {
    postfx_ink_shutdown();
    postfx_probe_shutdown();
    qv_resource_shutdown();
    GlGfx::TearDown();
  }

  // Draws the region scene into `target` (with depth).
  void draw_scene(qv_render_target target, const float left[4], const float right[4], const float alpha[4]) {
    qv_pipeline_desc d = {};
    qv_shader_desc v = {QV_SHADER_VERTEX, kSceneVs, nullptr};
    qv_shader_desc f = {QV_SHADER_FRAGMENT, kSceneFs, nullptr};
    d.vertex_shader = qv_gfx_make_shader(&v);
    d.fragment_shader = qv_gfx_make_shader(&f);
    d.layout = qv_gfx_layout;
    d.depth_test = true;
    d.depth_write = true;
    d.depth_func = QV_DEPTH_ALWAYS;
    qv_pipeline p = qv_gfx_make_pipeline(&d);
    ASSERT_NE(p.id, 0u);
    const float tri[12] = {-1, -1, 0, 0, 3, -1, 2, 0, -1, 3, 0, 2};
    qv_buffer_desc bd = {};
    bd.type = QV_BUFFER_VERTEX;
    bd.data = tri;
    bd.size = sizeof tri;
    qv_buffer b = qv_gfx_make_buffer(&bd);
    qv_pass_desc pass = {target, {0, 0, 0, 0}, 1.0f};
    qv_gfx_begin_pass(&pass);
    qv_gfx_bind_pipeline(p);
    qv_gfx_bind_vertex_buffer(b);
    qv_gfx_set_uniform_vec4("u_left", left);
    qv_gfx_set_uniform_vec4("u_right", right);
    qv_gfx_set_uniform_vec4("u_alpha", alpha);
    qv_gfx_draw(0, 3);
    qv_gfx_end_pass();
  }

  qv_texture tooth = {0};
  qv_vertex_layout qv_gfx_layout = {};
};

TEST_F(PostfxGlTest, InkFollowsDepthStepsAndClassBoundariesOnly) {
  postfx_forbid_float_targets(true);
  ASSERT_TRUE(postfx_ink_init());
  ASSERT_TRUE(qv_gfx_begin_frame());
  qv_resource_poll();
  ASSERT_TRUE(postfx_ink_enabled());
  qv_render_target ink = postfx_ink_target(kSide, kSide);
  ASSERT_NE(ink.id, 0u);
  ASSERT_EQ(postfx_ink_scale(), 1.0f);
  // Bottom rows class 0 (alpha 0), top rows class 1 (alpha 0.5).
  const float paper[4] = {0.8f, 0.8f, 0.8f, 1}, alpha[4] = {0.0f, 0.5f, 0, 0};
  draw_scene(ink, paper, paper, alpha);

  qv_render_target out = target(kSide, kSide);
  qv_pass_desc pass = {out, {1, 0, 1, 1}, 1.0f};
  qv_gfx_begin_pass(&pass);
  postfx_ink_draw(1.0f, 6.0f, kSide, 0.0f, 1.0f, nullptr);
  std::vector<uint8_t> px = read(kSide, kSide);
  qv_gfx_end_pass();
  qv_gfx_end_frame();
  postfx_forbid_float_targets(false);

  // Read-back rows run from the top: GL row y is image row 63 − y.
  auto red_at = [&](int x, int gl_y) { return px[((kSide - 1 - gl_y) * kSide + x) * 4]; };
  const uint8_t paper_value = 204, ink_value = 41;  // 0.8 and the ink colour 0.16
  // Flat areas stay paper.
  for (int x : {4, 16, 48, 60})
    for (int y : {4, 20, 44, 60}) EXPECT_EQ(red_at(x, y), paper_value) << x << "," << y;
  // The depth step between columns 31 and 32 is inked on the near side.
  int inked_step = 0;
  for (int y : {4, 20, 44, 60}) inked_step += red_at(31, y) <= ink_value + 2;
  EXPECT_EQ(inked_step, 4);
  // The class boundary (rows 31 / 32) is inked on the class-0 side.
  for (int x : {4, 16, 48, 60}) EXPECT_LE(red_at(x, 31), ink_value + 2) << x;
  for (int x : {4, 16, 48, 60}) EXPECT_EQ(red_at(x, 33), paper_value) << x;
}

TEST_F(PostfxGlTest, ProbeReportsMaximaAndSaturation) {
  ASSERT_TRUE(postfx_probe_init());
  ASSERT_TRUE(qv_gfx_begin_frame());
  qv_render_target scene = target(kSide, kSide, QV_DEPTH_MODE_TEXTURE);
  const float red[4] = {1, 0, 0, 1}, grey[4] = {0.5f, 0.5f, 0.5f, 1}, alpha[4] = {1, 1, 0, 0};
  draw_scene(scene, red, grey, alpha);
  struct Row {
    float exposure;
    float luminance, channel;
    bool saturated;
  };
  // Linear grey from 0.5 sRGB is 0.21404; red's luminance is 0.2126.
  const Row rows[] = {{1.0f, 0.21404f, 1.0f, false}, {2.0f, 0.42808f, 2.0f, false}, {20.0f, 4.2808f, 16.0f, true}};
  uint32_t sequence = 0;
  for (const Row& r : rows) {
    postfx_probe_request(0, 0, kSide, kSide);
    qv_pass_desc pass = {{0}, {0, 0, 0, 1}, 1.0f};
    qv_gfx_begin_pass(&pass);
    postfx_probe_run(scene, r.exposure);
    qv_gfx_end_pass();
    PostfxProbeResult res;
    ASSERT_TRUE(postfx_probe_result(&res));
    EXPECT_EQ(res.sequence, ++sequence);
    EXPECT_NEAR(res.max_luminance, r.luminance, 0.002f * r.exposure) << r.exposure;
    EXPECT_NEAR(res.max_channel, r.channel, 0.002f * r.exposure) << r.exposure;
    EXPECT_EQ(res.saturated, r.saturated) << r.exposure;
    EXPECT_EQ(res.area, (uint32_t)(kSide * kSide));
  }
  // Without a request nothing runs.
  qv_pass_desc pass = {{0}, {0, 0, 0, 1}, 1.0f};
  qv_gfx_begin_pass(&pass);
  postfx_probe_run(scene, 1.0f);
  qv_gfx_end_pass();
  PostfxProbeResult res;
  postfx_probe_result(&res);
  EXPECT_EQ(res.sequence, sequence);
  qv_gfx_end_frame();
}

}  // namespace
