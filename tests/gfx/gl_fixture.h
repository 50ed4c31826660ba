// GL tests: one 1280x720 engine window with its 3.3 core context for the
// whole executable (under xvfb-run or Wine, llvmpipe), and a fixture that
// starts the graphics module on it with the game's pool limits and uniform
// blocks.
#pragma once

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gfx/gfx.h"
#include "engine/gfx/gfx_testing.h"
#include "gfx_test_util.h"

class GlGfx : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A pipeline from two GLSL bodies (no version line) with a vertex layout.
  qv_pipeline pipeline(const char* vs, const char* fs, const qv_vertex_layout& layout,
                       const qv_vertex_layout* instances = nullptr);
  qv_buffer vertex_buffer(const std::vector<float>& data);
  qv_render_target target(uint16_t w, uint16_t h, uint32_t depth_mode = QV_DEPTH_MODE_NONE,
                          uint32_t format = QV_PIXEL_FORMAT_RGBA8);
  // Reads the bound framebuffer, top row first.
  std::vector<uint8_t> read(int32_t w, int32_t h);
  static qv_vertex_layout float2_at_0();

  gfxtest::LogCapture log;
};

// Every pixel equal to rgba.
::testing::AssertionResult all_pixels(const std::vector<uint8_t>& px, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
