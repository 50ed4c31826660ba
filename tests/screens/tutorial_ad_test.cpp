// The tutorial hand's timing, the spotlight, and the mock advertisement
// modal's content and answers.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "game/events/game_events.h"
#include "game/platform/platform_mock.h"
#include "game/platform/platform_sdk.h"
#include "game/screens/mock_ad_model.h"
#include "game/screens/tutorial_hand.h"

namespace {

TEST(TutorialHand, PressCycle) {
  struct Case {
    float t, press;
  } cases[] = {{0.0f, 0.0f}, {0.09f, 0.5f}, {0.18f, 1.0f}, {0.3f, 1.0f}, {0.4599f, 1.0f},
               {0.59f, 0.5f}, {0.72f, 0.0f}, {0.9f, 0.0f}, {3.3f, 1.0f}};
  for (const Case& c : cases) EXPECT_NEAR(tutorial_hand_press(c.t), c.press, 1e-3f) << c.t;
  // Pressed, the fingertip is on the target; at rest the hand is drawn back
  // down and to the right, away from the target, by 0.22 of its size.
  EXPECT_FLOAT_EQ(tutorial_hand_size(720), 144.0f);
  TutorialHand pressed = tutorial_hand_at(0.3f, 100, 200, 144, 0);
  EXPECT_FLOAT_EQ(pressed.size, 144.0f);
  EXPECT_FLOAT_EQ(pressed.x + TUTORIAL_HAND_TIP_X * 144, 100);
  EXPECT_FLOAT_EQ(pressed.y + TUTORIAL_HAND_TIP_Y * 144, 200);
  TutorialHand up = tutorial_hand_at(0.9f, 100, 200, 144, 0);
  EXPECT_NEAR(up.x - pressed.x, 0.22f * 144 * 0.70710678f, 1e-3f);
  EXPECT_NEAR(up.y - pressed.y, 0.22f * 144 * 0.70710678f, 1e-3f);
  // Turned half round it lies above and to the left, the tip still on the point.
  TutorialHand turned = tutorial_hand_at(0.3f, 100, 200, 144, 3.14159265f);
  EXPECT_NEAR(turned.x + (1 - TUTORIAL_HAND_TIP_X) * 144, 100, 1e-3f);
  EXPECT_NEAR(turned.y + (1 - TUTORIAL_HAND_TIP_Y) * 144, 200, 1e-3f);
  TutorialRect reach = tutorial_hand_reach(100, 200, 144, 0);
  EXPECT_FLOAT_EQ(reach.x, pressed.x);
  EXPECT_NEAR(reach.x + reach.w, up.x + 144, 1e-3f);
}

// The drag the first step shows: pressed at the start, carried pressed to
// the end, let go there, then again.
TEST(TutorialHand, DragCycle) {
  struct Case {
    float t, along, press;
  } cases[] = {{0.0f, 0, 0},      {0.125f, 0, 0.5f}, {0.25f, 0, 1},   {0.85f, 0.5f, 1},
               {1.45f, 1, 1},     {1.6f, 1, 0.5f},   {2.0f, 1, 0},    {2.4f + 0.85f, 0.5f, 1}};
  for (const Case& c : cases) {
    TutorialDrag d = tutorial_drag_at(c.t);
    EXPECT_NEAR(d.along, c.along, 1e-3f) << c.t;
    EXPECT_NEAR(d.press, c.press, 1e-3f) << c.t;
  }
  for (float t = 0; t < 2.4f; t += 0.05f) {
    TutorialDrag d = tutorial_drag_at(t);
    if (d.along > 0 && d.along < 1) {
      EXPECT_FLOAT_EQ(d.press, 1) << "carried pressed at " << t;
    }
  }
}

TEST(TutorialHand, SpotlightLeavesTheFocusOpen) {
  TutorialRect r[4];
  // The four rectangles are the strips above, below, left and right of the focus. The focus would
  // end at 800, so it is cut at 720: the strip below has no height and the side strips are 720 -
  // 600 = 120 high.
  tutorial_spotlight(1280, 720, {1000, 600, 200, 200}, r);  // runs off the bottom
  EXPECT_FLOAT_EQ(r[0].h, 600);
  EXPECT_FLOAT_EQ(r[1].y, 720);
  EXPECT_FLOAT_EQ(r[1].h, 0);
  EXPECT_FLOAT_EQ(r[2].w, 1000);
  EXPECT_FLOAT_EQ(r[3].x, 1200);
  EXPECT_FLOAT_EQ(r[3].w, 80);
  EXPECT_FLOAT_EQ(r[3].h, 120);
}

// Collects what an ad reports. The object is passed as the user pointer, so it must outlive the
// ad, and each result is copied because the tests read it after the callback has returned.
struct Results {
  std::vector<platform_ad_result> got;
  static void cb(void* user, const platform_ad_result* r) { static_cast<Results*>(user)->got.push_back(*r); }
};

class MockAd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The event system may still be up from an earlier test, so it is initialised only once.
    if (!game_events_initialized()) game_events_init();
    game_events_end_tick();
    platform_reset();
    // The mock goes in after the reset and before platform_init, so that initialisation runs on
    // the mock.
    platform_mock_install();
    ASSERT_EQ(platform_init(), PLATFORM_DONE);
  }
};

