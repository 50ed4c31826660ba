// A UI context over a heap block with fake fonts (10 units per byte at size
// 20), a simulated mouse whose edges follow from frame to frame (at the
// mouse's position of that frame), and a frame helper that builds, ends and
// keeps the commands.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <vector>

#include "engine/ui/ui.h"

inline void ui_fake_measure(uint32_t, const char*, uint32_t n, float size, float spacing, float* w, float* h,
                            void*) {
  *w = (float)n * 10.0f * size / 20.0f + (n > 1 ? spacing * (float)(n - 1) : 0.0f);
  *h = size;
}
inline qv_ui_font_metrics ui_fake_metrics(uint32_t, void*) { return {1000.0f, 800.0f, -200.0f}; }

struct UiFixture : ::testing::Test {
  std::vector<uint8_t> memory;
  qv_ui_context* ctx = nullptr;
  qv_pointer mouse{};
  bool was_down = false;
  bool escape = false;
  float dt = 1.0f / 60.0f;
  float width = 800, height = 600;

  static bool key_query(int key, void* user) { return key == QV_KEY_ESCAPE && ((UiFixture*)user)->escape; }

  void make(qv_ui_config cfg) {
    qv_ui_init();
    memory.assign(qv_ui_memory_size(&cfg), 0);
    ctx = qv_ui_create(memory.data(), memory.size(), &cfg);
    qv_ui_font_api api = {ui_fake_measure, ui_fake_metrics, nullptr};
    uint32_t fonts[2] = {1, 2};
    qv_ui_set_fonts(ctx, fonts, 2, &api);
    qv_ui_set_key_query(ctx, key_query, this);
  }
  void SetUp() override {
    qv_ui_config cfg = qv_ui_game_config();
    cfg.max_elements = 512;
    make(cfg);
    mouse.active = true;
    mouse.pressure = 1;
  }

  // One frame with the mouse at (x, y) and its button `down`.
  void frame(float x, float y, bool down, const std::function<void()>& build, float scroll_y = 0) {
    mouse.dx = x - mouse.x;
    mouse.dy = y - mouse.y;
    mouse.x = x;
    mouse.y = y;
    mouse.scroll_y = scroll_y;
    // The simulated edges happen where the mouse is this frame.
    mouse.buttons[0] = {down, down && !was_down, !down && was_down, x, y, x, y};
    was_down = down;
    qv_ui_begin(ctx, width, height, dt, &mouse, 1);
    build();
    qv_ui_end(ctx);
    escape = false;
  }
  qv_layout_rect rect(const char* name) {
    qv_layout_rect r{};
    EXPECT_TRUE(qv_ui_element_rect(ctx, qv_ui_id(name), &r)) << name;
    return r;
  }
};

inline qv_ui_style box_style(float w, float h, qv_layout_color bg = {0.5f, 0.5f, 0.5f, 1}) {
  qv_ui_style s{};
  s.sizing = {qv_layout_fixed(w), qv_layout_fixed(h)};
  s.background = bg;
  return s;
}

inline qv_ui_style floating_style(float x, float y, float w, float h, int16_t z) {
  qv_ui_style s = box_style(w, h);
  s.floating.attach_to = QV_LAYOUT_FLOAT_ROOT;
  s.floating.offset = {x, y};
  s.floating.z_index = z;
  return s;
}
