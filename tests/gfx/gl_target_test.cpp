// GL: render targets, their depth attachments and resize, read back exactly.
#include "gl_fixture.h"

namespace {

TEST_F(GlGfx, RenderTargetClearAndResize) {
  qv_render_target rt = target(64, 32, QV_DEPTH_MODE_TEXTURE);
  ASSERT_TRUE(qv_gfx_render_target_usable(rt));
  qv_texture colour = qv_gfx_render_target_texture(rt);
  qv_texture depth = qv_gfx_render_target_depth_texture(rt);
  ASSERT_TRUE(qv_gfx_begin_frame());
  qv_pass_desc pass = {rt, {1.0f, 0.0f, 0.0f, 1.0f}, 1.0f};
  qv_gfx_begin_pass(&pass);
  EXPECT_TRUE(all_pixels(read(64, 32), 255, 0, 0, 255));
  qv_gfx_end_pass();
  qv_gfx_end_frame();

  ASSERT_TRUE(qv_gfx_resize_render_target(rt, 16, 8));
  EXPECT_EQ(qv_gfx_render_target_texture(rt).id, colour.id);
  EXPECT_EQ(qv_gfx_render_target_depth_texture(rt).id, depth.id);
  uint32_t w = 0, h = 0;
  qv_gfx_texture_size(depth, &w, &h);
  EXPECT_EQ(w, 16u);
  EXPECT_EQ(h, 8u);
  ASSERT_TRUE(qv_gfx_begin_frame());
  qv_pass_desc green = {rt, {0.0f, 1.0f, 0.0f, 1.0f}, 1.0f};
  qv_gfx_begin_pass(&green);
  EXPECT_TRUE(all_pixels(read(16, 8), 0, 255, 0, 255));
  qv_gfx_end_pass();
  qv_gfx_end_frame();
  qv_gfx_destroy_render_target(rt);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(GlGfx, DepthRenderbufferIsMadeAndDeleted) {
  qv_gfx_reset_backend_counters();
  qv_render_target rt = target(32, 32, QV_DEPTH_MODE_RENDERBUFFER, QV_PIXEL_FORMAT_RGBA16F);
  ASSERT_TRUE(qv_gfx_render_target_usable(rt));
  EXPECT_EQ(qv_gfx_get_backend_counters().renderbuffers_created, 1u);
  ASSERT_TRUE(qv_gfx_resize_render_target(rt, 8, 8));
  EXPECT_EQ(qv_gfx_get_backend_counters().renderbuffers_created, 2u);
  EXPECT_EQ(qv_gfx_get_backend_counters().renderbuffers_deleted, 1u) << "the old one went with the resize";
  qv_gfx_destroy_render_target(rt);
  EXPECT_EQ(qv_gfx_get_backend_counters().renderbuffers_deleted, 2u);
}

TEST_F(GlGfx, PassClearsThroughScissorAndDepthMask) {
  qv_render_target rt = target(8, 8, QV_DEPTH_MODE_RENDERBUFFER);
  qv_pipeline p = pipeline("layout(location = 0) in vec2 a_pos; void main() { gl_Position = vec4(a_pos, 0.0, 1.0); }",
                           "out vec4 o; void main() { o = vec4(1.0); }", float2_at_0());
  ASSERT_NE(p.id, 0u);
  ASSERT_TRUE(qv_gfx_begin_frame());
  qv_pass_desc first = {rt, {0, 0, 0, 1}, 1.0f};
  qv_gfx_begin_pass(&first);
  qv_gfx_set_scissor(0, 0, 2, 2);
  qv_gfx_set_scissor_enabled(true);
  qv_gfx_end_pass();
  qv_pass_desc second = {rt, {0.2f, 0.2f, 0.2f, 1.0f}, 1.0f};
  qv_gfx_begin_pass(&second);
  EXPECT_TRUE(all_pixels(read(8, 8), 51, 51, 51, 255)) << "every pass starts fully cleared";
  qv_gfx_set_scissor_enabled(false);
  qv_gfx_end_pass();
  qv_gfx_end_frame();
}

}  // namespace