TEST_F(MockAd, NoModalWithoutAPendingAd) {
  MockAdModal m = mock_ad_modal();
  EXPECT_FALSE(m.shown);
  EXPECT_EQ(m.button_count, 0);
}

TEST_F(MockAd, DeclineGrantsNothing) {
  Results res;
  // PLATFORM_DONE only says that the ad was opened. The outcome arrives through the callback once
  // a button of the modal is pressed.
  ASSERT_EQ(platform_show_rewarded("revive", Results::cb, &res), PLATFORM_DONE);
  MockAdModal m = mock_ad_modal();
  ASSERT_TRUE(m.shown);
  EXPECT_STREQ(m.title, "MOCK REWARDED AD");
  EXPECT_STREQ(m.note, "Reward is granted only by explicit success.");
  ASSERT_EQ(m.button_count, 4);
  // The order of the buttons is part of the check, because the test presses Decline by its index,
  // 2.
  const char* ids[4] = {"platform_sdk/mock_ad/reward_success", "platform_sdk/mock_ad/reward_skip",
                        "platform_sdk/mock_ad/reward_decline", "platform_sdk/mock_ad/reward_fail"};
  const char* labels[4] = {"Grant reward", "Skip/close", "Decline", "Fail ad"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(m.button[i].id, ids[i]);
    EXPECT_STREQ(m.button[i].label, labels[i]);
  }
  ASSERT_TRUE(mock_ad_press(&m.button[2]));
  // The callback has run by the time mock_ad_press returns, and exactly once.
  ASSERT_EQ(res.got.size(), 1u);
  EXPECT_EQ(res.got[0].status, PLATFORM_AD_DECLINED);
  EXPECT_FALSE(res.got[0].rewarded);
  EXPECT_STREQ(platform_mock_last_result(), "rewarded: supported=1 shown=0 rewarded=0 reason=declined");
  EXPECT_FALSE(mock_ad_modal().shown);  // closed
}

TEST_F(MockAd, InterstitialHasOneCloseButton) {
  Results res;
  ASSERT_EQ(platform_show_interstitial("level_end", Results::cb, &res), PLATFORM_DONE);
  MockAdModal m = mock_ad_modal();
  ASSERT_TRUE(m.shown);
  EXPECT_STREQ(m.title, "MOCK INTERSTITIAL AD");
  // An interstitial has no reward to explain, so its note is null and not an empty text; code that
  // draws the modal has to allow for that.
  EXPECT_EQ(m.note, nullptr);
  ASSERT_EQ(m.button_count, 1);
  EXPECT_STREQ(m.button[0].id, "platform_sdk/mock_ad/close_interstitial");
  EXPECT_STREQ(m.button[0].label, "Close interstitial");
  ASSERT_TRUE(mock_ad_press(&m.button[0]));
  ASSERT_EQ(res.got.size(), 1u);
  EXPECT_EQ(res.got[0].status, PLATFORM_AD_COMPLETED);
  EXPECT_STREQ(platform_mock_last_result(), "interstitial: supported=1 shown=1 reason=completed");
}

}  // namespace
