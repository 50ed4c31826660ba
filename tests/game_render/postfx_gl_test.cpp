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
uniform vec4 u_alpha;  // alpha below and above the split row
uniform vec4 u_split;  // the split column and row in target pixels
out vec4 frag_color;
void main() {
  bool left = gl_FragCoord.x < u_split.x;
  gl_FragDepth = left ? 0.3 : 0.7;
  vec4 c = left ? u_left : u_right;
  frag_color = vec4(c.rgb, gl_FragCoord.y < u_split.y ? u_alpha.x : u_alpha.y);
}
)";

class PostfxGlTest : public GlGfx {
 protected:
  void SetUp() override {
    GlGfx::SetUp();
    qv_resource_init();
    postfx_settings_reset();
    // A paper tooth standing in for the game pack's: one channel, as the
    // pack builds it, full strength everywhere.
    const uint8_t full[4 * 4] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    qv_texture_desc td = {};
    td.width = td.height = 4;
    td.data = full;
    td.format = QV_PIXEL_FORMAT_R8;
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
  void draw_scene(qv_render_target target, const float left[4], const float right[4], const float alpha[4],
                  float split_x = 32.0f, float split_y = 32.0f) {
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
    const float at[4] = {split_x, split_y, 0, 0};
    qv_gfx_set_uniform_vec4("u_split", at);
    qv_gfx_draw(0, 3);
    qv_gfx_end_pass();
  }

  // The region scene through the ink composite on a kSide square, with
  // `tooth` as the paper tooth's strength; the picture, top row first.
  std::vector<uint8_t> ink_square(const float left[4], const float right[4], const float alpha[4], float tooth) {
    postfx_forbid_float_targets(true);
    EXPECT_TRUE(postfx_ink_init());
    EXPECT_TRUE(qv_gfx_begin_frame());
    qv_resource_poll();
    EXPECT_TRUE(postfx_ink_enabled());
    qv_render_target ink = postfx_ink_target(kSide, kSide);
    EXPECT_NE(ink.id, 0u);
    EXPECT_EQ(postfx_ink_scale(), 1.0f);
    draw_scene(ink, left, right, alpha);
    qv_render_target out = target(kSide, kSide);
    qv_pass_desc pass = {out, {1, 0, 1, 1}, 1.0f};
    qv_gfx_begin_pass(&pass);
    postfx_ink_draw(1.0f, 6.0f, kSide, tooth, 1.0f, nullptr);
    std::vector<uint8_t> px = read(kSide, kSide);
    qv_gfx_end_pass();
    qv_gfx_end_frame();
    postfx_forbid_float_targets(false);
    return px;
  }
  // The red byte at column x of GL row y (read-back rows run from the top).
  static int red_at(const std::vector<uint8_t>& px, int x, int gl_y) {
    return px[((kSide - 1 - gl_y) * kSide + x) * 4];
  }

  qv_texture tooth = {0};
  qv_vertex_layout qv_gfx_layout = {};
};

TEST_F(PostfxGlTest, InkFollowsDepthStepsAndClassBoundariesOnly) {
  // Bottom rows class 0 (alpha 0), top rows class 1 (alpha 0.5).
  const float paper[4] = {0.8f, 0.8f, 0.8f, 1}, alpha[4] = {0.0f, 0.5f, 0, 0};
  std::vector<uint8_t> px = ink_square(paper, paper, alpha, 0.0f);
  const int paper_value = 204, ink_value = 41;  // 0.8 and the ink colour 0.16
  // Flat areas stay paper.
  for (int x : {4, 16, 48, 60})
    for (int y : {4, 20, 44, 60}) EXPECT_EQ(red_at(px, x, y), paper_value) << x << "," << y;
  // The depth step between columns 31 and 32 is inked on the near side.
  int inked_step = 0;
  for (int y : {4, 20, 44, 60}) inked_step += red_at(px, 31, y) <= ink_value + 2;
  EXPECT_EQ(inked_step, 4);
  // The class boundary (rows 31 / 32) is inked on the class-0 side.
  for (int x : {4, 16, 48, 60}) EXPECT_LE(red_at(px, x, 31), ink_value + 2) << x;
  for (int x : {4, 16, 48, 60}) EXPECT_EQ(red_at(px, x, 33), paper_value) << x;
}

// The paper tooth roughens bright areas only: bright paper darkens by the
// tooth's strength, a dark area keeps its colour.
TEST_F(PostfxGlTest, PaperToothDarkensBrightAreasOnly) {
  const float bright[4] = {0.9f, 0.9f, 0.9f, 1}, dark[4] = {0.3f, 0.3f, 0.3f, 1}, alpha[4] = {0.0f, 0.0f, 0, 0};
  std::vector<uint8_t> px = ink_square(bright, dark, alpha, 0.2f);
  // 0.9 x (1 - 0.2 x smoothstep(0.5, 1, 0.9)) = 0.739.
  for (int y : {8, 40}) EXPECT_NEAR(red_at(px, 8, y), 188, 2) << y;
  for (int y : {8, 40}) EXPECT_NEAR(red_at(px, 56, y), 77, 1) << y;
}

// A window too large for a native ink image (4999 x 3001 gets 2500 x 1501,
// a little more than half a texel per pixel): in the middle of the picture,
// where the pixels fall half-way between texels, the depth step and the
// class boundary are still inked, one or two screen pixels wide.
TEST_F(PostfxGlTest, InkLinesKeepTheirWidthOnAReducedImage) {
  postfx_forbid_float_targets(true);
  ASSERT_TRUE(postfx_ink_init());
  ASSERT_TRUE(qv_gfx_begin_frame());
  qv_resource_poll();
  qv_render_target ink = postfx_ink_target(4999, 3001);
  ASSERT_NE(ink.id, 0u);
  ASSERT_EQ(postfx_ink_scale(), 0.5f);
  const float paper[4] = {0.8f, 0.8f, 0.8f, 1}, alpha[4] = {0.0f, 0.5f, 0, 0};
  // The step at ink column 1250, the boundary at ink row 750: output
  // column and row about 2500 and 1500.
  draw_scene(ink, paper, paper, alpha, 1250.0f, 750.0f);
  qv_render_target out = target(4999, 3001);
  qv_pass_desc pass = {out, {1, 0, 1, 1}, 1.0f};
  qv_gfx_begin_pass(&pass);
  // Only the part that holds both lines is shaded and read.
  const int x0 = 2436, y0 = 1436, n = 128;
  qv_gfx_set_scissor(x0, y0, n, n);
  qv_gfx_set_scissor_enabled(true);
  postfx_ink_draw(1.0f, 6.0f, 3001, 0.0f, 1.0f, nullptr);
  qv_gfx_set_scissor_enabled(false);
  std::vector<uint8_t> px(size_t(n) * n * 4);
  ASSERT_TRUE(qv_gfx_read_pixels(x0, y0, n, n, px.data(), px.size()));
  qv_gfx_end_pass();
  qv_gfx_end_frame();
  postfx_forbid_float_targets(false);
  // Window pixel (x, y) from the bottom left.
  auto inked = [&](int x, int y) { return px[((n - 1 - (y - y0)) * n + (x - x0)) * 4] <= 41 + 2; };
  for (int y : {1450, 1480, 1530, 1555}) {
    int count = 0;
    for (int x = 2480; x < 2520; ++x) count += inked(x, y);
    EXPECT_GE(count, 1) << "the depth step in row " << y;
    EXPECT_LE(count, 2) << "the depth step in row " << y;
  }
  for (int x : {2450, 2470, 2530, 2555}) {
    int count = 0;
    for (int y = 1480; y < 1520; ++y) count += inked(x, y);
    EXPECT_GE(count, 1) << "the class boundary in column " << x;
    EXPECT_LE(count, 2) << "the class boundary in column " << x;
  }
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
