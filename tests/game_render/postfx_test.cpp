// Post-processing without a GPU: the ink target's size rules, the float and
// size fallbacks with their messages and per-request memo, the HDR rule and
// the grade, and the init failures.
#include <gtest/gtest.h>

#include "engine/resource/resource.h"
#include "game/render/postfx.h"
#include "game/render/postfx_internal.h"
#include "tests/gfx/null_fixture.h"

namespace {

// The size is native, doubled, halved or quartered. 2049 doubled is 4098, which is too wide, so
// that row stays native; 4097 x 10 is halved for its width alone, and its odd side rounds up to
// 2049. A strength below 1 does not shrink the target.
TEST(PostfxTargetSizeTest, ChoiceBySizeFormatAndStrength) {
  struct Row {
    uint32_t w, h, bytes;
    float strength;
    uint32_t want_w, want_h;
    float want_scale;
  };
  const Row rows[] = {
      {1280, 720, 8, 1.0f, 1280, 720, 1.0f},    // native whenever it fits
      {1280, 720, 8, 2.0f, 2560, 1440, 2.0f},   // supersampled at full strength
      {2049, 720, 8, 2.0f, 2049, 720, 1.0f},    // too wide to supersample
      {5000, 3000, 8, 1.0f, 2500, 1500, 0.5f},  // too large for one texture
      {5000, 3000, 12, 1.0f, 2500, 1500, 0.5f},
      {4097, 10, 8, 1.0f, 2049, 5, 0.5f},
      {8000, 8000, 8, 1.0f, 2000, 2000, 0.25f},  // 4000² would not fit the byte budget
      {1, 1, 8, 0.5f, 1, 1, 1.0f},
  };
  for (const Row& r : rows) {
    PostfxTargetChoice c = postfx_choose_ink_size(r.w, r.h, r.bytes, r.strength);
    ASSERT_TRUE(c.ok) << r.w << "x" << r.h;
    EXPECT_EQ(c.width, r.want_w) << r.w << "x" << r.h;
    EXPECT_EQ(c.height, r.want_h) << r.w << "x" << r.h;
    // Exact comparison works because the scales are powers of two and have no rounding error.
    EXPECT_EQ(c.scale, r.want_scale) << r.w << "x" << r.h;
  }
  // Both sides are the largest 32-bit value. No step down can make this fit, so the choice must
  // report failure and not wrap round to a small size.
  EXPECT_FALSE(postfx_choose_ink_size(4294967295u, 4294967295u, 8, 1.0f).ok);
}

// The half-size quality: a native or supersampled image becomes half the
// output (odd sides rounded); one already at half or below stays.
TEST(PostfxTargetSizeTest, HalfSizeQuality) {
  struct Row {
    uint32_t w, h;
    float strength;
    uint32_t want_w, want_h;
    float want_scale;
  };
  const Row rows[] = {
      {1280, 720, 1.0f, 640, 360, 0.5f},
      {1281, 721, 1.0f, 641, 361, 0.5f},
      {1280, 720, 2.0f, 640, 360, 0.5f},
      {5000, 3000, 1.0f, 2500, 1500, 0.5f},
      {8000, 8000, 1.0f, 2000, 2000, 0.25f},
  };
  for (const Row& r : rows) {
    PostfxTargetChoice c = postfx_halve_ink_size(postfx_choose_ink_size(r.w, r.h, 8, r.strength), r.w, r.h);
    ASSERT_TRUE(c.ok) << r.w << "x" << r.h;
    EXPECT_EQ(c.width, r.want_w) << r.w << "x" << r.h;
    EXPECT_EQ(c.height, r.want_h) << r.w << "x" << r.h;
    EXPECT_EQ(c.scale, r.want_scale) << r.w << "x" << r.h;
  }
}

// Runs the passes on the null backend with slightly larger limits. The switches for float targets,
// formats and target limits outlive a test, so TearDown resets them after the passes have shut
// down.
class PostfxNullTest : public NullGfx {
 protected:
  void SetUp() override {
    limits = small_limits();
    limits.max_shaders = 8;
    limits.max_pipelines = 4;
    limits.max_render_targets = 4;
    limits.max_textures = 16;
    start(limits);
    qv_resource_init();
    postfx_settings_reset();
  }
  void TearDown() override {
    postfx_ink_shutdown();
    postfx_compositor_shutdown();
    postfx_probe_shutdown();
    postfx_forbid_float_targets(false);
    postfx_set_ink_format(0);
    postfx_set_compositor_format(0);
    qv_gfx_null_set_target_limits(0, false);
    qv_resource_shutdown();
    NullGfx::TearDown();
  }
  // The GPU's capabilities are read when the graphics module starts.
  void caps(bool float_targets) {
    qv_gfx_caps c = {0, 0, 0, (uint8_t)(float_targets ? 1 : 0), 4096};
    qv_gfx_null_set_caps(&c);
    // Starts graphics again so that the new capabilities are read. Tests call caps() before any
    // init, since objects made earlier would belong to the previous start.
    start(limits);
  }
  qv_gfx_desc limits = {};
  uint32_t target_width(qv_render_target t) {
    uint32_t w = 0, h = 0;
    qv_gfx_texture_size(qv_gfx_render_target_texture(t), &w, &h);
    return w;
  }
};

// ACES stays active in the settings but does not count as enabled, because it needs HDR. The grade
// then carries the exposure of 1.55 and zeros in its last two components.
TEST_F(PostfxNullTest, WithoutFloatTargetsThereIsNoHdr) {
  caps(false);
  ASSERT_TRUE(postfx_ink_init());
  ASSERT_TRUE(postfx_compositor_init());
  ASSERT_NE(postfx_ink_target(1280, 720).id, 0u);
  ASSERT_NE(postfx_compositor_target(1280, 720).id, 0u);
  EXPECT_FALSE(postfx_hdr_active());
  EXPECT_EQ(postfx_exposure(), 1.55f);
  EXPECT_TRUE(postfx_settings_get(POSTFX_ACES)->active);
  EXPECT_FALSE(postfx_enabled(POSTFX_ACES));
  float g[4];
  postfx_grade(g);
  EXPECT_EQ(g[0], 1.55f);
  EXPECT_EQ(g[1], 1.5f);
  EXPECT_EQ(g[2], 0.0f);
  EXPECT_EQ(g[3], 0.0f);
}

TEST_F(PostfxNullTest, FloatTargetsTurnHdrOn) {
  caps(true);
  ASSERT_TRUE(postfx_ink_init());
  ASSERT_TRUE(postfx_compositor_init());
  ASSERT_NE(postfx_ink_target(1280, 720).id, 0u);
  postfx_compositor_skip();  // a frame without the compositor follows the ink
  EXPECT_TRUE(postfx_hdr_active());
  EXPECT_EQ(postfx_exposure(), 0.72f);
  EXPECT_TRUE(postfx_enabled(POSTFX_ACES));
  // The vignette is off after a settings reset. Turning it on moves the third grade component from
  // 0 to 0.18; the fourth is 1 here, where ACES is enabled.
  postfx_settings_get(POSTFX_VIGNETTE)->active = 1;
  float g[4];
  postfx_grade(g);
  EXPECT_EQ(g[2], 0.18f);
  EXPECT_EQ(g[3], 1.0f);
  // The development switch forbids float: a new request falls to RGBA8.
  postfx_forbid_float_targets(true);
  ASSERT_NE(postfx_ink_target(1280, 720).id, 0u);
  postfx_compositor_skip();
  EXPECT_FALSE(postfx_hdr_active());
}

TEST_F(PostfxNullTest, FloatRefusedFallsBackToRgba8WithAWarning) {
  caps(true);
  // The capabilities still promise float targets, but creating one is refused. This reaches the
  // fallback after a failed attempt, unlike caps(false), where float is ruled out from the start.
  qv_gfx_null_set_target_limits(0, true);
  ASSERT_TRUE(postfx_ink_init());
  ASSERT_NE(postfx_ink_target(1280, 720).id, 0u);
  EXPECT_TRUE(log.has("postfx_ink float target unavailable at 1280x720 - falling back to RGBA8"));
  EXPECT_EQ(postfx_ink_format(), (uint32_t)QV_PIXEL_FORMAT_RGBA8);
  ASSERT_TRUE(postfx_compositor_init());
  ASSERT_NE(postfx_compositor_target(1280, 720).id, 0u);
  EXPECT_TRUE(log.has("postfx_compositor float target unavailable at 1280x720 - falling back to RGBA8"));
}

// With a limit of 1000 the full 1920 x 1080 fails and half, 960 x 540, fits. The log is cleared
// before the second call, so any new attempt at full size would leave a line.
TEST_F(PostfxNullTest, FailedFullSizeSucceedsAtHalfAndIsNotRetried) {
  caps(false);
  qv_gfx_null_set_target_limits(1000, false);
  ASSERT_TRUE(postfx_ink_init());
  qv_render_target t = postfx_ink_target(1920, 1080);
  ASSERT_NE(t.id, 0u);
  EXPECT_EQ(target_width(t), 960u);
  EXPECT_EQ(postfx_ink_scale(), 0.5f);
  log.clear();
  // The same request next frame hands back the same target without trying again.
  EXPECT_EQ(postfx_ink_target(1920, 1080).id, t.id);
  EXPECT_TRUE(log.lines.empty());
}

// A failed request is remembered too, so the same size asked for in each frame does not fill the
// log.
TEST_F(PostfxNullTest, NoTargetAtAllIsReportedOncePerRequest) {
  caps(false);
  ASSERT_TRUE(postfx_ink_init());
  qv_gfx_null_set_failures(QV_GFX_NULL_FAIL_FRAMEBUFFER);
  EXPECT_EQ(postfx_ink_target(640, 480).id, 0u);
  EXPECT_TRUE(log.has("postfx_ink target allocation failed for 640x480"));
  log.clear();
  EXPECT_EQ(postfx_ink_target(640, 480).id, 0u);
  EXPECT_TRUE(log.lines.empty());
  qv_gfx_null_set_failures(0);
  // This fails for another reason: the size choice finds nothing that fits, so the message differs
  // from the failed allocation. It also takes the place of the remembered 640 x 480 request, which
  // can then be tried afresh.
  EXPECT_EQ(postfx_ink_target(4294967295u, 4294967295u).id, 0u);
  EXPECT_TRUE(log.has("postfx_ink has no viable target for 4294967295x4294967295 output"));
  // A new size is a new request.
  EXPECT_NE(postfx_ink_target(640, 480).id, 0u);
}

// The pipeline is made to fail, and the count of live objects must still be 0, so whatever an init
// created before that point has to be released. Calls made after a failed init must answer with
// "off" or handle 0.
TEST_F(PostfxNullTest, InitFailuresLeaveNothingBehind) {
  qv_gfx_null_set_failures(QV_GFX_NULL_FAIL_PIPELINE);
  EXPECT_FALSE(postfx_ink_init());
  EXPECT_FALSE(postfx_compositor_init());
  EXPECT_FALSE(postfx_probe_init());
  EXPECT_TRUE(log.has("postfx_ink init failed"));
  EXPECT_TRUE(log.has("postfx_compositor init failed"));
  EXPECT_TRUE(log.has("postfx_probe init failed"));
  EXPECT_EQ(qv_gfx_null_live_objects(), 0u);
  EXPECT_FALSE(postfx_ink_enabled());
  EXPECT_EQ(postfx_ink_target(1280, 720).id, 0u);
  EXPECT_FALSE(postfx_compositor_ready());
}

TEST_F(PostfxNullTest, InkNeedsItsPaperToothAndStrength) {
  ASSERT_TRUE(postfx_ink_init());
  EXPECT_FALSE(postfx_ink_enabled());  // the tooth texture is not activated yet
}

}  // namespace
