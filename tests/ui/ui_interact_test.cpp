// Interaction: hover by z then area, capture and clicks, hit padding,
// transforms in hit tests, pointer conversion, gestures.
#include "tests/ui/ui_fixture.h"

namespace {

// Moves a simulated pointer over small layouts and checks which element is hovered, captured or
// clicked and how it is drawn. This helper opens an element with interaction switched on, and the
// close reports the click; tests that pass false call qv_ui_interact or qv_ui_hit themselves
// between or after those calls. Rectangles are known only once a frame has been laid out, so a hit
// test made while building uses an earlier frame. That is why most tests repeat a frame before
// they read a result.
bool button(qv_ui_context* ctx, const char* name, const qv_ui_style& s) {
  qv_ui_open(ctx, qv_ui_default_user_data(QV_UI_KIND_BUTTON), qv_ui_id(name), &s, nullptr, true, nullptr);
  return qv_ui_close(ctx);
}

struct OverlapCase {
  const char* name;
  int16_t z_big, z_small;
  const char* winner;
};

class OverlapTest : public UiFixture, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(OverlapTest, HoverGoesToHigherZThenSmallerArea) {
  const OverlapCase& c = GetParam();
  qv_ui_interaction big{}, small{};
  auto build = [&] {
    // The point (60, 60) lies in both boxes. Their areas are 40000 and 2500, so at equal z the
    // small one wins.
    qv_ui_style sb = floating_style(0, 0, 200, 200, c.z_big), ss = floating_style(50, 50, 50, 50, c.z_small);
    qv_ui_open(ctx, nullptr, qv_ui_id("big"), &sb, nullptr, false, nullptr);
    big = qv_ui_interact(ctx, qv_ui_id("big"), nullptr);
    qv_ui_close(ctx);
    qv_ui_open(ctx, nullptr, qv_ui_id("small"), &ss, nullptr, false, nullptr);
    small = qv_ui_interact(ctx, qv_ui_id("small"), nullptr);
    qv_ui_close(ctx);
  };
  // The extra frames let the winner settle and then reach the interactions that the build reads
  // back.
  for (int i = 0; i < 3; ++i) frame(60, 60, false, build);
  EXPECT_EQ(qv_ui_hover_candidate(ctx, 0), qv_ui_id(c.winner));
  EXPECT_EQ(big.hovered, strcmp(c.winner, "big") == 0);
  EXPECT_EQ(small.hovered, strcmp(c.winner, "small") == 0);
}

INSTANTIATE_TEST_SUITE_P(Overlaps, OverlapTest,
                         ::testing::Values(OverlapCase{"equal_z_smaller_wins", 5, 5, "small"},
                                           OverlapCase{"higher_z_wins_though_larger", 9, 5, "big"},
                                           OverlapCase{"higher_small_wins", 1, 2, "small"}),
                         [](const ::testing::TestParamInfo<OverlapCase>& i) { return std::string(i.param.name); });

TEST_F(UiFixture, EqualZAndAreaGoesToTheLaterRegistration) {
  auto build = [&] {
    // Both boxes share rectangle and layer, so neither z nor area can decide and the order of
    // registration has to.
    qv_ui_style a = floating_style(0, 0, 50, 50, 0), b = floating_style(0, 0, 50, 50, 0);
    button(ctx, "first", a);
    button(ctx, "second", b);
  };
  frame(10, 10, false, build);
  frame(10, 10, false, build);
  EXPECT_EQ(qv_ui_hover_candidate(ctx, 0), qv_ui_id("second"));
}

// What a finished frame registered stays readable until the next one ends
// (checks over a whole screen read it between frames).
TEST_F(UiFixture, AFinishedFramesRegistrationsCanBeRead) {
  auto build = [&] {
    qv_ui_style a = floating_style(0, 0, 50, 50, 3), b = floating_style(60, 0, 50, 50, 7);
    button(ctx, "first", a);
    button(ctx, "second", b);
  };
  frame(-10, -10, false, build);
  ASSERT_EQ(qv_ui_registered_count(ctx), 2u);
  int32_t z = 0;
  EXPECT_EQ(qv_ui_registered_id(ctx, 0, &z), qv_ui_id("first"));
  EXPECT_EQ(z, 3);
  EXPECT_EQ(qv_ui_registered_id(ctx, 1, &z), qv_ui_id("second"));
  EXPECT_EQ(z, 7);
  EXPECT_EQ(qv_ui_registered_id(ctx, 2, &z), 0u);
  frame(-10, -10, false, [&] { button(ctx, "alone", floating_style(0, 0, 50, 50, 0)); });
  ASSERT_EQ(qv_ui_registered_count(ctx), 1u);
  EXPECT_EQ(qv_ui_registered_id(ctx, 0, nullptr), qv_ui_id("alone"));
}

TEST_F(UiFixture, ClickNeedsTheReleaseOnTheElement) {
  qv_ui_style s = box_style(100, 40);
  bool clicked = false;
  qv_ui_interaction last{};
  auto build = [&] {
    clicked = button(ctx, "ok", s);
    last = *qv_ui_last_interaction(ctx);
  };
  frame(20, 20, false, build);
  frame(20, 20, false, build);  // hover resolved
  frame(20, 20, true, build);
  EXPECT_TRUE(last.pressed);
  EXPECT_TRUE(last.held);
  // The drag is measured from the press point: 300 - 20 = 280.
  frame(300, 300, true, build);  // dragged off: still captured, no longer hovered
  EXPECT_TRUE(last.held);
  EXPECT_FALSE(last.hovered);
  EXPECT_FLOAT_EQ(last.drag.x, 280);
  frame(300, 300, false, build);
  EXPECT_TRUE(last.released);
  // The release reaches the captured element even off its area, but a click also needs the pointer
  // to be over it then.
  EXPECT_FALSE(clicked);
  // Press and release on it: a click.
  frame(20, 20, false, build);
  frame(20, 20, false, build);
  frame(20, 20, true, build);
  // A small move between press and release does not spoil the click.
  frame(22, 21, false, build);
  EXPECT_TRUE(last.released);
  EXPECT_TRUE(clicked);
}

TEST_F(UiFixture, NearestHitModeTakesTheClosestWithinTheRadius) {
  qv_ui_config cfg = qv_ui_game_config();
  cfg.max_elements = 64;
  cfg.nearest_hit = true;
  cfg.hit_radius = 30;
  // Replaces the context from SetUp and reassigns the memory it lived in, so pointers taken from
  // the old one are dead. The build below reads ctx through the fixture and gets the new one.
  make(cfg);
  qv_ui_interaction near{}, far{};
  auto build = [&] {
    qv_ui_style a = floating_style(100, 100, 40, 40, 0), b = floating_style(200, 100, 40, 40, 0);
    qv_ui_open(ctx, nullptr, qv_ui_id("near"), &a, nullptr, false, nullptr);
    near = qv_ui_interact(ctx, qv_ui_id("near"), nullptr);
    qv_ui_close(ctx);
    qv_ui_open(ctx, nullptr, qv_ui_id("far"), &b, nullptr, false, nullptr);
    far = qv_ui_interact(ctx, qv_ui_id("far"), nullptr);
    qv_ui_close(ctx);
  };
  // "near" ends at x = 140 and "far" starts at 200; with a radius of 30 only the first is in
  // reach.
  frame(160, 120, false, build);  // 20 from "near", 40 from "far"
  frame(160, 120, false, build);
  EXPECT_EQ(qv_ui_hover_candidate(ctx, 0), qv_ui_id("near"));
  EXPECT_TRUE(near.hovered);
  EXPECT_NEAR(near.distance, 20, 1e-4);
  EXPECT_FALSE(far.hovered);
  frame(260, 120, false, build);  // 20 from "far"
  frame(260, 120, false, build);
  EXPECT_EQ(qv_ui_hover_candidate(ctx, 0), qv_ui_id("far"));
  frame(400, 400, false, build);  // beyond the radius of both
  frame(400, 400, false, build);
  // An id of 0 means that nothing is hovered.
  EXPECT_EQ(qv_ui_hover_candidate(ctx, 0), 0u);
}

TEST_F(UiFixture, HitPaddingWidensTheArea) {
  qv_ui_style s = box_style(40, 40);
  bool padded = false, plain = false;
  auto build = [&] {
    qv_ui_open(ctx, nullptr, qv_ui_id("b"), &s, nullptr, false, nullptr);
    qv_ui_close(ctx);
    // The second field widens the right side: x = 45 misses the 40-wide box but lies within 40 +
    // 10.
    qv_ui_hit_padding pad = {0, 10, 0, 0};
    plain = qv_ui_hit(ctx, qv_ui_id("b"), {45, 10}, nullptr);
    padded = qv_ui_hit(ctx, qv_ui_id("b"), {45, 10}, &pad);
  };
  frame(0, 0, false, build);
  frame(0, 0, false, build);
  EXPECT_FALSE(plain);
  EXPECT_TRUE(padded);
}

TEST_F(UiFixture, TransformsApplyToHitTests) {
  qv_ui_style s = box_style(40, 40);
  s.floating.attach_to = QV_LAYOUT_FLOAT_ROOT;
  s.floating.offset = {100, 100};
  // Each flag starts at the opposite of the expected result, so the check fails if the hit test
  // does not run.
  bool outside_scaled = false, inside_rotated_corner = true;
  qv_ui_tween t = qv_ui_tween_identity();
  auto build = [&] {
    // The tween is set before the element opens, in each frame.
    qv_ui_animate_set(ctx, qv_ui_id("t"), &t);
    qv_ui_open(ctx, nullptr, qv_ui_id("t"), &s, nullptr, false, nullptr);
    qv_ui_close(ctx);
    outside_scaled = qv_ui_hit(ctx, qv_ui_id("t"), {95, 120}, nullptr);
    inside_rotated_corner = qv_ui_hit(ctx, qv_ui_id("t"), {101, 101}, nullptr);
  };
  // Doubling about the centre stretches the box to 80 ... 160, which takes in x = 95.
  t.v[QV_UI_TW_SCALE_X] = t.v[QV_UI_TW_SCALE_Y] = 2.0f;  // about the centre (120, 120)
  frame(0, 0, false, build);
  frame(0, 0, false, build);
  EXPECT_TRUE(outside_scaled);
  t = qv_ui_tween_identity();
  // The point (101, 101) is 19 from the centre on both axes, about 26.9 along the diagonal. After
  // the turn that distance lies along one axis of the box, past its half width of 20.
  t.v[QV_UI_TW_ROTATION] = 0.7853982f;  // 45 degrees: the corner turns away
  frame(0, 0, false, build);
  frame(0, 0, false, build);
  EXPECT_FALSE(inside_rotated_corner);
}

TEST_F(UiFixture, PointersConvertFromFramebufferPixels) {
  width = 640;
  height = 360;
  // The framebuffer is twice the layout size on both axes, so (200, 100) in pixels becomes (100,
  // 50).
  qv_ui_set_viewport(ctx, 0, 0, 1280, 720);
  const qv_pointer* p = nullptr;
  frame(200, 100, false, [&] { p = qv_ui_pointer(ctx, 0); });
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->x, 100);
  EXPECT_FLOAT_EQ(p->y, 50);
  EXPECT_FLOAT_EQ(qv_ui_layout_size(ctx).width, 640);
}

