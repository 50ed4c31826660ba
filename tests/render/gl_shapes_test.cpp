// The shape renderer on llvmpipe: camera-facing lines (also one pointing
// straight at the camera), template shapes and triangles where they are drawn.
#include "engine/render/shapes.h"
#include "tests/render/gl_render_fixture.h"

namespace {

class GlShapesTest : public GlRender {
 protected:
  void SetUp() override {
    GlRender::SetUp();
    ASSERT_TRUE(qv_shapes_init());
  }
  void TearDown() override {
    qv_shapes_shutdown();
    GlRender::TearDown();
  }
};

TEST_F(GlShapesTest, LinesFaceTheCameraAndTemplatesLandWhereDrawn) {
  // Identity view-projection: world x, y are clip x, y; the camera looks
  // down -z from z = 10.
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float camera[3] = {0, 0, 10};
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1}, white[4] = {1, 1, 1, 1};
  qv_render_target rt = target(64, 64, QV_DEPTH_MODE_RENDERBUFFER);
  ASSERT_TRUE(qv_gfx_begin_frame());
  qv_pass_desc pass = {rt, {0, 0, 0, 1}, 1.0f};
  qv_gfx_begin_pass(&pass);
  qv_shapes_set_view_proj(identity);
  qv_shapes_set_camera_pos(camera);
  qv_shapes_set_depth_mode(false);
  qv_shapes_set_line_width(0.125f);  // 4 pixels
  // A horizontal line across the top half.
  const float a[3] = {-0.75f, 0.5f, 0}, b[3] = {0.75f, 0.5f, 0};
  qv_shapes_line(a, b, red);
  // A line pointing straight at the camera (moved onto its axis, which
  // flushes the red line): no side from the view; the fallback axis (its
  // direction x +y) gives it its width along x.
  const float c[3] = {-0.5f, -0.75f, 0}, d[3] = {-0.5f, -0.25f, 0.5f};
  const float on_axis[3] = {-0.5f, 1.25f, 2.0f};
  qv_shapes_set_camera_pos(on_axis);
  qv_shapes_line(c, d, green);
  // A rectangle template and a triangle.
  const float centre[3] = {0.5f, -0.5f, 0};
  qv_shapes_rect(centre, 0.125f, 0.125f, nullptr, blue);
  const float t0[3] = {-0.125f, -0.875f, 0}, t1[3] = {0.125f, -0.875f, 0}, t2[3] = {0, -0.625f, 0};
  qv_shapes_triangle(t0, t1, t2, white);
  qv_shapes_flush();
  std::vector<uint8_t> px = read(64, 64);
  qv_gfx_end_pass();
  qv_gfx_end_frame();
  dump("shapes", px, 64, 64);
  // Clip y 0.5 is row 16 from the top; the line is 4 rows thick.
  EXPECT_TRUE(pixel_is(at(px, 64, 32, 15), 255, 0, 0, 255));
  EXPECT_TRUE(pixel_is(at(px, 64, 32, 16), 255, 0, 0, 255));
  EXPECT_TRUE(pixel_is(at(px, 64, 32, 12), 0, 0, 0, 255));
  EXPECT_TRUE(pixel_is(at(px, 64, 32, 20), 0, 0, 0, 255));
  EXPECT_TRUE(pixel_is(at(px, 64, 2, 16), 0, 0, 0, 255)) << "the line ends at x = -0.75";
  // The camera-pointing line: column 16 +- 2 from row 40 to row 56.
  EXPECT_TRUE(pixel_is(at(px, 64, 16, 48), 0, 255, 0, 255)) << "it still has width";
  EXPECT_TRUE(pixel_is(at(px, 64, 15, 44), 0, 255, 0, 255));
  EXPECT_TRUE(pixel_is(at(px, 64, 12, 48), 0, 0, 0, 255));
  EXPECT_TRUE(pixel_is(at(px, 64, 48, 48), 0, 0, 255, 255));
  EXPECT_TRUE(pixel_is(at(px, 64, 32, 58), 255, 255, 255, 255));
  EXPECT_EQ(problems(log), "");
}

}  // namespace
