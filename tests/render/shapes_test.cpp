// The shape renderer on the GPU-less backend: flush triggers and counts, the
// init failure path.
#include "engine/render/shapes.h"
#include "tests/render/render_fixture.h"

using rendertest::NullRender;

namespace {

// Drives the shape renderer on the null graphics backend and reads counters where a picture would
// otherwise be needed. The fixture opens a frame and a pass up front, so a flush may come at any
// moment while shapes are being queued. The tests queue lines, templates or triangles, provoke a
// flush through a full queue, a state change or a direct call, and compare the renderer's counters
// with the frame statistics of the graphics module. The last test makes the renderer's init fail.
class ShapesTest : public NullRender {
 protected:
  void SetUp() override {
    // The base fixture has to run first because qv_shapes_init creates its buffers through the
    // graphics module.
    NullRender::SetUp();
    ASSERT_TRUE(qv_shapes_init());
    ASSERT_TRUE(qv_gfx_begin_frame());
    qv_pass_desc pass = {};
    qv_gfx_begin_pass(&pass);
  }
  void TearDown() override {
    qv_gfx_end_pass();
    qv_gfx_end_frame();
    qv_shapes_shutdown();
    NullRender::TearDown();
  }
  static void line(float x) {
    const float a[3] = {x, 0, 0}, b[3] = {x, 1, 0}, c[4] = {1, 0, 0, 1};
    qv_shapes_line(a, b, c);
  }
};

TEST_F(ShapesTest, The8193rdLineFlushesTheFirst8192) {
  for (int i = 0; i < 8192; ++i) line((float)i);
  EXPECT_EQ(qv_shapes_stats().line_draws, 0u);
  EXPECT_EQ(qv_shapes_stats().pending_lines, 8192u);
  // The queue holds 8192 lines, so this one draws the full queue first and then stays behind as
  // the single pending line.
  line(-1);
  EXPECT_EQ(qv_shapes_stats().line_draws, 1u);
  EXPECT_EQ(qv_shapes_stats().pending_lines, 1u);
  EXPECT_EQ(qv_gfx_get_frame_stats().instances, 8192u);
  qv_shapes_flush();
  EXPECT_EQ(qv_gfx_get_frame_stats().instances, 8193u);
}

TEST_F(ShapesTest, StateChangesFlushOnlyWhenTheValueDiffers) {
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
  const float cam[3] = {0, 0, 0};
  const float cam2[3] = {0, 2, 5};
  line(0);
  // These four values equal the renderer's starting state, so the queued line stays pending.
  qv_shapes_set_view_proj(identity);
  qv_shapes_set_camera_pos(cam);
  qv_shapes_set_line_width(0.02f);
  qv_shapes_set_depth_mode(true);
  EXPECT_EQ(qv_shapes_stats().pending_lines, 1u) << "unchanged values flush nothing";
  qv_shapes_set_line_width(0.05f);
  EXPECT_EQ(qv_shapes_stats().line_draws, 1u) << "the first line went with the old width";
  line(1);
  qv_shapes_set_view_proj(moved);
  EXPECT_EQ(qv_shapes_stats().line_draws, 2u);
  line(2);
  qv_shapes_set_camera_pos(cam2);
  EXPECT_EQ(qv_shapes_stats().line_draws, 3u);
  line(3);
  qv_shapes_set_depth_mode(false);
  EXPECT_EQ(qv_shapes_stats().line_draws, 4u);
  qv_shapes_flush();
  EXPECT_EQ(qv_shapes_stats().line_draws, 4u) << "nothing pending";
}

TEST_F(ShapesTest, TemplatesTrianglesAndLinesFlushInOneGo) {
  const float c[3] = {0, 0, 0}, s[3] = {1, 1, 1}, red[4] = {1, 0, 0, 1};
  for (uint32_t k = 0; k < QV_SHAPE_KIND_COUNT; ++k) qv_shapes_instance(k, c, s, nullptr, red);
  // The second cube joins the first cube's draw: 7 template instances, still 6 template draws.
  qv_shapes_instance(QV_SHAPE_CUBE, c, s, nullptr, red);
  const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, d[3] = {0, 1, 0};
  qv_shapes_triangle(a, b, d, red);
  qv_shapes_circle_xz(c, 1.0f, red);
  EXPECT_EQ(qv_shapes_stats().pending_lines, 16u);
  qv_shapes_flush();
  qv_gfx_frame_stats st = qv_gfx_get_frame_stats();
  EXPECT_EQ(st.draw_calls, 6u + 1u + 1u) << "one per template kind, the triangles, the lines";
  EXPECT_EQ(st.instances, 7u + 16u);
  EXPECT_EQ(qv_shapes_stats().flushes, 1u);
}

TEST_F(ShapesTest, AFailedInitReleasesEverything) {
  // The fixture's renderer must go first, or its live buffers would spoil the zero counts below.
  qv_shapes_shutdown();
  EXPECT_EQ(qv_gfx_live_count(QV_GFX_KIND_BUFFER), 0u);
  qv_gfx_null_set_failures(QV_GFX_NULL_FAIL_BUFFER);
  log.clear();
  EXPECT_FALSE(qv_shapes_init());
  qv_gfx_null_set_failures(0);
  EXPECT_TRUE(log.has("init failed -- resource creation error"));
  EXPECT_EQ(qv_gfx_live_count(QV_GFX_KIND_SHADER), 0u);
  EXPECT_EQ(qv_gfx_live_count(QV_GFX_KIND_PIPELINE), 0u);
  EXPECT_EQ(qv_gfx_live_count(QV_GFX_KIND_BUFFER), 0u);
  line(0);  // a no-op without the renderer
  qv_shapes_flush();
  EXPECT_FALSE(qv_shapes_ready());
  EXPECT_TRUE(qv_shapes_restore());
}

}  // namespace