TEST_F(UiFixture, DoubleTapAndLongPress) {
  qv_ui_style s = box_style(100, 100);
  // Half a second completes a long press, and double taps are switched on.
  qv_ui_gesture_opts g = {0.5f, true};
  qv_ui_interaction in{};
  auto build = [&] {
    qv_ui_open(ctx, nullptr, qv_ui_id("g"), &s, nullptr, true, &g);
    in = *qv_ui_last_interaction(ctx);
    qv_ui_close(ctx);
  };
  frame(10, 10, false, build);
  frame(10, 10, false, build);
  frame(10, 10, true, build);
  EXPECT_FALSE(in.double_tap);
  frame(10, 10, false, build);
  // The second press may land slightly off the first, here by (2, 1).
  frame(12, 11, true, build);
  EXPECT_TRUE(in.double_tap);
  frame(12, 11, false, build);
  // Long press: progress grows with the hold, fires once.
  dt = 0.1f;
  frame(12, 11, false, build);
  frame(12, 11, true, build);
  int fired = 0;
  float progress = 0;
  for (int i = 0; i < 8; ++i) {
    frame(12, 11, true, build);
    fired += in.long_press;
    // The press frame itself adds no hold time, so after two more frames of 0.1 s the progress is
    // 0.2 / 0.5 = 0.4.
    if (i == 1) progress = in.long_press_progress;
  }
  EXPECT_NEAR(progress, 0.4f, 1e-3);
  // The hold goes on for 0.8 s, past the 0.5 s limit, yet the event is reported in one frame and
  // the progress stays at 1.
  EXPECT_EQ(fired, 1);
  EXPECT_FLOAT_EQ(in.long_press_progress, 1.0f);
  frame(12, 11, false, build);
  EXPECT_FLOAT_EQ(in.long_press_progress, 0.0f);
}

