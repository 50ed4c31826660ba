// Frame capture to PPM on the GPU-less backend (its read-back pattern has
// red = x, green = y, so the row order and the RGB packing are visible).
#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/gfx/capture.h"
#include "engine/platform/platform.h"
#include "null_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

class Capture : public NullGfx {
 protected:
  void SetUp() override {
    NullGfx::SetUp();
    ASSERT_FALSE(dir.path().empty());
    capture_arm_scene(nullptr);
  }
  void TearDown() override {
    qv_gfx_set_framebuffer_size(0, 0);
    NullGfx::TearDown();
  }
  std::string path(const char* name) const { return dir.file(name); }
  static std::string read_file(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  TestTempDir dir{"qv_capture_"};
};

TEST_F(Capture, HeaderAndTopDownRgbRows) {
  qv_gfx_set_framebuffer_size(3, 1);  // odd pixel count
  ASSERT_TRUE(capture_write_ppm(path("a.ppm").c_str()));
  std::string file = read_file(path("a.ppm"));
  const char want[] = "P6\n3 1\n255\n\x00\x00\x07\x01\x00\x07\x02\x00\x07";
  // The pixel bytes contain zeros, so the length is passed explicitly; otherwise the string would
  // end at the first one. The - 1 drops the terminating NUL.
  EXPECT_EQ(file, std::string(want, sizeof want - 1));

  qv_gfx_set_framebuffer_size(2, 2);
  ASSERT_TRUE(capture_write_ppm(path("a.ppm").c_str()));
  file = read_file(path("a.ppm"));
  const char rows[] = "P6\n2 2\n255\n\x00\x01\x07\x01\x01\x07\x00\x00\x07\x01\x00\x07";
  EXPECT_EQ(file, std::string(rows, sizeof rows - 1)) << "top row (y = 1) first";
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(Capture, FullHdFrameSize) {
  qv_gfx_set_framebuffer_size(1280, 720);
  ASSERT_TRUE(capture_write_ppm(path("a.ppm").c_str()));
  std::string file = read_file(path("a.ppm"));
  // The header has 3 + 9 + 4 = 16 bytes, and 1280 x 720 pixels of 3 bytes make 2764800.
  ASSERT_EQ(file.size(), 16u + 2764800u);
  EXPECT_EQ(file.substr(0, 16), "P6\n1280 720\n255\n");
}

TEST_F(Capture, FailuresAreReportedWithThePath) {
  struct Case {
    const char* name;
    uint32_t w, h;
    uint32_t failures;
    std::string file;
    std::string message;
  };
  const std::string missing_dir = path("no/such/dir/x.ppm");
  const Case cases[] = {
      {"no path", 4, 4, 0, "", "capture: no output path given"},
      {"zero size", 0, 720, 0, path("a.ppm"), "capture: cannot write " + path("a.ppm") + ": the framebuffer is 0x720"},
      {"too large", 40000, 40000, 0, path("a.ppm"), "capture: cannot write " + path("a.ppm") + ": 40000x40000 is too large"},
      {"read-back", 4, 4, QV_GFX_NULL_FAIL_READ_PIXELS, path("a.ppm"),
       "capture: cannot write " + path("a.ppm") + ": reading the framebuffer failed"},
      {"unopenable", 4, 4, 0, missing_dir,
       "capture: cannot write '" + missing_dir + "': '" + path("no/such/dir") + "' does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    qv_gfx_set_framebuffer_size(c.w, c.h);
    qv_gfx_null_set_failures(c.failures);
    EXPECT_FALSE(capture_write_ppm(c.file.c_str()));
    EXPECT_EQ(log.gfx(), std::vector<std::string>{c.message});
    EXPECT_EQ(log.lines[0].level, QV_LOG_ERROR);
  }
  qv_gfx_null_set_failures(0);
  EXPECT_FALSE(capture_write_ppm(nullptr));
  EXPECT_FALSE(std::ifstream(path("a.ppm")).good()) << "nothing was written";
}

TEST_F(Capture, ArmedSceneCaptureRunsOnce) {
  qv_gfx_set_framebuffer_size(2, 2);
  EXPECT_TRUE(capture_run_pending()) << "nothing pending is success";
  capture_arm_scene(path("scene.ppm").c_str());
  EXPECT_TRUE(capture_scene_pending());
  EXPECT_TRUE(capture_run_pending());
  EXPECT_FALSE(capture_scene_pending());
  EXPECT_FALSE(capture_scene_failed());
  // 11 header bytes and four pixels of 3 bytes.
  EXPECT_EQ(read_file(path("scene.ppm")).size(), 11u + 12u);

  capture_arm_scene(path("scene.ppm").c_str());
  // Arming again replaces the pending path, so the valid path from the line before is never
  // written.
  capture_arm_scene("");
  EXPECT_FALSE(capture_scene_pending()) << "an empty path disarms";

  capture_arm_scene(path("no/dir/scene.ppm").c_str());
  EXPECT_FALSE(capture_run_pending());
  // The failure is also remembered, so code that did not make the call can still ask about it.
  EXPECT_TRUE(capture_scene_failed());

  std::string longer(400, 'x');
  capture_arm_scene(longer.c_str());
  // An empty framebuffer makes the capture fail before a file is opened. The message then shows
  // the stored path, and no file with a long name is created in the working directory.
  qv_gfx_set_framebuffer_size(0, 0);
  log.clear();
  EXPECT_FALSE(capture_run_pending());
  EXPECT_EQ(log.gfx()[0], "capture: cannot write " + std::string(259, 'x') + ": the framebuffer is 0x0")
      << "the armed path is cut to 259 characters";
}

}  // namespace
