// Pointer input as the window delivers it: events go into the window's
// queues through the same callback bodies the platform calls, the input
// frame applies them, and the UI frame reads the input module's pointer
// slots. A tap (move, press and release inside one frame), a press at a new
// place with no move before it, and hover in the very frame the pointer
// arrives; clipping, transforms and hit padding in what the pointer acts
// on; rich text that takes the pointer only where it has links.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/hash.h"
#include "engine/ui/ui.h"
#include "engine/window/input.h"
#include "engine/window/window.h"
#include "tests/ui/ui_fixture.h"
#include "tests/window/input_world.h"

namespace {

class PointerInput : public ::testing::Test {
 protected:
  void SetUp() override {
    input_world_start();
    qv_ui_init();
    qv_ui_config cfg = qv_ui_game_config();
    cfg.max_elements = 512;
    memory.assign(qv_ui_memory_size(&cfg), 0);
    ctx = qv_ui_create(memory.data(), memory.size(), &cfg);
    qv_ui_font_api api = {ui_fake_measure, ui_fake_metrics, nullptr};
    uint32_t fonts[2] = {1, 2};
    qv_ui_set_fonts(ctx, fonts, 2, &api);
  }
  void TearDown() override {
    qv_ui_destroy(ctx);
    input_world_stop();
  }

  // What the platform delivers between two frames.
  static void move(double x, double y) { qv_window_inject_cursor(x, y); }
  static void press(double x, double y) { qv_window_inject_button(0, true, x, y); }
  static void release(double x, double y) { qv_window_inject_button(0, false, x, y); }
  static void tap(double x, double y) {
    move(x, y);
    press(x, y);
    release(x, y);
  }

  // One frame: the input frame applies the queued events, then the UI is built.
  void frame(const std::function<void()>& build) {
    qv_input_begin_frame();
    qv_ui_begin(ctx, 800, 600, 1.0f / 60.0f, qv_input_pointers(), QV_MAX_POINTERS);
    build();
    qv_ui_end(ctx);
  }

