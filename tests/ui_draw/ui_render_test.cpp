// The UI renderer without a GPU: which batches it flushes and when, the
// layout projection, and the scissor state it leaves.
#include <gtest/gtest.h>

#include <vector>

#include "engine/gfx/gfx.h"
#include "engine/gfx/gfx_testing.h"
#include "engine/render/shapes.h"
#include "engine/ui/draw/ui_render.h"

namespace {

// Runs the UI layer and the shape renderer on the null graphics backend, so tests read counters
// and state instead of pixels. The fixture opens a graphics frame and a pass before a test and
// closes them in reverse order after it. A typical test declares elements between qv_ui_begin and
// qv_ui_end, calls render() and looks at the result. The flush counter is cumulative, so it is
// read before and after rendering and the difference is compared.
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
    // The size depends on max_elements, so the limit is set first. The vector must not be resized
    // while ui is in use, since the context is created in its storage.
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
  // With clip the box becomes a scroll container holding a child of half its height, which puts a
  // scissor pair around that child. The child's id is fixed, so a second clipped box in one frame
  // would repeat it.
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
  // The target is 800 x 600 whatever size the layout has, so a 400 x 300 layout comes out scaled
  // by two.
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
  // Applies the column-major matrix to a point with z 0 and w 1; m[12] and m[13] are the
  // translation.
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

// What a custom element's function saw when it was called.
struct CustomCall {
  qv_ui_custom_draw_info info;
  uint32_t shape_flushes;  // shape batches flushed before the call
  bool scissor_on_entry;
  int calls;
};

void record_custom(const qv_ui_custom_draw_info* info, void* user) {
  CustomCall* c = (CustomCall*)user;
  c->info = *info;
  c->shape_flushes = qv_shapes_stats().flushes;
  c->scissor_on_entry = qv_gfx_scissor_enabled();
  ++c->calls;
  // A function that leaves its own scissor and viewport behind.
  qv_gfx_set_scissor(1, 2, 3, 4);
  qv_gfx_set_scissor_enabled(true);
  qv_gfx_set_viewport(0, 0, 5, 5);
}

// A custom element drawn in order: after the box below it, with its
// rectangle in pixels (the 400 x 300 layout fills 800 x 600 pixels) and the
// clip of its scroll container; the renderer's scissor is back afterwards
// (as the next custom element finds it).
TEST_F(UiRenderTest, ACustomElementIsDrawnInOrderWithItsRectangleAndClip) {
  CustomCall call = {}, next = {};
  for (bool clipped : {false, true}) {
    SCOPED_TRACE(clipped ? "in a scroll container" : "on its own");
    // The call counts add up, so without this reset the second pass would find two calls.
    call = {}, next = {};
    qv_ui_begin(ui, 400, 300, 0.016f, &mouse, 1);
    box("under", 100, 50);
    qv_ui_style s{};
    s.sizing = {qv_layout_fixed(100), qv_layout_fixed(100)};
    if (clipped) {
      qv_ui_scroll_opts o = qv_ui_scroll_defaults();
      o.horizontal = true;
      qv_ui_scroll_begin(ui, nullptr, qv_ui_id("list"), &s, &o, nullptr);
    }
    s.sizing = {qv_layout_fixed(80), qv_layout_fixed(40)};
    qv_ui_open_custom(ui, qv_ui_id("picture"), &s, record_custom, &call);
    // Declared inside the custom element, so it is drawn after the element's function and is
    // missing from the flush count seen there.
    box("over", 10, 10);
    qv_ui_close(ui);
    s.sizing = {qv_layout_fixed(10), qv_layout_fixed(10)};
    qv_ui_open_custom(ui, qv_ui_id("next"), &s, record_custom, &next);
    qv_ui_close(ui);
    if (clipped) qv_ui_scroll_end(ui);
    qv_ui_end(ui);
    uint32_t before = qv_shapes_stats().flushes;
    render();
    ASSERT_EQ(call.calls, 1);
    EXPECT_EQ(call.shape_flushes - before, 1u);  // "under" first
    EXPECT_FLOAT_EQ(call.info.x, 200.0f);  // right of the 100-unit box
    EXPECT_FLOAT_EQ(call.info.y, 0.0f);
    EXPECT_FLOAT_EQ(call.info.width, 160.0f);
    EXPECT_FLOAT_EQ(call.info.height, 80.0f);
    EXPECT_EQ(call.info.framebuffer_height, 600);
    EXPECT_EQ(call.info.clipped, clipped);
    if (clipped) {
      EXPECT_EQ(call.info.clip_x, 200);
      // The clip counts y from the bottom: the list covers the top 200 of 600 pixels, so its lower
      // edge is at 400.
      EXPECT_EQ(call.info.clip_y, 600 - 200);
      EXPECT_EQ(call.info.clip_width, 200);
      EXPECT_EQ(call.info.clip_height, 200);
    }
    EXPECT_EQ(next.calls, 1);
    // The first function left the scissor on. Outside a container the renderer has to turn it off
    // again before this call; inside one it has to be on, for the list's clip.
    EXPECT_EQ(next.scissor_on_entry, clipped);
    EXPECT_FALSE(qv_gfx_scissor_enabled());
  }
}

TEST_F(UiRenderTest, RenderingInsideAFrameStops) {
  qv_ui_begin(ui, 800, 600, 0.016f, &mouse, 1);
  // EXPECT_DEATH runs render() in a child process, so the UI frame is still open in this one and
  // is ended below.
  EXPECT_DEATH(render(), "inside an open UI frame");
  qv_ui_end(ui);
}

}  // namespace
