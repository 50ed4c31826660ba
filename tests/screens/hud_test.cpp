// The HUD's blocks: the dock's arrangement, the upgrades toggle, the
// cooldown seconds, the prompt's shake and the boss bar.
#include <math.h>

#include "tests/screens/screens_fixture.h"

namespace {

// A HUD frame of its own (no navigator screens) from a hand-made view.
class HudTest : public ScreensTest {
 protected:
  HudView view{};
  void hud_frame(float x, float y, bool down, float dt = 1.0f / 60.0f) {
    mouse.x = x;
    mouse.y = y;
    mouse.buttons[0] = {down, down && !was_down, !down && was_down, x, y, x, y};
    was_down = down;
    time += dt;
    qv_frame_arena_reset();
    qv_ui_begin(ui, width, height, dt, &mouse, 1);
    HudFrame f = {time, dt, true, true};
    hud_build(ui, &view, &f);
    qv_ui_end(ui);
  }
};

TEST_F(HudTest, TheDockIsARowInPortraitAndAColumnInLandscape) {
  view.golden.owned = view.golden.ready = true;
  view.snacks.owned = view.snacks.ready = true;
  struct Case {
    float w, h;
    bool row;
  } cases[] = {{720, 1280, true}, {1280, 720, false}};
  for (const Case& c : cases) {
    width = c.w;
    height = c.h;
    hud_frame(-10, -10, false);
    hud_frame(-10, -10, false);
    qv_layout_rect s{}, g{};
    ASSERT_TRUE(rect("gameplay/ability/snacks/button", &s));
    ASSERT_TRUE(rect("gameplay/ability/golden/button", &g));
    if (c.row) {
      EXPECT_FLOAT_EQ(s.y, g.y);
      // Snacks come first, to the left in a row and on top in a column. The extra unit lets the
      // two buttons touch without failing on rounding.
      EXPECT_LT(s.x + s.width, g.x + 1);
    } else {
      EXPECT_FLOAT_EQ(s.x, g.x);
      EXPECT_LT(s.y + s.height, g.y + 1);
    }
  }
}

TEST_F(ScreensTest, TheUpgradesToggleOpensAndClosesThePanel) {
  finish_tutorial();
  step(-10, -10, false);
  click("upgrades_panel/toggle/button");
  EXPECT_TRUE(nav_is_shown("upgrades"));
  click("upgrades_panel/toggle/button");
  EXPECT_FALSE(nav_is_shown("upgrades"));
  EXPECT_STREQ(top(), "game");
}

TEST_F(ScreensTest, TheGearTogglesTheSettingsSheet) {
  // SetUp builds no interface frame, and click needs the element's rectangle from a built one.
  step(-10, -10, false);
  click("settings/gear/button");
  EXPECT_STREQ(top(), "settings");
  click("settings/close/button");
  EXPECT_STREQ(top(), "game");
}

TEST(HudValues, CooldownSecondsRoundUp) {
  // Rounding up means a running cooldown never reads 0: 0.01 seconds shows 1, while exactly 2.0
  // stays 2.
  struct Case {
    float seconds;
    int32_t shown;
  } cases[] = {{2.3f, 3}, {2.0f, 2}, {0.01f, 1}, {0.0f, 0}, {59.5f, 60}};
  for (const Case& c : cases) EXPECT_EQ(hud_whole_seconds(c.seconds), c.shown) << c.seconds;
}

TEST_F(HudTest, ACooldownOf2Point3SecondsShows3) {
  view.golden.owned = view.golden.cooling = true;
  view.golden.remaining = 2.3f;
  view.golden.fraction = 0.2f;
  hud_frame(-10, -10, false);
  qv_layout_rect r{};
  ASSERT_TRUE(rect("gameplay/ability/golden/time", &r));
  ASSERT_TRUE(rect("gameplay/ability/golden/radial_ring", &r));
  bool found = false;
  // The drawn text is searched because a rectangle says nothing about its content. A length of
  // exactly 1 rules out texts such as "2.3" or "13".
  qv_layout_commands cmds = qv_ui_commands(ui);
  for (uint32_t i = 0; i < cmds.count; ++i)
    if (cmds.items[i].type == QV_LAYOUT_CMD_TEXT && cmds.items[i].text.length == 1 && cmds.items[i].text.chars[0] == '3')
      found = true;
  EXPECT_TRUE(found);
}

TEST(HudValues, ThePromptShakesInItsCycleButNotUnderThePointer) {
  // 39.2699 is 12.5 pi, so one swing takes 0.16 seconds and 0.04 is a quarter of it: the sine is 1
  // and the offset is the full 5 units.
  EXPECT_NEAR(hud_prompt_shake(0.04f, false), 5.0f * sinf(39.2699f * 0.04f), 1e-4);
  EXPECT_NEAR(hud_prompt_shake(2.8f + 0.32f, false), 5.0f * sinf(39.2699f * 0.04f), 1e-3);
  // The bare sine would be at its peak again at 0.2 and at 1.0 seconds, so a zero here proves that
  // the shake has stopped and is not just crossing the middle.
  EXPECT_EQ(hud_prompt_shake(0.2f, false), 0.0f);
  EXPECT_EQ(hud_prompt_shake(1.0f, false), 0.0f);
  EXPECT_EQ(hud_prompt_shake(0.04f, true), 0.0f);
}

TEST_F(HudTest, WithThePointerOverThePromptThePlateStaysStill) {
  view.lever_prompt = true;
  view.lever_x = 640;
  view.lever_y = 500;
  time = 0.03f;  // inside the first shake of the cycle
  // The frame adds its 0.01 to the 0.03 above, so the HUD sees 0.04, the peak of the swing.
  hud_frame(-10, -10, false, 0.01f);
  qv_ui_tween t;
  ASSERT_TRUE(qv_ui_tween_find(ui, qv_ui_id("gameplay/lever_prompt/shake"), &t));
  EXPECT_NE(t.v[QV_UI_TW_OFFSET_X], 0.0f);
  qv_layout_rect plate{};
  ASSERT_TRUE(rect("gameplay/lever_prompt/plate", &plate));
  time = 2.8f + 0.02f;
  hud_frame(plate.x + plate.width / 2, plate.y + plate.height / 2, false, 0.01f);
  hud_frame(plate.x + plate.width / 2, plate.y + plate.height / 2, false, 0.01f);
  ASSERT_TRUE(qv_ui_tween_find(ui, qv_ui_id("gameplay/lever_prompt/shake"), &t));
  EXPECT_EQ(t.v[QV_UI_TW_OFFSET_X], 0.0f);
}

TEST_F(HudTest, TheLeverSignStandsBesideTheLeverWhereOverItWouldHideTheRails) {
  view.lever_prompt = true;
  view.lever_x = 640;
  view.lever_y = 500;
  struct Case {
    float track_front_y;
    bool beside;
  } cases[] = {{-1, false}, {300, false}, {470, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track_front_y);
    view.track_front_y = c.track_front_y;
    hud_frame(-10, -10, false);
    qv_layout_rect plate{};
    ASSERT_TRUE(rect("gameplay/lever_prompt/plate", &plate));
    if (c.beside) {
      EXPECT_GE(plate.y, c.track_front_y);
      EXPECT_LT(plate.x + plate.width, view.lever_x);
    } else {
      EXPECT_LE(plate.y + plate.height, view.lever_y);
      EXPECT_NEAR(plate.x + plate.width / 2, view.lever_x, 1.0f);
    }
  }
}

TEST_F(HudTest, NoBossNoBarAndTheNextBossStartsFull) {
  view.boss_present = true;
  view.boss_hp = 20;
  view.boss_hp_max = 100;
  view.boss_x = 600;
  view.boss_y = 300;
  // Thirty frames are half a second. The shown fraction eases from 1 towards 20/100 = 0.2, so it
  // must have left the top without having arrived yet.
  for (int i = 0; i < 30; ++i) hud_frame(-10, -10, false);
  EXPECT_LT(hud_boss_display_fraction(), 0.9f);
  EXPECT_GT(hud_boss_display_fraction(), 0.2f);
  qv_layout_rect r{};
  EXPECT_TRUE(rect("gameplay/boss_bar", &r));
  view.boss_present = false;
  hud_frame(-10, -10, false);
  EXPECT_FALSE(qv_ui_element_rect(ui, qv_ui_id("gameplay/boss_bar"), &r));
  // The eased value lives outside the view and has to return to 1 once the boss is gone. Otherwise
  // the next boss, at 100 of 100, would open with a partly empty bar that fills up.
  EXPECT_EQ(hud_boss_display_fraction(), 1.0f);
  view.boss_present = true;
  view.boss_hp = 100;
  hud_frame(-10, -10, false);
  EXPECT_EQ(hud_boss_display_fraction(), 1.0f);
}

TEST_F(HudTest, TheBossBarStaysInsideTheMargin) {
  view.boss_present = true;
  view.boss_hp = view.boss_hp_max = 100;
  // The boss stands almost in the top left corner, so a bar placed around it would cross the
  // margin unless it is held back.
  view.boss_x = 5;
  view.boss_y = 2;
  hud_frame(-10, -10, false);
  qv_layout_rect r{};
  ASSERT_TRUE(rect("gameplay/boss_bar", &r));
  // The margin is 2% of 720, the shorter side of the default 1280 by 720 frame, or 14.4 units on
  // both axes. The 0.01 allows for float rounding.
  EXPECT_GE(r.x, 0.02f * 720 - 0.01f);
  EXPECT_GE(r.y, 0.02f * 720 - 0.01f);
}

}  // namespace