TEST_F(UiFixture, VariantsFollowTheElementState) {
  qv_ui_style s = box_style(100, 40);
  s.use_variants = true;
  // The order is idle, hovered, pressed, disabled; a different red in each one tells which was
  // drawn.
  s.variants[0] = {{0.2f, 0.2f, 0.2f, 1}, 4, 0, 0, 1, {}};
  s.variants[1] = {{0.4f, 0.4f, 0.4f, 1}, 6, 0, 0, 1, {}};
  s.variants[2] = {{0.6f, 0.6f, 0.6f, 1}, 8, 0, 2, 0.95f, {}};
  s.variants[3] = {{0.1f, 0.1f, 0.1f, 0.5f}, 4, 0, 0, 1, {}};
  auto build = [&] { button(ctx, "v", s); };
  auto color_of = [&] {
    qv_layout_commands c = qv_ui_commands(ctx);
    for (uint32_t i = 0; i < c.count; ++i) {
      if (c.items[i].id == qv_ui_id("v")) return c.items[i].color.r;
    }
    // No command with this id was drawn; -1 matches none of the reds.
    return -1.0f;
  };
  frame(500, 500, false, build);
  EXPECT_FLOAT_EQ(color_of(), 0.2f);
  frame(10, 10, false, build);
  frame(10, 10, false, build);
  EXPECT_FLOAT_EQ(color_of(), 0.4f);
  frame(10, 10, true, build);
  EXPECT_FLOAT_EQ(color_of(), 0.6f);
  s.disabled = true;
  bool clicked = true;
  // The pointer is released on the element, which would be a click if it were enabled. clicked
  // starts as true so that the disabled button has to clear it.
  frame(10, 10, false, [&] { clicked = button(ctx, "v", s); });
  EXPECT_FLOAT_EQ(color_of(), 0.1f);
  EXPECT_FALSE(clicked);
}

}  // namespace
