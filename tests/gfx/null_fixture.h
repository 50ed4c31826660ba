// A graphics module on the GPU-less backend with small pools, and a log
// capture, for the tests that need no GL.
#pragma once

#include <gtest/gtest.h>

#include "engine/gfx/gfx.h"
#include "engine/gfx/gfx_testing.h"
#include "gfx_test_util.h"

class NullGfx : public ::testing::Test {
 protected:
  static qv_gfx_desc small_limits() {
    qv_gfx_desc d = {};
    d.max_shaders = 4;
    d.max_pipelines = 4;
    d.max_buffers = 8;
    d.max_textures = 8;
    d.max_meshes = 4;
    d.max_render_targets = 2;
    return d;
  }
  void SetUp() override { start(small_limits()); }
  void TearDown() override {
    if (qv_gfx_initialized()) qv_gfx_shutdown();
    qv_gfx_null_set_failures(0);
    qv_gfx_null_set_caps(nullptr);
    qv_gfx_use_backend(QV_GFX_BACKEND_GL);
  }
  void start(const qv_gfx_desc& limits) {
    if (qv_gfx_initialized()) qv_gfx_shutdown();
    qv_gfx_null_set_failures(0);
    qv_gfx_use_backend(QV_GFX_BACKEND_NULL);
    ASSERT_TRUE(qv_gfx_init(&limits));
    log.clear();
  }
  gfxtest::LogCapture log;
};
