// GL: start-up, window passes, the PPM capture of a cleared frame and the
// GPU timing rings on real timer queries.
#include <stdio.h>

#include <fstream>
#include <iterator>

#include "engine/gfx/capture.h"
#include "gl_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_probe.h"

namespace {

TEST_F(GlGfx, CapabilitiesOfTheContext) {
  qv_gfx_caps caps = qv_gfx_get_caps();
  // GL 3.3 itself guarantees only 1024, so this asks more of the driver than the context version
  // does.
  EXPECT_GE(caps.max_texture_size, 4096u);
  EXPECT_EQ(caps.float_render_targets, 1u);
  EXPECT_TRUE(qv_gfx_gpu_timing_available()) << "timer queries are core in GL 3.3";
}

TEST_F(GlGfx, InitFailsWithoutACurrentContext) {
  qv_gfx_shutdown();
  probe_release_context();
  qv_gfx_desc d = {48, 28, 256, 64, 128, 24};
  EXPECT_FALSE(qv_gfx_init(&d));
  probe_restore_context();
  EXPECT_EQ(log.gfx(), std::vector<std::string>{"backend init failed"});
  EXPECT_FALSE(qv_gfx_initialized());
}

TEST_F(GlGfx, WindowPassClearsExactly) {
  ASSERT_TRUE(qv_gfx_begin_frame());
  // Render target id 0 stands for the window's framebuffer.
  qv_pass_desc pass = {{0}, {0.2f, 0.4f, 0.6f, 1.0f}, 1.0f};
  qv_gfx_begin_pass(&pass);
  std::vector<uint8_t> px = read(1280, 720);
  EXPECT_TRUE(all_pixels(px, 51, 102, 153, 255));
  qv_gfx_end_pass();
  qv_gfx_end_frame();
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(GlGfx, CaptureOfAClearedFrame) {
  TestTempDir dir("qv_gl_capture_");
  ASSERT_FALSE(dir.path().empty());
  std::string file = dir.file("frame.ppm");
  ASSERT_TRUE(qv_gfx_begin_frame());
  qv_pass_desc pass = {{0}, {0.8f, 0.2f, 0.0f, 1.0f}, 1.0f};
  qv_gfx_begin_pass(&pass);
  qv_gfx_end_pass();
  // After the frame's passes the window framebuffer is bound again.
  ASSERT_TRUE(capture_write_ppm(file.c_str()));
  qv_gfx_end_frame();
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 16u + 2764800u);
  EXPECT_EQ(bytes.substr(0, 16), "P6\n1280 720\n255\n");
  size_t wrong = 0;
  for (size_t i = 16; i < bytes.size(); i += 3)
    if ((uint8_t)bytes[i] != 204 || (uint8_t)bytes[i + 1] != 51 || bytes[i + 2] != 0) ++wrong;
  EXPECT_EQ(wrong, 0u);
}

TEST_F(GlGfx, TimerQueryRingsOverFrames) {
  qv_gfx_gpu_timing_begin(nullptr);  // ignored
  uint32_t results = 0;
  for (int frame = 0; frame < 10; ++frame) {
    ASSERT_TRUE(qv_gfx_begin_frame());
    qv_gfx_gpu_timing_begin("scene");
    qv_pass_desc pass = {{0}, {0, 0, 0, 1}, 1.0f};
    qv_gfx_begin_pass(&pass);
    qv_gfx_end_pass();
    qv_gfx_gpu_timing_end();
    qv_gfx_end_frame();
    // Waits for the GPU, so that the oldest query has its result by the time the ring wraps round
    // to it.
    glFinish();
  }
  // Nine begins without reads: the ninth reclaimed the finished oldest query.
  EXPECT_TRUE(log.lines.empty());
  uint64_t ns = 0;
  while (qv_gfx_gpu_timing_read("scene", &ns)) ++results;
  // The number of results depends on what was reclaimed, but it cannot exceed the eight slots of a
  // segment's ring.
  EXPECT_GE(results, 1u);
  EXPECT_LE(results, 8u);
  EXPECT_FALSE(qv_gfx_gpu_timing_read("never", &ns));
  qv_gfx_set_gpu_timing_enabled(false);
  qv_gfx_gpu_timing_begin("scene");
  qv_gfx_gpu_timing_end();
  EXPECT_FALSE(qv_gfx_gpu_timing_read("scene", &ns));
  // Timing is left switched on, as the test found it.
  qv_gfx_set_gpu_timing_enabled(true);
}

}  // namespace
