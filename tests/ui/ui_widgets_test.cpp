// Widgets and tables: scroll containers, sliders, pop-ups, the state store,
// tweens, configuration checks, layout errors, rich-text links and many
// rich-text blocks in a frame.
#include <math.h>

#include <string>
#include <vector>

#include "engine/core/hash.h"
#include "engine/log/log.h"
#include "tests/ui/ui_fixture.h"

namespace {

// >>scroll
struct ScrollFixture : UiFixture {
  // Passed by pointer in every frame, so a test can change the options before it builds.
  qv_ui_scroll_opts opts = qv_ui_scroll_defaults();
  // Five rows of 40 make 200 units of content in a view of 100, which leaves a scroll range of 0
  // ... 100.
  void list() {
    qv_ui_style view = box_style(200, 100);
    view.direction = QV_LAYOUT_TOP_TO_BOTTOM;
    qv_ui_scroll_begin(ctx, nullptr, qv_ui_id("list"), &view, &opts, nullptr);
    for (uint32_t i = 0; i < 5; ++i) {
      qv_ui_style row = box_style(200, 40);
      qv_ui_open(ctx, nullptr, qv_ui_id_indexed("row", i), &row, nullptr, true, nullptr);
      qv_ui_close(ctx);
    }
    qv_ui_scroll_end(ctx);
  }
  // The lookup gives null for a container that has no scroll state, so this may be called only
  // after a frame has built "list".
  float offset() { return qv_ui_scroll_get(ctx, qv_ui_id("list"))->offset_y; }
};

TEST_F(ScrollFixture, DragPastTheEndResistsAndSpringsBack) {
  auto build = [&] { list(); };
  frame(50, 50, false, build);
  frame(50, 50, false, build);
  frame(50, 50, true, build);
  // Dragging down by 60 at the top: overscroll of 60 shows as less.
  frame(50, 80, true, build);
  // The pointer has moved 30 + 30 = 60 since the press. The offset was already 0, so all of it is
  // overscroll.
  frame(50, 110, true, build);
  float pulled = offset();
  EXPECT_LT(pulled, 0.0f);
  EXPECT_GT(pulled, -60.0f);
  float c = 0.55f, L = 100.0f, o = 60.0f;
  // The pull flattens out as it grows: 0.55 * 60 * 100 / (0.55 * 60 + 100) is about 24.8, and the
  // sign is negative because it lies before the start.
  EXPECT_NEAR(pulled, -(c * o * L / (c * o + L)), 0.01);
  frame(50, 110, false, build);
  // 90 frames of 1/60 s give the spring 1.5 s to settle.
  for (int i = 0; i < 90; ++i) frame(50, 110, false, build);
  EXPECT_NEAR(offset(), 0.0f, 0.05f);
}

TEST_F(ScrollFixture, DragScrollsContentAndKeepsTheRowFromClicking) {
  bool clicked = false;
  auto build = [&] {
    qv_ui_style view = box_style(200, 100);
    view.direction = QV_LAYOUT_TOP_TO_BOTTOM;
    qv_ui_scroll_begin(ctx, nullptr, qv_ui_id("list"), &view, &opts, nullptr);
    for (uint32_t i = 0; i < 5; ++i) {
      qv_ui_style row = box_style(200, 40);
      qv_ui_open(ctx, nullptr, qv_ui_id_indexed("row", i), &row, nullptr, true, nullptr);
      // Collected over all rows and frames, so a click in any of them is remembered until the
      // check.
      clicked |= qv_ui_close(ctx);
    }
    qv_ui_scroll_end(ctx);
  };
  frame(50, 90, false, build);
  frame(50, 90, false, build);
  frame(50, 90, true, build);
  frame(50, 70, true, build);
  frame(50, 50, true, build);
  // Inside the range the content follows the pointer one to one: 90 - 50 = 40.
  EXPECT_NEAR(offset(), 40.0f, 0.01);
  EXPECT_NEAR(rect("list").height, 100, 0.01);
  // The third row is under the pointer both at the press (y = 90) and here (50 + 40 = 90). The
  // release would therefore count as its click if the drag had not taken the pointer over.
  frame(50, 50, false, build);
  EXPECT_FALSE(clicked);
  // Content size and the scroll bar element come from the layout.
  EXPECT_FLOAT_EQ(qv_ui_scroll_get(ctx, qv_ui_id("list"))->content_h, 200);
  // The bar's id is derived from the container's id and a constant. A null rectangle asks only
  // whether the element exists.
  EXPECT_TRUE(qv_ui_element_rect(ctx, qv_ui_state_key(qv_ui_id("list"), 0x510D7E00u), nullptr));
}

TEST_F(ScrollFixture, WheelStepsAreClampedAndSmoothed) {
  auto build = [&] { list(); };
  frame(50, 50, false, build);
  frame(50, 50, false, build);
  frame(50, 50, false, build, 1.0f);
  // One wheel step moves the target by 40 at once, while the offset catches up over the following
  // frames.
  EXPECT_FLOAT_EQ(qv_ui_scroll_get(ctx, qv_ui_id("list"))->target_y, 40.0f);
  EXPECT_GT(offset(), 0.0f);
  EXPECT_LT(offset(), 40.0f);
  // With the first step this makes 240 units of scrolling, more than the 100 available.
  for (int i = 0; i < 5; ++i) frame(50, 50, false, build, 1.0f);
  EXPECT_FLOAT_EQ(qv_ui_scroll_get(ctx, qv_ui_id("list"))->target_y, 100.0f);  // content 200 - view 100
  qv_ui_scroll_to(ctx, qv_ui_id("list"), 0, 10);
  for (int i = 0; i < 60; ++i) frame(50, 50, false, build);
  EXPECT_NEAR(offset(), 10.0f, 0.05f);
}

TEST_F(ScrollFixture, ContainersPastTheTwentyFourthDoNotScroll) {
  auto build = [&] {
    // Scroll state is limited to 24 containers. Index 23 takes the last place; index 24 gets none,
    // yet its begin and end still have to pair up.
    for (uint32_t i = 0; i < 25; ++i) {
      qv_ui_style view = box_style(20, 20);
      qv_ui_scroll_begin(ctx, nullptr, qv_ui_id_indexed("many", i), &view, &opts, nullptr);
      qv_ui_scroll_end(ctx);
    }
  };
  frame(0, 0, false, build);
  EXPECT_NE(qv_ui_scroll_get(ctx, qv_ui_id_indexed("many", 23)), nullptr);
  EXPECT_EQ(qv_ui_scroll_get(ctx, qv_ui_id_indexed("many", 24)), nullptr);
  EXPECT_TRUE(qv_ui_element_rect(ctx, qv_ui_id_indexed("many", 24), nullptr));  // still laid out
}

// >>slider
TEST_F(UiFixture, SliderStepRoundsTheReleasedValue) {
  float value = 0.0f;
  bool changed = false;
  qv_ui_style track = box_style(200, 20);
  auto build = [&] {
    qv_ui_open(ctx, nullptr, qv_ui_id("col"), nullptr, nullptr, false, nullptr);
    changed = qv_ui_slider(ctx, qv_ui_id("volume"), &track, nullptr, &value, 0.0f, 1.0f, 0.25f);
    qv_ui_close(ctx);
  };
  frame(10, 10, false, build);
  frame(10, 10, false, build);
  frame(10, 10, true, build);
  // 0.6 / 0.25 = 2.4, so the nearest step is the second, 0.5.
  frame(120, 10, true, build);  // 0.6 of the track
  frame(120, 10, false, build);
  EXPECT_FLOAT_EQ(value, 0.5f);
  // A value outside the range is written back clamped.
  value = 3.0f;
  // The pointer is away from the track, so the reported change comes from the clamp alone.
  frame(500, 500, false, build);
  EXPECT_TRUE(changed);
  EXPECT_FLOAT_EQ(value, 1.0f);
  int32_t level = 0;
  auto build_int = [&] { qv_ui_slider_int(ctx, qv_ui_id("level"), &track, nullptr, &level, 0, 10, 2); };
  frame(10, 10, false, build_int);
  frame(10, 10, false, build_int);
  frame(10, 10, true, build_int);
  // The move to 130 and the release happen in the same frame, so the release frame must still take
  // in the new position.
  frame(130, 10, false, build_int);  // 0.65 of 0 ... 10 is 6.5 -> 7, then the nearest step of 2: 8
  EXPECT_EQ(level, 8);
}

// >>pop-ups
struct PopupFixture : UiFixture {
  // The UI gets pointers to these flags and clears them to close a pop-up, so they must outlive
  // the frame.
  bool outer = true, inner = true;
  // A rate of 0 with full opacity, full scale and no offset shows the pop-up in its final pose at
  // once. The two flags let Escape and a click outside close it.
  qv_ui_popup_anim anim{0, 1, 1, 0, 0, true, true, {0, 0, 0, 0.3f}};
  qv_ui_style panel = box_style(100, 60, {1, 1, 1, 1});
  void build() {
    qv_ui_popup_place place = {QV_UI_PLACE_CENTER, {}, 0, &panel};
    // The end belongs to a begin that returned true, and must be left out otherwise. The inner
    // pop-up begins inside the outer one, which puts it one level deeper and builds it only while
    // the outer one is shown.
    if (qv_ui_popup_begin(ctx, qv_ui_id("outer"), &anim, &place, &outer)) {
      qv_ui_popup_place p2 = {QV_UI_PLACE_BELOW, {300, 200, 50, 20}, 4, &panel};
      if (qv_ui_popup_begin(ctx, qv_ui_id("inner"), &anim, &p2, &inner)) qv_ui_popup_end(ctx);
      qv_ui_popup_end(ctx);
    }
  }
};

TEST_F(PopupFixture, EscapeClosesOnlyTheTopmost) {
  frame(0, 0, false, [&] { build(); });
  frame(0, 0, false, [&] { build(); });
  // frame() clears the key when it finishes, so each assignment is a press one frame long. The
  // frame in between, with the key up, separates the two presses.
  escape = true;
  frame(0, 0, false, [&] { build(); });
  EXPECT_TRUE(outer);
  EXPECT_FALSE(inner);
  frame(0, 0, false, [&] { build(); });
  escape = true;
  frame(0, 0, false, [&] { build(); });
  EXPECT_FALSE(outer);
}

TEST_F(PopupFixture, LayersFollowTheNestingDepth) {
  frame(0, 0, false, [&] { build(); });
  qv_layout_commands c = qv_ui_commands(ctx);
  // -1 stays if no command carries the id, which the checks below then report.
  int z_outer = -1, z_inner = -1;
  for (uint32_t i = 0; i < c.count; ++i) {
    if (c.items[i].id == qv_ui_id("outer")) z_outer = c.items[i].z_index;
    if (c.items[i].id == qv_ui_id("inner")) z_inner = c.items[i].z_index;
  }
  EXPECT_EQ(z_outer, 1000);
  // Each nesting level adds 1000 to the z index.
  EXPECT_EQ(z_inner, 2000);
}

TEST_F(PopupFixture, ClickOutsideClosesAndInsideDoesNot) {
  // With the inner pop-up closed, a click on or off the outer panel is all that can act.
  inner = false;
  // The centred 100 x 60 panel covers 350 ... 450 by 270 ... 330, so (400, 300) is on it and (10,
  // 10) is not.
  frame(400, 300, false, [&] { build(); });
  frame(400, 300, false, [&] { build(); });
  frame(400, 300, true, [&] { build(); });
  frame(400, 300, false, [&] { build(); });  // on the centred panel
  EXPECT_TRUE(outer);
  frame(10, 10, false, [&] { build(); });
  frame(10, 10, true, [&] { build(); });
  frame(10, 10, false, [&] { build(); });
  EXPECT_FALSE(outer);
}

TEST_F(UiFixture, PopupPlacementFlipsWhenItDoesNotFit) {
  // All cases place a 100 x 60 pop-up with a gap of 4 on an 800 x 600 screen. Below the first
  // anchor y is 100 + 20 + 4 = 124. The second would end at 560 + 24 + 60 = 644, past the bottom,
  // so it flips to 560 - 4 - 60 = 496. To the right of x = 780 it would not fit either, which
  // gives 780 - 4 - 100 = 676.
  struct Case {
    uint8_t type;
    qv_layout_rect anchor;
    float x, y;
  } cases[] = {
      {QV_UI_PLACE_BELOW, {100, 100, 50, 20}, 100, 124},
      {QV_UI_PLACE_BELOW, {100, 560, 50, 20}, 100, 496},  // near the bottom: above
      {QV_UI_PLACE_ABOVE, {100, 10, 50, 20}, 100, 34},
      {QV_UI_PLACE_RIGHT, {780, 100, 10, 20}, 676, 100},
      {QV_UI_PLACE_LEFT, {20, 100, 10, 20}, 34, 100},
      {QV_UI_PLACE_CENTER, {0, 0, 0, 0}, 350, 270},
  };
  for (const Case& c : cases) {
    qv_ui_popup_place p = {c.type, c.anchor, 4, nullptr};
    // The empty frame gives the context the screen size that the placement is checked against.
    frame(0, 0, false, [] {});
    qv_layout_vec2 pos = qv_ui_popup_position(ctx, &p, {100, 60});
    EXPECT_FLOAT_EQ(pos.x, c.x) << (int)c.type;
    EXPECT_FLOAT_EQ(pos.y, c.y) << (int)c.type;
  }
}

TEST_F(UiFixture, APopupBelowAnAnchorNearTheBottomOpensAboveIt) {
  bool open = true;
  qv_ui_popup_anim anim{0, 1, 1, 0, 0, false, false, {}};
  qv_ui_style panel = box_style(120, 80);
  auto build = [&] {
    qv_ui_popup_place place = {QV_UI_PLACE_BELOW, {300, 560, 60, 30}, 5, &panel};
    if (qv_ui_popup_begin(ctx, qv_ui_id("menu"), &anim, &place, &open)) qv_ui_popup_end(ctx);
  };
  frame(0, 0, false, build);  // the first frame learns the size
  frame(0, 0, false, build);
  qv_layout_rect r = rect("menu");
  // Below the anchor it would end at 560 + 30 + 5 + 80 = 675, beyond the screen height of 600.
  EXPECT_FLOAT_EQ(r.y, 560 - 5 - 80);
  EXPECT_FLOAT_EQ(r.x, 300);
}

TEST_F(UiFixture, PopupAnimatesOpenAndStopsBuildingWhenClosed) {
  bool open = true;
  // Starts transparent, at 0.8 of its size and 20 units off in y, and approaches the final pose at
  // a rate of 10 per second.
  qv_ui_popup_anim anim{10, 0, 0.8f, 0, 20, false, false, {}};
  qv_ui_style panel = box_style(100, 60);
  int built = 0;
  auto build = [&] {
    qv_ui_popup_place place = {QV_UI_PLACE_CENTER, {}, 0, &panel};
    if (qv_ui_popup_begin(ctx, qv_ui_id("p"), &anim, &place, &open)) {
      ++built;
      qv_ui_popup_end(ctx);
    }
  };
  frame(0, 0, false, build);
  qv_ui_tween t;
  ASSERT_TRUE(qv_ui_tween_find(ctx, qv_ui_id("p"), &t));
  // One frame covers rate * dt = 10 / 60 of the way from 0 to 1.
  EXPECT_NEAR(t.v[QV_UI_TW_OPACITY], 10.0f / 60.0f, 1e-4);
  EXPECT_GT(t.v[QV_UI_TW_OFFSET_Y], 0.0f);
  for (int i = 0; i < 120; ++i) frame(0, 0, false, build);
  ASSERT_TRUE(qv_ui_tween_find(ctx, qv_ui_id("p"), &t));
  EXPECT_FLOAT_EQ(t.v[QV_UI_TW_SCALE_X], 1.0f);
  open = false;
  // Counts the closing frames alone. Begin must keep returning true while the pop-up fades out,
  // and stop once that is done, well before 120 frames.
  built = 0;
  for (int i = 0; i < 120; ++i) frame(0, 0, false, build);
  EXPECT_GT(built, 5);
  EXPECT_LT(built, 120);
}

// >>state store and tweens
TEST_F(UiFixture, StateStoreGetsCreatesAndChecks) {
  uint32_t* a = (uint32_t*)qv_ui_state_get(ctx, 77, 8, qv_ui_tag("test"));
  // A new entry is zeroed; later calls with the same key, size and tag return the same memory.
  EXPECT_EQ(a[0], 0u);
  a[0] = 5;
  EXPECT_EQ(((uint32_t*)qv_ui_state_get(ctx, 77, 8, qv_ui_tag("test")))[0], 5u);
  EXPECT_EQ(qv_ui_state_find(ctx, 77), a);
  // Two equal values give back the value itself, not 0.
  EXPECT_EQ(qv_ui_state_key(0x500B7E00u, 0x500B7E00u), 0x500B7E00u);
  // The first letter goes into the lowest byte: 's' is 0x73.
  EXPECT_EQ(qv_ui_tag("scrl"), 0x6C726373u);
  // Death tests run their statement in a child process, so entry 77 is still intact here
  // afterwards and is there to be removed at the end.
  EXPECT_DEATH(qv_ui_state_get(ctx, 77, 8, qv_ui_tag("othr")), "another size or tag");
  EXPECT_DEATH(qv_ui_state_get(ctx, 77, 12, qv_ui_tag("test")), "another size or tag");
  // 16 probes from slot 0: ids that all start at slot 0 fill them, the 17th has no room.
  EXPECT_DEATH(
      {
        for (uint32_t i = 1; i <= 17; ++i) qv_ui_state_get(ctx, i * 1024u, 4, qv_ui_tag("fill"));
      },
      "no free state slot");
  qv_ui_state_remove(ctx, 77);
  EXPECT_EQ(qv_ui_state_find(ctx, 77), nullptr);
}

TEST_F(UiFixture, TweensApproachTheirTargetsAndEvictTheOldest) {
  qv_ui_tween target = qv_ui_tween_identity();
  target.v[QV_UI_TW_OFFSET_X] = 100;
  target.v[QV_UI_TW_OPACITY] = 0;
  // A tween without a past has nothing to approach from, so it takes the target's values directly.
  frame(0, 0, false, [&] { qv_ui_animate(ctx, 1, &target, 6, 0); });  // new: at the target
  qv_ui_tween t;
  ASSERT_TRUE(qv_ui_tween_find(ctx, 1, &t));
  EXPECT_FLOAT_EQ(t.v[QV_UI_TW_OFFSET_X], 100);
  target.v[QV_UI_TW_OFFSET_X] = 0;
  target.v[QV_UI_TW_OPACITY] = 1;
  frame(0, 0, false, [&] { t = qv_ui_animate(ctx, 1, &target, 6, 0); });
  // A rate of 6 covers 6 / 60 of the distance in one frame, from 100 to 90.
  EXPECT_NEAR(t.v[QV_UI_TW_OFFSET_X], 100 * (1 - 6.0f / 60.0f), 1e-3);
  EXPECT_FLOAT_EQ(t.v[QV_UI_TW_OPACITY], 1);  // rate 0: at once
  // Set 1 holds ids 1, 513, 1025, 1537; a fifth replaces the oldest stamp (id 1).
  frame(0, 0, false, [&] {
    for (uint32_t id : {513u, 1025u, 1537u}) qv_ui_animate(ctx, id, &target, 1, 1);
  });
  // 2049 = 4 * 512 + 1 falls into the same set. Id 1 was last touched a frame before the other
  // three, which makes it the one to go.
  frame(0, 0, false, [&] { qv_ui_animate(ctx, 2049, &target, 1, 1); });
  EXPECT_FALSE(qv_ui_tween_find(ctx, 1, &t));
  EXPECT_TRUE(qv_ui_tween_find(ctx, 513, &t));
  // Starting from the identity leaves the zero scale as the single invalid value.
  qv_ui_tween bad = qv_ui_tween_identity();
  bad.v[QV_UI_TW_SCALE_X] = 0;
  EXPECT_DEATH(qv_ui_animate_set(ctx, 5, &bad), "scales must be > 0");
}

// >>configuration and misuse
struct ConfigCase {
  const char* name;
  // Breaks a configuration that is otherwise valid, so the named check is the one that stops. The
  // lambdas capture nothing and so convert to plain function pointers.
  void (*edit)(qv_ui_config*);
  // Matched as a pattern somewhere in the error output, so a fragment of the message is enough.
  const char* message;
};

const ConfigCase kConfigs[] = {
    {"zero_elements", [](qv_ui_config* c) { c->max_elements = 0; }, "max elements"},
    {"too_many_elements", [](qv_ui_config* c) { c->max_elements = 65536; }, "max elements"},
    {"popup_layer", [](qv_ui_config* c) { c->popup_base_layer = 2048; }, "popup base layer"},
    {"slots_not_power_of_two", [](qv_ui_config* c) { c->state_slots = 1000; }, "power of two"},
    {"probe_over_slots", [](qv_ui_config* c) { c->state_slots = 8, c->state_probe_limit = 9; }, "probe limit"},
    {"negative_timing", [](qv_ui_config* c) { c->double_tap_interval = -1; }, "finite and >= 0"},
};

class ConfigTest : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigTest, StopsOnAnInvalidConfiguration) {
  qv_ui_init();
  qv_ui_config c = qv_ui_game_config();
  GetParam().edit(&c);
  // 65536 elements could not fit into this block, so getting the "max elements" message shows that
  // the configuration is checked before the size.
  std::vector<uint8_t> mem(1 << 16);
  EXPECT_DEATH(qv_ui_create(mem.data(), mem.size(), &c), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Configs, ConfigTest, ::testing::ValuesIn(kConfigs),
                         [](const ::testing::TestParamInfo<ConfigCase>& i) { return std::string(i.param.name); });

TEST(UiCreate, TheGameBlockHoldsTheGameConfiguration) {
  qv_ui_init();
  qv_ui_config c = qv_ui_game_config();
  // Ties the constant to the configuration: if the game's limits grow beyond the block, this check
  // fails first.
  EXPECT_LE(qv_ui_memory_size(&c), (size_t)QV_UI_GAME_MEMORY);
  std::vector<uint8_t> mem(QV_UI_GAME_MEMORY);
  EXPECT_NE(qv_ui_create(mem.data(), mem.size(), &c), nullptr);
  EXPECT_DEATH(qv_ui_create(mem.data(), qv_ui_memory_size(&c) - 64, &c), "smaller than the UI needs");
}

// Leaves the frame and its pop-ups open, so call it only inside a death test. It is a function
// because commas between braces would split the arguments of the EXPECT_DEATH macro.
void nest_popups(qv_ui_context* ctx, uint32_t n) {
  bool open = true;
  qv_ui_popup_anim anim = {0, 1, 1, 0, 0, false, false, {0, 0, 0, 0}};
  qv_ui_popup_place place = {QV_UI_PLACE_CENTER, {0, 0, 0, 0}, 0, nullptr};
  qv_pointer p{};
  qv_ui_begin(ctx, 100, 100, 0.016f, &p, 1);
  // Distinct ids keep the pop-ups apart, and with no end call each begin goes one level deeper.
  for (uint32_t i = 0; i < n; ++i) qv_ui_popup_begin(ctx, 100 + i, &anim, &place, &open);
}

TEST_F(UiFixture, MisuseStops) {
  qv_pointer p{};
  // Each statement runs in its own child process, so a frame opened by one check is not open for
  // the next. That is why the later blocks begin a frame themselves, and why the bare close finds
  // none.
  EXPECT_DEATH(qv_ui_begin(ctx, 0, 100, dt, &p, 1), "positive and finite");
  EXPECT_DEATH(qv_ui_begin(ctx, 100, 100, dt, &p, 9), "pointer count");
  EXPECT_DEATH(qv_ui_close(ctx), "outside an open UI frame");
  EXPECT_DEATH(
      {
        qv_ui_begin(ctx, 100, 100, dt, &p, 1);
        qv_ui_begin(ctx, 100, 100, dt, &p, 1);
      },
      "already open");
  EXPECT_DEATH(
      {
        qv_ui_begin(ctx, 100, 100, dt, &p, 1);
        qv_ui_open(ctx, nullptr, 1, nullptr, nullptr, false, nullptr);
        qv_ui_end(ctx);
      },
      "still open");
  EXPECT_DEATH(
      {
        qv_ui_begin(ctx, 100, 100, dt, &p, 1);
        qv_ui_style s{};
        s.background.r = NAN;
        qv_ui_open(ctx, nullptr, 1, &s, nullptr, false, nullptr);
      },
      "finite");
  EXPECT_DEATH(nest_popups(ctx, 16), "nested 16 deep");
}

TEST(UiLayoutErrors, ALayoutErrorIsLoggedAndStops) {
  qv_ui_init();
  qv_ui_config c = qv_ui_game_config();
  // Small enough that five elements exceed it; the block is then sized from this same limit.
  c.max_elements = 4;
  std::vector<uint8_t> mem(qv_ui_memory_size(&c));
  qv_ui_context* ctx = qv_ui_create(mem.data(), mem.size(), &c);
  qv_pointer p{};
  EXPECT_DEATH(
      {
        qv_ui_begin(ctx, 100, 100, 0.016f, &p, 1);
        for (int i = 0; i < 5; ++i) {
          qv_ui_open(ctx, nullptr, 0, nullptr, nullptr, false, nullptr);
          qv_ui_close(ctx);
        }
      },
      "clay error type=3: more elements than the layout's maximum");
}

// >>rich text
TEST_F(UiFixture, RichTextLinksHoverAndClick) {
  const char* text = "buy <link=buy>more</link> now";
  qv_ui_rich_result res{};
  qv_rich_base_style base{};
  base.font = 1;
  base.size = 20;
  base.color = 0xFFFFFFFFu;
  auto build = [&] { res = qv_ui_rich_text(ctx, qv_ui_id("rich"), nullptr, &base, nullptr, text, 29, 0, 0); };
  frame(45, 10, false, build);
  EXPECT_FLOAT_EQ(res.size.width, 120);
  EXPECT_FLOAT_EQ(res.size.height, 20);
  frame(45, 10, false, build);
  frame(45, 10, false, build);
  EXPECT_EQ(res.link, qv_hash32("buy", 3));
  EXPECT_TRUE(res.hovered);
  EXPECT_FLOAT_EQ(res.link_rect.x, 40);
  frame(45, 10, true, build);
  frame(45, 10, false, build);
  EXPECT_TRUE(res.clicked);
  frame(10, 10, false, build);
  EXPECT_EQ(res.link, 0u);
  // The custom command carries the laid-out block.
  qv_layout_commands cmds = qv_ui_commands(ctx);
  ASSERT_GE(cmds.count, 1u);
  EXPECT_EQ(cmds.items[cmds.count - 1].type, QV_LAYOUT_CMD_CUSTOM);
  const qv_ui_rich_payload* pl = (const qv_ui_rich_payload*)cmds.items[cmds.count - 1].payload;
  EXPECT_EQ(pl->frag_count, 4u);  // "buy ", "more", " ", "now"
}

// Many rich-text blocks in one frame each keep only what they use; when the
// frame's scratch is full a block still takes its place (undrawn) with a
// warning instead of stopping the program.
TEST_F(UiFixture, ManyRichTextBlocksInOneFrame) {
  std::vector<std::string> warnings;
  auto sink = [](int level, const char* tag, const char* msg, void* user) {
    if (level == QV_LOG_WARN && strcmp(tag, "ui.rich") == 0) ((std::vector<std::string>*)user)->push_back(msg);
  };
  qv_log_add_sink(sink, &warnings);
  qv_rich_base_style base{};
  base.font = 1;
  base.size = 20;
  base.color = 0xFFFFFFFFu;
  const uint32_t kBlocks = 64;
  qv_ui_rich_result res[kBlocks];
  width = 1400;  // side by side, all on screen
  auto build = [&] {
    for (uint32_t i = 0; i < kBlocks; ++i)
      res[i] = qv_ui_rich_text(ctx, qv_ui_id_indexed("rich", i), nullptr, &base, nullptr, "<b>a</b>b", 9, 0, 0);
  };
  frame(0, 0, false, build);
  uint32_t drawn = 0;
  qv_layout_commands cmds = qv_ui_commands(ctx);
  for (uint32_t c = 0; c < cmds.count; ++c)
    if (cmds.items[c].type == QV_LAYOUT_CMD_CUSTOM && cmds.items[c].payload) ++drawn;
  EXPECT_EQ(drawn, kBlocks);
  EXPECT_FLOAT_EQ(res[kBlocks - 1].size.width, 20);
  EXPECT_TRUE(warnings.empty());
  // The scratch nearly used up by other data: the block is laid out, not drawn.
  frame(0, 0, false, [&] {
    qv_ui_frame_alloc(ctx, QV_UI_SCRATCH_BYTES - 64);
    res[0] = qv_ui_rich_text(ctx, qv_ui_id("late"), nullptr, &base, nullptr, "late text", 9, 0, 0);
    res[1] = qv_ui_rich_text(ctx, qv_ui_id("later"), nullptr, &base, nullptr, "later", 5, 0, 0);
  });
  EXPECT_FLOAT_EQ(res[0].size.width, 90);
  qv_layout_rect r = rect("late");
  EXPECT_FLOAT_EQ(r.width, 90);
  ASSERT_EQ(warnings.size(), 1u) << "one warning a frame";
  EXPECT_NE(warnings[0].find("scratch is full"), std::string::npos) << warnings[0];
  qv_log_remove_sink(sink, &warnings);
}

}  // namespace
