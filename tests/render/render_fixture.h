// Shared by the render tests: the graphics module on the GPU-less backend,
// the resource registry with a virtual pack for ready-made values, the
// material store, and a log capture.
#pragma once

#include <gtest/gtest.h>

#include "engine/gfx/gfx.h"
#include "engine/gfx/gfx_testing.h"
#include "engine/render/material.h"
#include "engine/resource/resource.h"
#include "tests/gfx/gfx_test_util.h"

namespace rendertest {

inline uint32_t test_pack() { return qv_pack_id("render_tests"); }

// Puts `value` under `path` in the virtual pack and lets the registry
// resolve the handles.
inline void publish(const char* path, uint8_t type, uint32_t value) {
  ASSERT_EQ(qv_resource_register(test_pack(), qv_resource_id(path), type, value), QV_RESOURCE_OK);
  qv_resource_poll();
}

class NullRender : public ::testing::Test {
 protected:
  void SetUp() override {
    qv_gfx_use_backend(QV_GFX_BACKEND_NULL);
    qv_gfx_desc d = {48, 28, 256, 64, 128, 24};
    ASSERT_TRUE(qv_gfx_init(&d));
    qv_resource_init();
    ASSERT_EQ(qv_resource_mount_virtual(test_pack(), 100), QV_RESOURCE_OK);
    qv_material_store_init(26);
    log.clear();
  }
  void TearDown() override {
    qv_material_store_shutdown();
    qv_resource_shutdown();
    qv_gfx_shutdown();
    qv_gfx_use_backend(QV_GFX_BACKEND_GL);
  }
  gfxtest::LogCapture log;
};

}  // namespace rendertest
