// The UI renderer without a GPU: which batches it flushes and when, the
// layout projection, and the scissor state it leaves.
#include <gtest/gtest.h>

#include <vector>

#include "engine/gfx/gfx.h"
#include "engine/gfx/gfx_testing.h"
#include "engine/render/shapes.h"
#include "engine/ui/draw/ui_render.h"

namespace {

class UiRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv_gfx_use_backend(QV_GFX_BACKEND_NULL);
    qv_gfx_desc d = {48, 28, 256, 64, 128, 24};
    ASSERT_TRUE(qv_gfx_init(&d));
    ASSERT_TRUE(qv_shapes_init());
    qv_ui_init();
    qv_ui_config cfg = qv_ui_game_config();
    cfg.max_elements = 256;
    memory.assign(qv_ui_memory_size(&cfg), 0);
    ui = qv_ui_create(memory.data(), memory.size(), &cfg);
    ASSERT_TRUE(qv_gfx_begin_frame());
    qv_pass_desc pass = {};
    qv_gfx_begin_pass(&pass);
  }
  void TearDown() override {
    qv_gfx_end_pass();
    qv_gfx_end_frame();
    qv_ui_destroy(ui);
    qv_shapes_shutdown();
    qv_gfx_shutdown();
    qv_gfx_use_backend(QV_GFX_BACKEND_GL);
  }
  void box(const char* name, float w, float h, bool clip = false) {
    qv_ui_style s{};
    s.sizing = {qv_layout_fixed(w), qv_layout_fixed(h)};
    s.background = {1, 0, 0, 1};
    s.radius = 4;
    if (!clip) {
      qv_ui_open(ui, nullptr, qv_ui_id(name), &s, nullptr, false, nullptr);
      qv_ui_close(ui);
      return;
    }
    qv_ui_scroll_opts o = qv_ui_scroll_defaults();
    qv_ui_scroll_begin(ui, nullptr, qv_ui_id(name), &s, &o, nullptr);
    qv_ui_style inner = s;
    inner.sizing = {qv_layout_fixed(w), qv_layout_fixed(h * 0.5f)};
    qv_ui_open(ui, nullptr, qv_ui_id("inner"), &inner, nullptr, false, nullptr);
    qv_ui_close(ui);
    qv_ui_scroll_end(ui);
  }
  void render() {
    qv_ui_render_desc rd = {};
    rd.width = 800;
    rd.height = 600;
    rd.framebuffer_height = 600;
    qv_ui_render(ui, &rd);
  }
  std::vector<uint8_t> memory;
  qv_ui_context* ui = nullptr;
  qv_pointer mouse{};
};

TEST_F(UiRenderTest, FlushesBeforeEachScissorChangeAndAtTheEnd) {
  qv_ui_begin(ui, 800, 600, 0.016f, &mouse, 1);
  box("a", 100, 50);
  box("list", 100, 80, true);
  box("b", 100, 50);
  qv_ui_end(ui);
  uint32_t before = qv_shapes_stats().flushes;
  render();
  // a | scissor | list, inner | scissor end | b
  EXPECT_EQ(qv_shapes_stats().flushes - before, 3u);
  EXPECT_FALSE(qv_gfx_scissor_enabled());
}

TEST_F(UiRenderTest, OneBatchWithoutScissors) {
  qv_ui_begin(ui, 800, 600, 0.016f, &mouse, 1);
  for (const char* n : {"a", "b", "c"}) box(n, 100, 50);
  qv_ui_end(ui);
  uint32_t before = qv_shapes_stats().flushes;
  render();
  EXPECT_EQ(qv_shapes_stats().flushes - before, 1u);
}

TEST_F(UiRenderTest, ProjectionMapsTheLayoutToClipSpaceWithYDown) {
  qv_ui_begin(ui, 640, 360, 0.016f, &mouse, 1);
  qv_ui_end(ui);
  float m[16];
  qv_ui_projection(ui, m);
  auto clip = [&](float x, float y, float out[2]) {
    out[0] = m[0] * x + m[4] * y + m[12];
    out[1] = m[1] * x + m[5] * y + m[13];
  };
  float a[2], b[2];
  clip(0, 0, a);
  clip(640, 360, b);
  EXPECT_FLOAT_EQ(a[0], -1);
  EXPECT_FLOAT_EQ(a[1], 1);
  EXPECT_FLOAT_EQ(b[0], 1);
  EXPECT_FLOAT_EQ(b[1], -1);
}

TEST_F(UiRenderTest, RenderingInsideAFrameStops) {
  qv_ui_begin(ui, 800, 600, 0.016f, &mouse, 1);
  EXPECT_DEATH(render(), "inside an open UI frame");
  qv_ui_end(ui);
}

}  // namespace
