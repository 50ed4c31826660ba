// Render targets on the GPU-less backend: ownership of their textures,
// resize, failure clean-up and the pool limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "null_fixture.h"

namespace {

// Builds a description that passes all the precondition checks, so a test can spoil one field at a
// time. The depth filters stay zero, which a depth texture accepts. The depth format has to agree
// with the mode, hence 0 when there is no depth.
qv_render_target_desc target_desc(uint16_t w, uint16_t h, uint32_t depth_mode) {
  qv_render_target_desc d = {};
  d.width = w;
  d.height = h;
  d.color_format = QV_PIXEL_FORMAT_RGBA8;
  d.color_min_filter = QV_FILTER_LINEAR;
  d.color_mag_filter = QV_FILTER_LINEAR;
  d.depth_mode = depth_mode;
  d.depth_format = depth_mode == QV_DEPTH_MODE_NONE ? 0 : QV_PIXEL_FORMAT_DEPTH24;
  return d;
}

// Counts the textures that targets own as well, so a leak or an early release shows up as a wrong
// number.
uint32_t live_textures() { return qv_gfx_live_count(QV_GFX_KIND_TEXTURE); }

TEST_F(NullGfx, RenderTargetOwnsItsTextures) {
  qv_render_target_desc d = target_desc(64, 32, QV_DEPTH_MODE_TEXTURE);
  qv_render_target rt = qv_gfx_make_render_target(&d);
  ASSERT_NE(rt.id, 0u);
  EXPECT_TRUE(qv_gfx_render_target_usable(rt));
  qv_texture colour = qv_gfx_render_target_texture(rt);
  qv_texture depth = qv_gfx_render_target_depth_texture(rt);
  ASSERT_NE(colour.id, 0u);
  ASSERT_NE(depth.id, 0u);
  EXPECT_EQ(qv_gfx_get_texture_info(colour)->render_target_owned, 1u);
  EXPECT_EQ(qv_gfx_texture_format(depth), (uint32_t)QV_PIXEL_FORMAT_DEPTH24);
  // EXPECT_DEATH runs the call in a child process. The abort leaves the target here untouched, so
  // both textures are still counted on the next line.
  EXPECT_DEATH(qv_gfx_destroy_texture(colour), "the texture belongs to a render target");
  EXPECT_EQ(live_textures(), 2u);
  qv_gfx_destroy_render_target(rt);
  EXPECT_EQ(live_textures(), 0u);
  // The queries accept a handle whose target is gone: they answer false or id 0 and log nothing.
  // Destroying such a handle a second time aborts instead.
  EXPECT_FALSE(qv_gfx_render_target_usable(rt));
  EXPECT_EQ(qv_gfx_render_target_texture(rt).id, 0u);
  EXPECT_TRUE(log.gfx().empty());
}

TEST_F(NullGfx, DepthTextureOnlyInDepthMode2) {
  for (uint32_t mode : {QV_DEPTH_MODE_NONE, QV_DEPTH_MODE_RENDERBUFFER}) {
    qv_render_target_desc d = target_desc(16, 16, mode);
    qv_render_target rt = qv_gfx_make_render_target(&d);
    ASSERT_NE(rt.id, 0u);
    EXPECT_EQ(qv_gfx_render_target_depth_texture(rt).id, 0u) << mode;
    // Only the colour texture is counted: a renderbuffer depth takes no slot in the texture pool.
    // Destroying the target below brings the count back to 0 for the next mode.
    EXPECT_EQ(live_textures(), 1u);
    qv_gfx_destroy_render_target(rt);
  }
}

TEST_F(NullGfx, ResizeKeepsHandlesAndUpdatesRecords) {
  qv_render_target_desc d = target_desc(64, 32, QV_DEPTH_MODE_TEXTURE);
  qv_render_target rt = qv_gfx_make_render_target(&d);
  qv_texture colour = qv_gfx_render_target_texture(rt);
  qv_texture depth = qv_gfx_render_target_depth_texture(rt);
  ASSERT_TRUE(qv_gfx_resize_render_target(rt, 20, 10));
  EXPECT_EQ(qv_gfx_render_target_texture(rt).id, colour.id);
  EXPECT_EQ(qv_gfx_render_target_depth_texture(rt).id, depth.id);
  // The ids stay the same while the records behind them change, so code that kept a texture handle
  // from before the resize sees the new size through it.
  for (qv_texture t : {colour, depth}) {
    const qv_texture_info* info = qv_gfx_get_texture_info(t);
    EXPECT_EQ(info->width, 20u);
    EXPECT_EQ(info->height, 10u);
    EXPECT_EQ(info->mip_levels, 1u);
    EXPECT_EQ(info->render_target_owned, 1u);
    EXPECT_NE(info->default_sampler.id, 0u);
  }
  // Switched on only after one resize has worked, so 20x10 is the size that has to survive the
  // failed change to 40x40.
  qv_gfx_null_set_failures(QV_GFX_NULL_FAIL_FRAMEBUFFER);
  EXPECT_FALSE(qv_gfx_resize_render_target(rt, 40, 40));
  uint32_t w = 0, h = 0;
  qv_gfx_texture_size(colour, &w, &h);
  EXPECT_EQ(w, 20u) << "a failed resize keeps the old target";
  EXPECT_EQ(h, 10u);
  EXPECT_TRUE(qv_gfx_render_target_usable(rt));
  qv_gfx_null_set_failures(0);
  // The next check compares the whole log, so anything logged by the forced failure has to go
  // first.
  log.clear();
  // 4097 is one above the limit of 4096. Too large a size depends on the GPU and is reported with
  // false and a message; a zero size is a caller's mistake and aborts.
  EXPECT_FALSE(qv_gfx_resize_render_target(rt, 4097, 8));
  EXPECT_EQ(log.gfx(), std::vector<std::string>{"resize_render_target: 4097x8 exceeds GPU max_texture_size 4096"});
  EXPECT_DEATH(qv_gfx_resize_render_target(rt, 0, 8), "zero dimension");
}

TEST_F(NullGfx, FailedTargetsLeaveNothingBehind) {
  qv_render_target_desc d = target_desc(64, 32, QV_DEPTH_MODE_TEXTURE);
  qv_gfx_null_set_failures(QV_GFX_NULL_FAIL_FRAMEBUFFER);
  EXPECT_EQ(qv_gfx_make_render_target(&d).id, 0u);
  EXPECT_EQ(log.gfx(), std::vector<std::string>{"make_render_target: backend framebuffer creation failed"});
  EXPECT_EQ(live_textures(), 0u);
  qv_gfx_null_set_failures(0);
  log.clear();
  qv_render_target_desc too_big = target_desc(5000, 8, QV_DEPTH_MODE_NONE);
  EXPECT_EQ(qv_gfx_make_render_target(&too_big).id, 0u);
  // The size limit is reported by the texture step, so the message starts with make_texture
  // although a render target was asked for.
  EXPECT_EQ(log.gfx(), std::vector<std::string>{"make_texture: 5000x8 exceeds GPU max_texture_size 4096"});
  // Two slots in the fixture's limits.
  ASSERT_NE(qv_gfx_make_render_target(&d).id, 0u);
  ASSERT_NE(qv_gfx_make_render_target(&d).id, 0u);
  log.clear();
  EXPECT_EQ(qv_gfx_make_render_target(&d).id, 0u);
  EXPECT_EQ(log.gfx(), std::vector<std::string>{"make_render_target: render target pool full"});
  // Two targets with a colour and a depth texture each make 4. The refused third one added none.
  EXPECT_EQ(live_textures(), 4u);
}

TEST_F(NullGfx, RenderTargetPreconditionsAbort) {
  // Each case spoils one field of a valid description, so the expected message can come from that
  // check alone. The lambdas capture nothing, which lets them convert to plain function pointers.
  struct Case {
    const char* message;
    void (*edit)(qv_render_target_desc&);
  };
  const Case cases[] = {
      {"zero dimension", [](qv_render_target_desc& d) { d.width = 0; }},
      {"colour format must be RGBA8 or RGBA16F", [](qv_render_target_desc& d) { d.color_format = 2; }},
      {"unknown depth mode", [](qv_render_target_desc& d) { d.depth_mode = 3; }},
      {"depth format does not match", [](qv_render_target_desc& d) { d.depth_format = 1; }},
      {"colour filters must be NEAREST or LINEAR", [](qv_render_target_desc& d) { d.color_min_filter = 2; }},
      {"depth texture filters must be NEAREST", [](qv_render_target_desc& d) { d.depth_mag_filter = 1; }},
  };
  for (const Case& c : cases) {
    // Made anew for each case so that edits do not add up. It uses the depth texture mode because
    // the depth filter check needs one.
    qv_render_target_desc d = target_desc(8, 8, QV_DEPTH_MODE_TEXTURE);
    c.edit(d);
    EXPECT_DEATH(qv_gfx_make_render_target(&d), c.message) << c.message;
  }
  qv_render_target_desc d = target_desc(8, 8, QV_DEPTH_MODE_NONE);
  qv_render_target rt = qv_gfx_make_render_target(&d);
  ASSERT_TRUE(qv_gfx_begin_frame());
  qv_pass_desc pass = {};
  pass.target = rt;
  qv_gfx_begin_pass(&pass);
  EXPECT_DEATH(qv_gfx_make_render_target(&d), "not allowed inside a pass");
  EXPECT_DEATH(qv_gfx_destroy_render_target(rt), "not allowed inside a pass");
  qv_gfx_end_pass();
  qv_gfx_end_frame();
  // Outside the pass the same call is allowed. The handle is stale afterwards, which the last
  // check relies on.
  qv_gfx_destroy_render_target(rt);
  EXPECT_DEATH(qv_gfx_destroy_render_target(rt), "invalid render target handle");
}

}  // namespace
