// GL render tests: the graphics module on llvmpipe (tests/gfx/gl_fixture.h),
// the resource registry with a virtual pack, the material store, entities
// and the four stores, and helpers to publish shaders and read pixels.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "engine/render/entity.h"
#include "engine/render/material.h"
#include "engine/render/stores.h"
#include "engine/resource/resource.h"
#include "tests/gfx/gl_fixture.h"

class GlRender : public GlGfx {
 protected:
  void SetUp() override {
    GlGfx::SetUp();
    qv_resource_init();
    ASSERT_EQ(qv_resource_mount_virtual(qv_pack_id("gl_render_tests"), 100), QV_RESOURCE_OK);
    qv_material_store_init(26);
    qv_entities_init(7022);
    qv_render_stores_init(7022);
  }
  void TearDown() override {
    qv_render_stores_shutdown();
    qv_entities_shutdown();
    qv_material_store_shutdown();
    qv_resource_shutdown();
    GlGfx::TearDown();
  }
  // Compiles a shader and publishes it under `path`.
  void publish_shader(const char* path, uint32_t stage, const char* source) {
    qv_shader_desc d = {stage, source, path};
    qv_shader s = qv_gfx_make_shader(&d);
    ASSERT_NE(s.id, 0u) << path;
    publish(path, QV_RESOURCE_SHADER, s.id);
  }
  void publish(const char* path, uint8_t type, uint32_t value) {
    ASSERT_EQ(qv_resource_register(qv_pack_id("gl_render_tests"), qv_resource_id(path), type, value), QV_RESOURCE_OK);
    qv_resource_poll();
  }
  // A material resolved against what has been published.
  qv_material_handle resolved_material(const qv_material_desc& d) {
    qv_material_handle h = qv_material_create(&d);
    qv_resource_poll();
    qv_material_refresh_all();
    return h;
  }
  // With QV_RENDER_DUMP set to a folder, writes the read-back as NAME.ppm
  // there, to look at.
  static void dump(const char* name, const std::vector<uint8_t>& px, int w, int h) {
    const char* dir = getenv("QV_RENDER_DUMP");
    if (!dir) return;
    std::string path = std::string(dir) + "/" + name + ".ppm";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (size_t i = 0; i + 3 < px.size(); i += 4) fwrite(&px[i], 1, 3, f);
    fclose(f);
  }
  // RGBA of pixel (x, y) counted from the top left of a w-wide read-back.
  static const uint8_t* at(const std::vector<uint8_t>& px, int w, int x, int y) { return &px[((size_t)y * w + x) * 4]; }
};

// Warnings and errors the capture holds, as "tag: text" lines.
inline std::string problems(const gfxtest::LogCapture& log) {
  std::string out;
  for (const gfxtest::LogLine& l : log.lines)
    if (l.level >= QV_LOG_WARN) out += l.tag + ": " + l.text + "\n";
  return out;
}

// The pixel's RGBA equals (r, g, b, a) within `tol` per channel.
inline ::testing::AssertionResult pixel_is(const uint8_t* p, int r, int g, int b, int a, int tol = 2) {
  int want[4] = {r, g, b, a};
  for (int i = 0; i < 4; ++i)
    if (p[i] - want[i] > tol || want[i] - p[i] > tol)
      return ::testing::AssertionFailure() << "pixel is " << (int)p[0] << "," << (int)p[1] << "," << (int)p[2] << ","
                                           << (int)p[3] << ", want " << r << "," << g << "," << b << "," << a;
  return ::testing::AssertionSuccess();
}
