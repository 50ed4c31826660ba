// The settings sheet: the sliders' ends and percentages, the hold-to-reset
// control released early, and choosing the language already in use.
#include "tests/screens/screens_fixture.h"

#include "game/l10n/l10n_keys.h"
#include "game/screens/settings_sheet.h"

namespace {

// Every test here starts with the sheet on top. SetUp runs two frames after the open request so
// that the sheet is up and its elements have rectangles to look up by id.
class SettingsTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    game_nav_open_settings();
    step(-10, -10, false);
    step(-10, -10, false);
    ASSERT_STREQ(top(), "settings");
  }
};

TEST(SettingsValues, PercentagesTruncateAfterAddingAHalf) {
  struct Case {
    float value;
    int32_t shown;
  } cases[] = {{0.004f, 0}, {0.005f, 1}, {0.0f, 0}, {1.0f, 100}, {0.994f, 99}, {0.995f, 100}};
  for (const Case& c : cases) EXPECT_EQ(settings_volume_percent(c.value), c.shown) << c.value;
}

TEST_F(SettingsTest, DraggingTheMusicSliderToItsEndStoresExactlyOne) {
  qv_layout_rect track{};
  ASSERT_TRUE(rect("settings/music/slider", &track));
  float y = track.y + track.height / 2;
  // The drag starts where the current volume puts the knob; a volume of 0.7 is 70 % of the way
  // along the track.
  float x = track.x + track.width * settings_live()->music_volume;
  // One frame with the button up comes before the press, so the button goes down on the slider and
  // does not arrive already held.
  step(x, y, false);
  step(x, y, true);
  for (int i = 1; i <= 8; ++i) step(x + (float)i * 60.0f, y, true);
  // The pointer ends 300 units beyond the track, so the value has to be clamped. The check below
  // is for exactly 1.0, not for something near it.
  step(track.x + track.width + 300, y, true);
  step(track.x + track.width + 300, y, false);
  EXPECT_EQ(settings_live()->music_volume, 1.0f);
  // The label is searched for in a frame built after the release, when the final volume is already
  // stored.
  step(-10, -10, false);
  bool found = false;
  qv_layout_commands cmds = qv_ui_commands(ui);
  // The length is compared before memcmp, so a text shorter than four characters is not read past
  // its end.
  for (uint32_t i = 0; i < cmds.count; ++i)
    if (cmds.items[i].type == QV_LAYOUT_CMD_TEXT && cmds.items[i].text.length == 4 &&
        memcmp(cmds.items[i].text.chars, "100%", 4) == 0)
      found = true;
  EXPECT_TRUE(found);
}

TEST_F(SettingsTest, ReleasingTheResetBeforeItsTimeResetsNothing) {
  qv_layout_rect r{};
  ASSERT_TRUE(rect("settings/reset/button", &r));
  float x = r.x + r.width / 2, y = r.y + r.height / 2;
  // With onboarding marked done, a reset that fired by mistake would clear the flag and fail the
  // check further down.
  finish_tutorial();
  step(x, y, false);
  for (int i = 0; i < 60; ++i) step(x, y, true);  // 1 s of the 1.5 s
  // One second of 1.5 is about 0.67, clearly past half but short of firing.
  EXPECT_GT(settings_reset_progress(), 0.5f);
  qv_layout_rect fill{};
  EXPECT_TRUE(rect("settings/reset/fill", &fill));
  step(x, y, false);
  step(x, y, false);
  EXPECT_EQ(settings_reset_progress(), 0.0f);
  EXPECT_FALSE(qv_ui_element_rect(ui, qv_ui_id("settings/reset/fill"), &fill));
  EXPECT_FALSE(game_save_new_game_requested());
  EXPECT_TRUE(app.sim.runtime.onboarding.done);
  EXPECT_STREQ(top(), "settings");
}

TEST_F(SettingsTest, HoldingTheResetStartsANewGameAndCloses) {
  finish_tutorial();
  ASSERT_TRUE(app.sim.runtime.onboarding.done);
  qv_layout_rect r{};
  ASSERT_TRUE(rect("settings/reset/button", &r));
  float x = r.x + r.width / 2, y = r.y + r.height / 2;
  step(x, y, false);
  // The bound of 120 frames is 2 s, longer than the hold needs. The loop ends as soon as the sheet
  // has closed, so the held button is not carried on into the game screen.
  for (int i = 0; i < 120 && strcmp(top(), "settings") == 0; ++i) step(x, y, true);
  step(x, y, false);
  EXPECT_STREQ(top(), "game");
  EXPECT_FALSE(app.sim.runtime.onboarding.done);  // progress is gone
}

TEST_F(SettingsTest, TheLanguageSwitchesAtOnceAndTheCurrentOneChangesNothing) {
  ASSERT_EQ(settings_live()->language, (uint32_t)SETTINGS_LANGUAGE_RU);
  // The text is copied into a string, so the later comparison is by content and not by pointer.
  std::string before = l10n_text(L10N_KEY_HUD_SETTINGS);
  bool dirty = game_save_is_dirty();
  click("settings/language/ru/button");
  EXPECT_EQ(settings_live()->language, (uint32_t)SETTINGS_LANGUAGE_RU);
  EXPECT_EQ(before, l10n_text(L10N_KEY_HUD_SETTINGS));
  // The flag is compared with its earlier value because the setup may already have left the save
  // dirty; what counts is that choosing Russian again adds no change.
  EXPECT_EQ(game_save_is_dirty(), dirty);
  click("settings/language/en/button");
  EXPECT_EQ(settings_live()->language, (uint32_t)SETTINGS_LANGUAGE_EN);
  EXPECT_STREQ(l10n_text(L10N_KEY_HUD_SETTINGS), "SETTINGS");
}

// The fill runs from the track's left end to the knob, so it shows the level.
TEST_F(SettingsTest, TheSliderFillRunsFromTheLeftToTheKnob) {
  settings_set_master_volume(0.3f);
  for (int i = 0; i < 30; ++i) step(-10, -10, false);  // the shown value catches up
  uint32_t slider = qv_ui_id("settings/master/slider");
  qv_layout_rect track{}, fill{}, knob{};
  ASSERT_TRUE(qv_ui_element_rect(ui, slider, &track));
  ASSERT_TRUE(qv_ui_element_rect(ui, qv_ui_state_key(slider, 0x51D3F111u), &fill));
  ASSERT_TRUE(qv_ui_element_rect(ui, qv_ui_state_key(slider, 0x51D37B00u), &knob));
  EXPECT_NEAR(fill.x, track.x, 3.0f);
  EXPECT_NEAR(fill.x + fill.width, knob.x + knob.width / 2, 3.0f);
  EXPECT_NEAR(fill.width / track.width, 0.3f, 0.03f);
}

}  // namespace
