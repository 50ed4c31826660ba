// The game's screens on the navigator: the four screens, the back key,
// "--settings", the input gate and the scene input under a modal.
#include "tests/screens/screens_fixture.h"

namespace {

// The navigator keeps a stack with the game screen at its bottom, so depth 1 means no modal is
// open. A push of a screen that is already on top is answered at once and queues no request.
TEST_F(ScreensTest, TheGameStartsOnItsRootScreen) {
  EXPECT_STREQ(top(), "game");
  EXPECT_EQ(nav_depth(), 1u);
  EXPECT_EQ(nav_screen_state("game"), NAV_SCREEN_READY);
  // Pushing the root again is already shown.
  EXPECT_EQ(nav_push("game", nullptr, 0, nullptr), NAV_ALREADY_SHOWN);
}

TEST_F(ScreensTest, EscapeClosesSettingsAndOpensItAgain) {
  game_nav_back();
  // The back key only files a request; the frame run by step carries it out. The pointer sits at
  // -10, -10 with the button up, outside the layout, so the frame itself presses nothing.
  step(-10, -10, false);
  EXPECT_STREQ(top(), "settings");
  game_nav_back();
  step(-10, -10, false);
  EXPECT_STREQ(top(), "game");
  game_nav_back();
  step(-10, -10, false);
  EXPECT_STREQ(top(), "settings");
}

TEST_F(ScreensTest, EscapeClosesEveryModalAndIsSwallowedWhileARequestIsPending) {
  finish_tutorial();
  ASSERT_EQ(nav_push("upgrades", nullptr, 0, nullptr), NAV_ACCEPTED);
  game_nav_back();  // pending: swallowed, it must not queue a second request
  EXPECT_TRUE(nav_busy());
  step(-10, -10, false);
  EXPECT_STREQ(top(), "upgrades");
  ASSERT_EQ(nav_push("settings", nullptr, 0, nullptr), NAV_ACCEPTED);
  step(-10, -10, false);
  EXPECT_EQ(nav_depth(), 3u);
  // One back from game, upgrades, settings goes straight to depth 1. It does not uncover upgrades
  // on the way.
  game_nav_back();
  step(-10, -10, false);
  EXPECT_EQ(nav_depth(), 1u);
  EXPECT_STREQ(top(), "game");
}

TEST_F(ScreensTest, TwoPushesInOneFrameAnswerBusyWithTheFirstId) {
  finish_tutorial();
  uint64_t first = 0, second = 0;
  EXPECT_EQ(nav_push("upgrades", nullptr, 0, &first), NAV_ACCEPTED);
  EXPECT_EQ(nav_push("upgrades", nullptr, 0, &second), NAV_BUSY);
  // The refused push still writes its out id, giving the caller the id of the request already in
  // flight.
  EXPECT_EQ(second, first);
  step(-10, -10, false);
  // With game and upgrades on the stack the depth is 2, and popping to 2 would remove nothing, so
  // the request is refused.
  EXPECT_EQ(nav_pop_to_depth(nav_depth(), nullptr), NAV_BAD_DEPTH);
}

TEST_F(ScreensTest, SettingsOptionOpensTheSheetOnce) {
  game_nav_open_settings();
  step(-10, -10, false);
  game_nav_open_settings();
  step(-10, -10, false);
  EXPECT_STREQ(top(), "settings");
  EXPECT_EQ(nav_depth(), 2u);
}

TEST_F(ScreensTest, TheGameTicksUnderUpgradesButTheSceneIgnoresThePointer) {
  finish_tutorial();
  ASSERT_EQ(nav_push("upgrades", nullptr, 0, nullptr), NAV_ACCEPTED);
  step(-10, -10, false);
  ASSERT_STREQ(top(), "upgrades");
  int64_t ticks = app.sim.runtime.fixed_tick;
  float tram = app.world.tram_angle;
  (void)tram;
  for (int i = 0; i < 10; ++i) step(390, 640, i % 2 == 0);  // on the sheet (a click beside it closes it)
  EXPECT_GT(app.sim.runtime.fixed_tick, ticks);
  GameInput in;
  memset(&in, 0, sizeof in);
  EXPECT_FALSE(game_nav_scene_takes_input(&in));
  nav_pop(nullptr);
  step(-10, -10, false);
  EXPECT_TRUE(game_nav_scene_takes_input(&in));
}

// A tap on a HUD button from a pointer that rested over the scene belongs to
// the interface in the very frame it lands: the scene does not take it too.
TEST_F(ScreensTest, ATapOnAButtonNeverReachesTheScene) {
  finish_tutorial();
  step(-10, -10, false);
  step(-10, -10, false);
  qv_layout_rect gear{};
  ASSERT_TRUE(rect("settings/gear/button", &gear));
  GameInput in;
  memset(&in, 0, sizeof in);
  in.framebuffer_width = (int32_t)width;
  in.framebuffer_height = (int32_t)height;
  in.pointer[0].active = in.pointer[0].mouse = true;
  in.pointer[0].x = gear.x + gear.width / 2;
  in.pointer[0].y = gear.y + gear.height / 2;
  in.pointer[0].pressed[0] = in.pointer[0].released[0] = true;
  EXPECT_FALSE(game_nav_scene_takes_input(&in));
  in.pointer[0].x = in.pointer[0].y = -10;  // beside every element
  EXPECT_TRUE(game_nav_scene_takes_input(&in));
}

TEST_F(ScreensTest, TheInputGateCoversTheScreenWhileARequestIsPending) {
  step(-10, -10, false);
  qv_layout_rect r{};
  EXPECT_FALSE(rect(NAV_INPUT_GATE_ID, &r));
  ASSERT_EQ(nav_push("settings", nullptr, 0, nullptr), NAV_ACCEPTED);
  // The frame is built by hand because step would also carry out the push, and the gate exists
  // only while the request is pending.
  qv_ui_begin(ui, width, height, 1.0f / 60.0f, &mouse, 1);
  screens_build(ui, &app, time);
  qv_ui_end(ui);
  ASSERT_TRUE(rect(NAV_INPUT_GATE_ID, &r));
  EXPECT_FLOAT_EQ(r.width, width);
  EXPECT_FLOAT_EQ(r.height, height);
}

TEST_F(ScreensTest, TheTutorialKeepsTheUpgradesPanelClosedBeforeItsStep) {
  // The push itself is accepted. The tutorial's refusal shows only once frames have run, when the
  // game is on top again.
  ASSERT_EQ(nav_push("upgrades", nullptr, 0, nullptr), NAV_ACCEPTED);
  step(-10, -10, false);
  step(-10, -10, false);
  EXPECT_STREQ(top(), "game");
}

// The scale is the smaller of the two window-to-reference ratios, and the layout size is the
// window divided by it. For 720 x 1280 the ratios to 480 x 854 are 1.5 and about 1.49883, so the
// second wins and the layout is 480.38 wide. An empty window falls back to 1280 x 720 at scale 1.
TEST(ScreensLayout, ReferenceSizesAndScale) {
  struct Case {
    uint32_t w, h;
    float ref_w, ref_h, scale, layout_w, layout_h;
  } cases[] = {
      {1280, 720, 1280, 720, 1.0f, 1280, 720},  {2560, 1080, 1280, 720, 1.5f, 2560 / 1.5f, 720},
      {720, 1280, 480, 854, 1.4988290f, 480.38, 854}, {800, 600, 800, 450, 1.0f, 800, 600},
      {0, 0, 1280, 720, 1.0f, 1280, 720},
  };
  for (const Case& c : cases) {
    float rw, rh, lw, lh;
    screens_reference_size(c.w, c.h, &rw, &rh);
    EXPECT_EQ(rw, c.ref_w) << c.w << "x" << c.h;
    EXPECT_EQ(rh, c.ref_h) << c.w << "x" << c.h;
    float s = screens_ui_scale(c.w, c.h, &lw, &lh);
    EXPECT_NEAR(s, c.scale, 1e-4) << c.w << "x" << c.h;
    EXPECT_NEAR(lw, c.layout_w, 0.01) << c.w << "x" << c.h;
    EXPECT_NEAR(lh, c.layout_h, 0.01) << c.w << "x" << c.h;
  }
}

}  // namespace
