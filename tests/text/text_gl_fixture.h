// GL text tests: the graphics module on llvmpipe, the game pack with its
// fonts and text shaders activated for real, the text material and
// renderer, an offscreen target and the "Globals" block with a pixel
// projection (y up, origin bottom left).
#pragma once

#include <string.h>

#include <string>
#include <vector>

#include "engine/gfx/blob.h"
#include "tests/gfx/gl_fixture.h"
#include "tests/text/text_fixture.h"

namespace texttest {

class GlText : public GlGfx {
 protected:
  void SetUp() override {
    GlGfx::SetUp();
    qv_resource_init();
    qv_resource_set_budget(0.0f);
    qv_resource_set_type_callbacks(QV_RESOURCE_SHADER, qv_gfx_activate_shader, qv_gfx_deactivate_shader);
    qv_font_init(4);
    qv_material_store_init(8);
    load_game_pack();
    display = font_over("game/font");
    body = font_over("game/font_body");
    mono = font_over("game/font_mono");
    qv_material_desc d = {};
    d.vertex_shader = qv_resource_id("assets/shaders/slug_text.vert");
    d.fragment_shader = qv_resource_id("assets/shaders/slug_text.frag");
    d.uniforms[0] = {"u_alpha_cutoff", {1.0f / 255.0f, 0, 0, 0}};
    d.uniform_count = 1;
    d.blend_mode = QV_MATERIAL_BLEND_ALPHA;
    d.label = "text";
    material = qv_material_create(&d);
    qv_resource_request(d.vertex_shader, QV_RESOURCE_SHADER);
    qv_resource_request(d.fragment_shader, QV_RESOURCE_SHADER);
    frame();
    qv_material_refresh_all();
    qv_text_renderer_init();
    qv_text_set_material(material);
    qv_buffer_desc u = {};
    u.type = QV_BUFFER_UNIFORM;
    u.usage = QV_USAGE_DYNAMIC;
    u.size = 256;
    u.label = "test_globals";
    globals = qv_gfx_make_buffer(&u);
  }
  void TearDown() override {
    qv_text_renderer_shutdown();
    qv_material_store_shutdown();
    qv_font_shutdown();
    qv_resource_shutdown();
    GlGfx::TearDown();
  }

  // Begins a frame and a pass on a fresh w × h target cleared to `clear`.
  void begin(uint16_t w, uint16_t h, const float clear[4]) {
    width = w;
    height = h;
    rt = target(w, h);
    ASSERT_TRUE(qv_gfx_begin_frame());
    qv_pass_desc pass = {};
    pass.target = rt;
    memcpy(pass.clear_color, clear, 16);
    pass.clear_depth = 1.0f;
    qv_gfx_begin_pass(&pass);
    float block[64] = {};
    // Orthographic: x 0..w, y 0..h to clip space.
    block[0] = 2.0f / w;
    block[5] = 2.0f / h;
    block[10] = -1.0f;
    block[12] = -1.0f;
    block[13] = -1.0f;
    block[15] = 1.0f;
    block[56] = (float)w;
    block[57] = (float)h;
    qv_gfx_update_buffer(globals, block, sizeof block);
    qv_gfx_bind_uniform_buffer(globals, 0);
  }
  // Flushes, reads the target (top row first) and ends the pass and frame.
  std::vector<uint8_t> finish() {
    qv_text_renderer_flush();
    std::vector<uint8_t> px = read(width, height);
    qv_gfx_end_pass();
    qv_gfx_end_frame();
    qv_gfx_destroy_render_target(rt);
    return px;
  }
  static void translate(float x, float y, float out[16]) {
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
    memcpy(out, m, sizeof m);
  }

  qv_font display = 0, body = 0, mono = 0;
  qv_material_handle material = 0;
  qv_buffer globals = {0};
  qv_render_target rt = {0};
  uint16_t width = 0, height = 0;
};

bool write_ppm(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h);

}  // namespace texttest
