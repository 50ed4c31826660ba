// The context loss/restore protocol, driven by the backend's simulation hook
// on the GPU-less backend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "null_fixture.h"

namespace {

using gfxtest::LogLine;

// Simulates a lost and returned context and checks what qv_gfx_begin_frame does with it, since
// loss is noticed and restore attempted there. The fixture creates one object of several kinds up
// front, so tests can compare handles from before the loss with their state after it. Render
// targets come back under their old handles, while the other resources keep theirs without a
// backend object. The simulation hook takes whether the context is lost and how many restore
// attempts should fail.
class ContextLoss : public NullGfx {
 protected:
  void SetUp() override {
    NullGfx::SetUp();
    qv_shader_desc sd = {QV_SHADER_VERTEX, "void main() {}", nullptr};
    vs = qv_gfx_make_shader(&sd);
    // The same description serves both shaders; only the stage changes.
    sd.stage = QV_SHADER_FRAGMENT;
    fs = qv_gfx_make_shader(&sd);
    qv_pipeline_desc pd = {};
    pd.vertex_shader = vs;
    pd.fragment_shader = fs;
    pipeline = qv_gfx_make_pipeline(&pd);
    qv_texture_desc td = {};
    td.width = td.height = 4;
    td.format = QV_PIXEL_FORMAT_RGBA8;
    texture = qv_gfx_make_texture(&td);
    qv_render_target_desc rd = {};
    rd.width = 32;
    rd.height = 16;
    rd.color_format = QV_PIXEL_FORMAT_RGBA8;
    // Depth is a texture here so that the target has a second texture handle to follow through a
    // restore.
    rd.depth_mode = QV_DEPTH_MODE_TEXTURE;
    rd.depth_format = QV_PIXEL_FORMAT_DEPTH16;
    target = qv_gfx_make_render_target(&rd);
    ASSERT_NE(target.id, 0u);
    // Several tests compare the number of log lines exactly, so messages from set-up must not
    // count.
    log.clear();
  }

  // One whole frame with a pass on the window and some calls in it.
  void run_frame() {
    // The result is kept instead of returning early, so the begin and end calls stay paired
    // whether or not the frame started.
    bool began = qv_gfx_begin_frame();
    qv_pass_desc pass = {};
    qv_gfx_begin_pass(&pass);
    if (began) qv_gfx_bind_pipeline(pipeline);
    qv_gfx_draw(0, 3);
    qv_gfx_end_pass();
    qv_gfx_end_frame();
  }

  qv_shader vs, fs;
  qv_pipeline pipeline;
  qv_texture texture;
  qv_render_target target;
};

TEST_F(ContextLoss, DesktopNeverReportsALoss) {
  for (int i = 0; i < 3; ++i) run_frame();
  EXPECT_TRUE(log.lines.empty());
  EXPECT_FALSE(qv_gfx_context_lost());
}

TEST_F(ContextLoss, LossSkipsFramesAndMakesCallsNoOps) {
  qv_gfx_simulate_context_loss(true, 0);
  EXPECT_FALSE(qv_gfx_begin_frame());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].level, QV_LOG_ERROR);
  EXPECT_EQ(log.lines[0].text, "WebGL context lost");
  EXPECT_TRUE(qv_gfx_context_lost());
  // Outside any frame or pass, none of these is a contract violation now.
  qv_pass_desc pass = {};
  qv_gfx_begin_pass(&pass);
  qv_gfx_bind_pipeline(pipeline);
  qv_gfx_bind_texture(texture, 0);
  qv_gfx_draw(0, 3);
  qv_gfx_draw_indexed(0, 3, 3);
  qv_gfx_set_uniform_float("u_x", 1.0f);
  qv_gfx_set_viewport(0, 0, 1, 1);
  qv_gfx_end_pass();
  qv_gfx_end_frame();
  uint8_t px[4];
  EXPECT_FALSE(qv_gfx_read_pixels(0, 0, 1, 1, px, sizeof px));
  EXPECT_FALSE(qv_gfx_begin_frame()) << "still lost: skipped without another message";
  // Still the one line from the first skipped frame: neither the ignored calls nor the second
  // begin_frame added anything.
  EXPECT_EQ(log.lines.size(), 1u);

  // Objects keep their handles but have no GPU objects now.
  EXPECT_EQ(qv_gfx_resource_state(QV_GFX_KIND_PIPELINE, pipeline.id), (uint32_t)QV_GFX_STATE_ALLOC);
  EXPECT_EQ(qv_gfx_resource_state(QV_GFX_KIND_TEXTURE, texture.id), (uint32_t)QV_GFX_STATE_ALLOC);
  EXPECT_FALSE(qv_gfx_render_target_usable(target));
  // A sampler is a backend object too, so a lost texture reports id 0.
  EXPECT_EQ(qv_gfx_texture_sampler(texture).id, 0u);
  // Creation while lost hands out handles without GPU objects.
  qv_buffer_desc bd = {};
  bd.size = 16;
  qv_buffer b = qv_gfx_make_buffer(&bd);
  ASSERT_NE(b.id, 0u);
  EXPECT_EQ(qv_gfx_resource_state(QV_GFX_KIND_BUFFER, b.id), (uint32_t)QV_GFX_STATE_ALLOC);
}

