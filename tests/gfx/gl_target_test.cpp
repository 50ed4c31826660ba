// GL: render targets, their depth attachments and resize, read back exactly.
#include "gl_fixture.h"

namespace {

TEST_F(GlGfx, RenderTargetClearAndResize) {
  qv_render_target rt = target(64, 32, QV_DEPTH_MODE_TEXTURE);
  ASSERT_TRUE(qv_gfx_render_target_usable(rt));
  // Both texture handles are taken before the resize, to show afterwards that code holding them
  // need not fetch them again.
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
  // Equal ids alone would not show that anything changed; the size proves that the depth texture
  // followed the target to 16 x 8.
  qv_gfx_texture_size(depth, &w, &h);
  EXPECT_EQ(w, 16u);
  EXPECT_EQ(h, 8u);
  ASSERT_TRUE(qv_gfx_begin_frame());
  qv_pass_desc green = {rt, {0.0f, 1.0f, 0.0f, 1.0f}, 1.0f};
  qv_gfx_begin_pass(&green);
  // Rendering to the resized target checks that its framebuffer is complete with the new
  // attachments.
  EXPECT_TRUE(all_pixels(read(16, 8), 0, 255, 0, 255));
  qv_gfx_end_pass();
  qv_gfx_end_frame();
  qv_gfx_destroy_render_target(rt);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(GlGfx, DepthRenderbufferIsMadeAndDeleted) {
  // The counters are set to zero first, so the numbers below belong to this target alone.
  qv_gfx_reset_backend_counters();
  qv_render_target rt = target(32, 32, QV_DEPTH_MODE_RENDERBUFFER, QV_PIXEL_FORMAT_RGBA16F);
  ASSERT_TRUE(qv_gfx_render_target_usable(rt));
  EXPECT_EQ(qv_gfx_get_backend_counters().renderbuffers_created, 1u);
  // A renderbuffer is replaced, not resized: afterwards two have been created and one deleted.
  // Destroying the target deletes the second, so the counts balance.
  ASSERT_TRUE(qv_gfx_resize_render_target(rt, 8, 8));
  EXPECT_EQ(qv_gfx_get_backend_counters().renderbuffers_created, 2u);
  EXPECT_EQ(qv_gfx_get_backend_counters().renderbuffers_deleted, 1u) << "the old one went with the resize";
  qv_gfx_destroy_render_target(rt);
  EXPECT_EQ(qv_gfx_get_backend_counters().renderbuffers_deleted, 2u);
}

// The first pass leaves a scissor on, depth writes off (the last pipeline)
// and a depth of 0.5 behind; the second pass must still clear the whole
// colour and the whole depth buffer.
TEST_F(GlGfx, PassClearsThroughScissorAndDepthMask) {
  qv_render_target rt = target(8, 8, QV_DEPTH_MODE_RENDERBUFFER);
  // Builds a pipeline whose triangle lies at one constant depth. With the default depth range,
  // clip z maps to (z + 1) / 2, so 0.0 is stored as 0.5 and 0.6 as 0.8. The z value is written
  // into the GLSL text, so each depth needs its own shader.
  auto depth_pipeline = [&](float z, bool write, const char* fs) {
    char vs[160];
    snprintf(vs, sizeof vs,
             "layout(location = 0) in vec2 a_pos; void main() { gl_Position = vec4(a_pos, %.2f, 1.0); }", z);
    qv_shader_desc v = {.stage = QV_SHADER_VERTEX, .source = vs, .label = nullptr};
    qv_shader_desc f = {.stage = QV_SHADER_FRAGMENT, .source = fs, .label = nullptr};
    qv_pipeline_desc d = {};
    d.vertex_shader = qv_gfx_make_shader(&v);
    d.fragment_shader = qv_gfx_make_shader(&f);
    d.layout = float2_at_0();
    d.depth_test = true;
    d.depth_func = QV_DEPTH_LESS;
    d.depth_write = write;
    return qv_gfx_make_pipeline(&d);
  };
  // Red at depth 0.5 with writes; white at depth 0.8 without.
  qv_pipeline writes_near = depth_pipeline(0.0f, true, "out vec4 o; void main() { o = vec4(1.0, 0.0, 0.0, 1.0); }");
  qv_pipeline reads_far = depth_pipeline(0.6f, false, "out vec4 o; void main() { o = vec4(1.0); }");
  ASSERT_NE(writes_near.id, 0u);
  ASSERT_NE(reads_far.id, 0u);
  const std::vector<float> full = {-1, -1, 3, -1, -1, 3};
  qv_buffer vb = vertex_buffer(full);
  ASSERT_TRUE(qv_gfx_begin_frame());
  // With depth cleared to 1, red passes as 0.5 < 1 and writes 0.5; white then fails, as 0.8 is not
  // below 0.5.
  qv_pass_desc first = {rt, {0, 0, 0, 1}, 1.0f};
  qv_gfx_begin_pass(&first);
  qv_gfx_bind_pipeline(writes_near);
  qv_gfx_bind_vertex_buffer(vb);
  qv_gfx_draw(0, 3);
  qv_gfx_bind_pipeline(reads_far);
  qv_gfx_bind_vertex_buffer(vb);
  qv_gfx_draw(0, 3);  // hidden behind depth 0.5; leaves depth writes off
  ASSERT_TRUE(all_pixels(read(8, 8), 255, 0, 0, 255)) << "the depth test hides the far triangle";
  // In OpenGL, glClear obeys both the scissor and the depth mask. If begin_pass left this state
  // alone, only 4 of the 64 pixels would turn grey and the depth would stay at 0.5.
  qv_gfx_set_scissor(0, 0, 2, 2);
  qv_gfx_set_scissor_enabled(true);
  qv_gfx_end_pass();
  qv_pass_desc second = {rt, {0.2f, 0.2f, 0.2f, 1.0f}, 1.0f};
  qv_gfx_begin_pass(&second);
  EXPECT_TRUE(all_pixels(read(8, 8), 51, 51, 51, 255)) << "every pass starts with its colour fully cleared";
  // The scissor must not limit the next draw, which has to reach all 64 pixels.
  qv_gfx_set_scissor_enabled(false);
  qv_gfx_bind_pipeline(reads_far);
  qv_gfx_bind_vertex_buffer(vb);
  // This draw makes the depth buffer visible: any pixel still holding 0.5 would reject the
  // triangle and stay at grey 51.
  qv_gfx_draw(0, 3);
  EXPECT_TRUE(all_pixels(read(8, 8), 255, 255, 255, 255))
      << "the depth was cleared to 1 although depth writes were off, so depth 0.8 passes";
  qv_gfx_end_pass();
  qv_gfx_end_frame();
  qv_gfx_destroy_buffer(vb);
  qv_gfx_destroy_pipeline(writes_near);
  qv_gfx_destroy_pipeline(reads_far);
}

}  // namespace