  std::vector<uint8_t> memory;
  qv_ui_context* ctx = nullptr;
};

bool button(qv_ui_context* ctx, const char* name, const qv_ui_style& s) {
  qv_ui_open(ctx, qv_ui_default_user_data(QV_UI_KIND_BUTTON), qv_ui_id(name), &s, nullptr, true, nullptr);
  return qv_ui_close(ctx);
}

// Two buttons side by side; which of them clicked this frame, and hover.
struct Pair {
  bool left_clicked = false, right_clicked = false;
  bool left_hovered = false, right_hovered = false;
  void build(qv_ui_context* ctx) {
    left_clicked = button(ctx, "left", floating_style(0, 0, 100, 100, 0));
    left_hovered = qv_ui_last_interaction(ctx)->hovered;
    right_clicked = button(ctx, "right", floating_style(200, 0, 100, 100, 0));
    right_hovered = qv_ui_last_interaction(ctx)->hovered;
  }
};

// >>taps and presses
TEST_F(PointerInput, ATapClicksWhatIsUnderItNotWhatThePointerRestedOn) {
  Pair p;
  auto build = [&] { p.build(ctx); };
  move(50, 50);
  frame(build);
  frame(build);
  EXPECT_TRUE(p.left_hovered);
  tap(250, 50);
  frame(build);
  EXPECT_TRUE(p.right_clicked) << "the tap lands on the button under it";
  EXPECT_FALSE(p.left_clicked);
  EXPECT_TRUE(p.right_hovered);
  // A tap on nothing clicks nothing.
  tap(150, 50);
  frame(build);
  EXPECT_FALSE(p.left_clicked);
  EXPECT_FALSE(p.right_clicked);
}

TEST_F(PointerInput, ATapThatMovesOnWithinTheFrameStillClicksWhereItWasMade) {
  Pair p;
  auto build = [&] { p.build(ctx); };
  frame(build);
  tap(250, 50);
  move(50, 50);
  frame(build);
  EXPECT_TRUE(p.right_clicked);
  EXPECT_FALSE(p.left_clicked);
  EXPECT_TRUE(p.left_hovered) << "hover follows where the pointer ended";
}

TEST_F(PointerInput, APressAtANewPlaceWithoutAMoveActsThere) {
  Pair p;
  auto build = [&] { p.build(ctx); };
  move(50, 50);
  frame(build);
  frame(build);
  press(250, 50);  // the button callback reports where the cursor is
  frame(build);
  release(250, 50);
  frame(build);
  EXPECT_TRUE(p.right_clicked);
  EXPECT_FALSE(p.left_clicked);
}

TEST_F(PointerInput, HoverComesInTheFrameThePointerArrives) {
  Pair p;
  auto build = [&] { p.build(ctx); };
  move(50, 50);
  frame(build);
  frame(build);
  move(250, 50);
  frame(build);
  EXPECT_TRUE(p.right_hovered);
  EXPECT_FALSE(p.left_hovered);
  EXPECT_EQ(qv_ui_hover_candidate(ctx, 0), qv_ui_id("right"));
}

// >>what the pointer may act on
TEST_F(PointerInput, ARowClippedOutOfItsListNeverTakesThePointer) {
  // The list shows 100 units of five 50-unit rows; rows 2..4 lie below its
  // clip, over a wide button (larger, so an unclipped row would win on area).
  bool row_clicked[5] = {}, under_clicked = false;
  auto build = [&] {
    qv_ui_style view = floating_style(0, 0, 200, 100, 0);
    view.direction = QV_LAYOUT_TOP_TO_BOTTOM;
    qv_ui_scroll_opts opts = qv_ui_scroll_defaults();
    qv_ui_scroll_begin(ctx, nullptr, qv_ui_id("list"), &view, &opts, nullptr);
    for (uint32_t i = 0; i < 5; ++i) {
      qv_ui_style row = box_style(200, 50);
      qv_ui_open(ctx, nullptr, qv_ui_id_indexed("row", i), &row, nullptr, true, nullptr);
      row_clicked[i] = qv_ui_close(ctx);
    }
    qv_ui_scroll_end(ctx);
    under_clicked = button(ctx, "under", floating_style(0, 120, 400, 100, 0));
  };
  frame(build);
  frame(build);
  move(100, 170);  // over row 3 if it were visible
  frame(build);
  EXPECT_EQ(qv_ui_hover_candidate(ctx, 0), qv_ui_id("under"));
  tap(100, 170);
  frame(build);
  EXPECT_TRUE(under_clicked);
  EXPECT_FALSE(row_clicked[3]);
  tap(100, 70);  // row 1, visible
  frame(build);
  EXPECT_TRUE(row_clicked[1]);
}

TEST_F(PointerInput, AScaledElementTakesThePointerInsideItsDrawnRectangle) {
  // 40 x 40 at (100, 100), drawn twice as large about its centre (120, 120).
  bool clicked = false, hovered = false;
  auto build = [&] {
    qv_ui_tween t = qv_ui_tween_identity();
    t.v[QV_UI_TW_SCALE_X] = t.v[QV_UI_TW_SCALE_Y] = 2.0f;
    qv_ui_animate_set(ctx, qv_ui_id("big"), &t);
    clicked = button(ctx, "big", floating_style(100, 100, 40, 40, 0));
    hovered = qv_ui_last_interaction(ctx)->hovered;
  };
  frame(build);
  frame(build);
  move(85, 150);  // outside 100..140, inside 80..160
  frame(build);
  EXPECT_TRUE(hovered);
  tap(85, 150);
  frame(build);
  EXPECT_TRUE(clicked);
  tap(165, 120);  // beyond the drawn edge
  frame(build);
  EXPECT_FALSE(clicked);
}

TEST_F(PointerInput, HitPaddingWidensWhatAMouseCanPress) {
  bool pressed = false, clicked = false;
  auto build = [&] {
    qv_ui_style s = floating_style(100, 100, 20, 20, 0);
    qv_ui_open(ctx, nullptr, qv_ui_id("small"), &s, nullptr, false, nullptr);
    qv_ui_hit_padding pad = {12, 12, 12, 12};
    qv_ui_interaction in = qv_ui_interact(ctx, qv_ui_id("small"), &pad);
    pressed = in.pressed;
    clicked = in.clicked;
    qv_ui_close(ctx);
  };
  frame(build);
  frame(build);
  tap(92, 110);  // 8 units left of the box, inside its padding
  frame(build);
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(clicked);
  tap(80, 110);  // beyond the padding
  frame(build);
  EXPECT_FALSE(pressed);
}

// >>rich text
qv_rich_base_style rich_base() {
  qv_rich_base_style base{};
  base.font = 1;
  base.size = 20;
  base.color = 0xFFFFFFFFu;
  return base;
}

TEST_F(PointerInput, ARichTextLabelWithoutLinksLeavesThePointerToItsButton) {
  bool clicked = false;
  qv_rich_base_style base = rich_base();
  auto build = [&] {
    qv_ui_style s = floating_style(0, 0, 300, 60, 0);
    qv_ui_open(ctx, qv_ui_default_user_data(QV_UI_KIND_BUTTON), qv_ui_id("buy"), &s, nullptr, true, nullptr);
    qv_ui_rich_text(ctx, qv_ui_id("buy/label"), nullptr, &base, nullptr, "<b>Buy</b> now", 14, 0, 0);
    clicked = qv_ui_close(ctx);
  };
  frame(build);
  frame(build);
  qv_layout_rect label{};
  ASSERT_TRUE(qv_ui_element_rect(ctx, qv_ui_id("buy/label"), &label));
  tap(label.x + 5, label.y + 5);  // over the label's text
  frame(build);
  EXPECT_TRUE(clicked);
}

TEST_F(PointerInput, LinkHitAreasFollowTheElementsTransform) {
  // "buy <link=buy>more</link> now" at (0, 0): the link spans x 40..80, y 0..20
  // untransformed; the block is moved 300 units right by its transform.
  qv_ui_rich_result res{};
  qv_rich_base_style base = rich_base();
  auto build = [&] {
    qv_ui_tween t = qv_ui_tween_identity();
    t.v[QV_UI_TW_OFFSET_X] = 300;
    qv_ui_animate_set(ctx, qv_ui_id("rich"), &t);
    res = qv_ui_rich_text(ctx, qv_ui_id("rich"), nullptr, &base, nullptr, "buy <link=buy>more</link> now", 29, 0, 0);
  };
  frame(build);
  frame(build);
  move(350, 10);  // over the drawn link
  frame(build);
  EXPECT_EQ(res.link, qv_hash32("buy", 3));
  tap(350, 10);
  frame(build);
  EXPECT_TRUE(res.clicked);
  tap(50, 10);  // where the link would be without the transform
  frame(build);
  EXPECT_FALSE(res.clicked);
  EXPECT_EQ(res.link, 0u);
}

}  // namespace