TEST_F(ContextLoss, FailedRestoreIsRetriedNextFrame) {
  qv_gfx_simulate_context_loss(true, 1);
  EXPECT_FALSE(qv_gfx_begin_frame());
  // The failed attempt uses up the injected failure. The frame is skipped and the context still
  // counts as lost, and the next begin_frame tries again and succeeds.
  qv_gfx_simulate_context_loss(false, 1);  // context back, first restore fails
  log.clear();
  EXPECT_FALSE(qv_gfx_begin_frame());
  EXPECT_EQ(log.gfx(), std::vector<std::string>{"WebGL context restore failed"});
  EXPECT_TRUE(qv_gfx_context_lost());
  log.clear();
  EXPECT_TRUE(qv_gfx_begin_frame());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].level, QV_LOG_INFO);
  EXPECT_EQ(log.lines[0].text, "WebGL context restored -- render targets restored, game must re-create other resources");
  // The flag holds from begin_frame to end_frame of the restoring frame, the time in which the
  // game can re-create its resources.
  EXPECT_TRUE(qv_gfx_restored_this_frame());
  EXPECT_FALSE(qv_gfx_context_lost());
  qv_gfx_end_frame();
  EXPECT_FALSE(qv_gfx_restored_this_frame()) << "only during the one frame";
}

TEST_F(ContextLoss, PendingRestoreIsTriedEvenWhileStillLost) {
  qv_gfx_simulate_context_loss(true, 1);
  EXPECT_FALSE(qv_gfx_begin_frame());
  qv_gfx_simulate_context_loss(false, 1);
  EXPECT_FALSE(qv_gfx_begin_frame());  // restore failed: pending
  // The context is lost again, but with no failure left to inject. The frame below starts only
  // because begin_frame tries the pending restore before it acts on the renewed loss.
  qv_gfx_simulate_context_loss(true, 0);
  log.clear();
  EXPECT_TRUE(qv_gfx_begin_frame()) << "a pending restore is attempted";
  qv_gfx_end_frame();
}

TEST_F(ContextLoss, RestoreRebuildsRenderTargetsUnderTheSameHandles) {
  // Both handles are taken before the loss, so the ids can be compared with those after the
  // restore.
  qv_texture colour = qv_gfx_render_target_texture(target);
  qv_texture depth = qv_gfx_render_target_depth_texture(target);
  // A new context starts with the scissor test off, so the remembered state must go back to off as
  // well. Turning it on here makes a missed reset visible.
  qv_gfx_set_scissor_enabled(true);
  qv_gfx_simulate_context_loss(true, 0);
  EXPECT_FALSE(qv_gfx_begin_frame());
  qv_gfx_simulate_context_loss(false, 0);
  ASSERT_TRUE(qv_gfx_begin_frame());
  EXPECT_TRUE(qv_gfx_render_target_usable(target));
  EXPECT_EQ(qv_gfx_render_target_texture(target).id, colour.id);
  EXPECT_EQ(qv_gfx_render_target_depth_texture(target).id, depth.id);
  EXPECT_TRUE(qv_gfx_texture_ready(colour));
  EXPECT_TRUE(qv_gfx_texture_ready(depth));
  EXPECT_NE(qv_gfx_texture_sampler(colour).id, 0u);
  EXPECT_FALSE(qv_gfx_scissor_enabled());
  // Other resources wait for the game to re-create them.
  EXPECT_FALSE(qv_gfx_texture_ready(texture));
  // The death test runs the call in a child process, so the abort does not end the frame that is
  // open here.
  EXPECT_DEATH(qv_gfx_bind_pipeline(pipeline), "pipeline has no backend object");
  qv_pass_desc pass = {};
  pass.target = target;
  qv_gfx_begin_pass(&pass);
  qv_gfx_end_pass();
  qv_gfx_end_frame();
}

TEST_F(ContextLoss, RenderTargetThatFailsToRestoreIsUnusable) {
  qv_gfx_simulate_context_loss(true, 0);
  EXPECT_FALSE(qv_gfx_begin_frame());
  qv_gfx_simulate_context_loss(false, 0);
  // Only framebuffer creation fails, not the context restore itself. The frame therefore starts,
  // and just the target stays unusable.
  qv_gfx_null_set_failures(QV_GFX_NULL_FAIL_FRAMEBUFFER);
  log.clear();
  ASSERT_TRUE(qv_gfx_begin_frame());
  EXPECT_EQ(log.gfx(), std::vector<std::string>{"WebGL context restored -- one or more render targets failed to restore"});
  EXPECT_EQ(log.lines[0].level, QV_LOG_ERROR);
  EXPECT_FALSE(qv_gfx_render_target_usable(target));
  qv_pass_desc pass = {};
  pass.target = target;
  EXPECT_DEATH(qv_gfx_begin_pass(&pass), "render target is not usable");
  qv_gfx_end_frame();
  // A later resize builds the target again.
  qv_gfx_null_set_failures(0);
  // Resizing builds the target's backend objects anew, which is the way back after a failed
  // restore and keeps the handle.
  EXPECT_TRUE(qv_gfx_resize_render_target(target, 8, 8));
  EXPECT_TRUE(qv_gfx_render_target_usable(target));
}

TEST_F(ContextLoss, ResizeWhileLostTakesEffectAtRestore) {
  qv_gfx_simulate_context_loss(true, 0);
  EXPECT_FALSE(qv_gfx_begin_frame());
  // There is nothing to build while the context is lost, yet the call succeeds: the new size is
  // recorded and the restore creates the target at 48x24 instead of 32x16.
  EXPECT_TRUE(qv_gfx_resize_render_target(target, 48, 24));
  qv_gfx_simulate_context_loss(false, 0);
  ASSERT_TRUE(qv_gfx_begin_frame());
  uint32_t w = 0, h = 0;
  qv_gfx_texture_size(qv_gfx_render_target_texture(target), &w, &h);
  EXPECT_EQ(w, 48u);
  EXPECT_EQ(h, 24u);
  EXPECT_TRUE(qv_gfx_render_target_usable(target));
  qv_gfx_end_frame();
}

}  // namespace
