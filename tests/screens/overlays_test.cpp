// The remaining screens through the real navigator and UI frames: the
// upgrades panel (buying, the refused flash, the tutorial's close rule), the
// tram ladder's scrim, the choice overlay's dispatches and the back key, and
// the mock advertisement modal's buttons.
#include <vector>

#include "game/diorama/diorama.h"
#include "game/platform/platform_mock.h"
#include "game/platform/platform_sdk.h"
#include "game/systems/wallet.h"
#include "game/screens/choice_screens.h"
#include "game/systems/choices.h"
#include "game/systems/onboarding.h"
#include "game/systems/upgrade_catalogue.h"
#include "game/state/progression.h"
#include "tests/screens/screens_fixture.h"

namespace {

class OverlaysTest : public ScreensTest {
 protected:
  int level(const char* track) { return progression_level(progression_find_track(track)); }
  int64_t wallet() { return wallet_balance(&app.sim); }
};

TEST_F(OverlaysTest, BuyingInThePanelRaisesTheLevelAndARefusalFlashes) {
  finish_tutorial();
  click("upgrades_panel/toggle/button");
  ASSERT_STREQ(top(), "upgrades");
  step(-10, -10, false);
  // The skipped tutorial leaves the first card unbought.
  ASSERT_EQ(level("t.hand_capacity_1"), 0);
  int64_t price = upgrade_next_cost("t.hand_capacity_1");
  ASSERT_GT(price, 0);
  int64_t short_by = price - 1 - wallet();
  if (short_by > 0) wallet_credit(&app.sim, short_by, "loot:box");
  ASSERT_EQ(wallet(), price - 1);
  click("upgrades_tree_view/hand_capacity_1");
  qv_layout_rect r{};
  ASSERT_TRUE(rect("upgrades_tree_view/detail/card", &r));
  ASSERT_TRUE(rect("upgrades_tree_view/detail/effect", &r));  // the description's rich text
  click("upgrades_tree_view/detail/buy/button");
  EXPECT_TRUE(rect("upgrades_tree_view/detail/denied", &r));
  EXPECT_EQ(level("t.hand_capacity_1"), 0);
  EXPECT_EQ(wallet(), price - 1);
  wallet_credit(&app.sim, 1, "loot:box");
  click("upgrades_tree_view/detail/buy/button");
  EXPECT_EQ(level("t.hand_capacity_1"), 1);
  EXPECT_EQ(wallet(), 0);
  // The node now carries its paid suffix; the close sticker closes the panel.
  click("upgrades_tree_view/detail/close/button");
  EXPECT_TRUE(rect("upgrades_tree_view/hand_capacity_1/paid", &r));
  click("upgrades_panel/close/button");
  EXPECT_STREQ(top(), "game");
}

TEST_F(OverlaysTest, TheTutorialsPurchaseKeepsThePanelOpen) {
  // Tie three, pull the lever, lose the seeded people: the tutorial's step 3.
  app.sim.runtime.onboarding.step = 3;
  step(-10, -10, false);
  click("upgrades_panel/toggle/button");
  ASSERT_STREQ(top(), "upgrades");
  qv_layout_rect r{};
  EXPECT_FALSE(rect("upgrades_panel/close/button", &r));
  game_nav_back();
  step(-10, -10, false);
  EXPECT_STREQ(top(), "upgrades");
}

TEST_F(OverlaysTest, TheTramLadderClosesByItsScrimNotItsSheet) {
  finish_tutorial();  // the ladder is offered in full play
  step(-10, -10, false);
  step(-10, -10, false);
  qv_layout_rect r{};
  click("trolley_ladder_modal/toggle/button");
  ASSERT_STREQ(top(), "trolley_ladder");
  EXPECT_EQ(diorama_request_current()->mode, DIORAMA_MODE_TRAM);
  click("trolley_ladder_modal/sheet");
  EXPECT_STREQ(top(), "trolley_ladder");
  ASSERT_TRUE(rect("trolley_ladder_modal/sheet", &r));
  float x = r.x / 2, y = r.y + r.height / 2;  // the scrim, left of the sheet
  step(x, y, false);
  step(x, y, true);
  step(x, y, false);
  step(x, y, false);
  EXPECT_STREQ(top(), "game");
}

TEST_F(OverlaysTest, TheMockAdModalAnswersTheBridge) {
  finish_tutorial();
  platform_reset();
  platform_mock_install();
  ASSERT_EQ(platform_init(), PLATFORM_DONE);
  step(-10, -10, false);
  qv_layout_rect r{};
  EXPECT_FALSE(rect("platform_sdk/mock_ad/modal", &r));  // nothing pending, nothing built
  struct Got {
    std::vector<platform_ad_result> results;
    static void cb(void* user, const platform_ad_result* res) { static_cast<Got*>(user)->results.push_back(*res); }
  } got;
  ASSERT_EQ(platform_show_rewarded("chest", Got::cb, &got), PLATFORM_DONE);
  step(-10, -10, false);
  ASSERT_TRUE(rect("platform_sdk/mock_ad/modal", &r));
  click("platform_sdk/mock_ad/reward_decline");
  ASSERT_EQ(got.results.size(), 1u);
  EXPECT_EQ(got.results[0].status, PLATFORM_AD_DECLINED);
  EXPECT_FALSE(got.results[0].rewarded);
  EXPECT_STREQ(platform_mock_last_result(), "rewarded: supported=1 shown=0 rewarded=0 reason=declined");
  step(-10, -10, false);
  EXPECT_FALSE(rect("platform_sdk/mock_ad/modal", &r));
  platform_reset();
}

TEST_F(OverlaysTest, TheMockAdModalIsAnsweredDuringTheTutorialAndAboveTheSettings) {
  platform_reset();
  platform_mock_install();
  ASSERT_EQ(platform_init(), PLATFORM_DONE);
  std::vector<int32_t> statuses;
  auto cb = [](void* user, const platform_ad_result* res) {
    static_cast<std::vector<int32_t>*>(user)->push_back(res->status);
  };
  ASSERT_NE(tutorial_gate(&app.sim.snapshot).mode, 4);  // the fresh game's tutorial
  ASSERT_EQ(platform_show_rewarded("chest", cb, &statuses), PLATFORM_DONE);
  step(-10, -10, false);
  click("platform_sdk/mock_ad/reward_skip");
  game_nav_open_settings();
  step(-10, -10, false);
  ASSERT_STREQ(top(), "settings");
  ASSERT_EQ(platform_show_interstitial("level_end", cb, &statuses), PLATFORM_DONE);
  step(-10, -10, false);
  click("platform_sdk/mock_ad/close_interstitial");
  EXPECT_EQ(statuses, (std::vector<int32_t>{PLATFORM_AD_SKIPPED, PLATFORM_AD_COMPLETED}));
  EXPECT_STREQ(top(), "settings");  // the modal took the click, the sheet stays
  platform_reset();
}

TEST_F(OverlaysTest, ChoiceOverlayDispatchesOnceAndTheBackKeyClosesIt) {
  finish_tutorial();
  GameplayCommand cmd = {};
  cmd.kind = GAMEPLAY_CMD_REACH_RANK;
  cmd.i0 = 1;
  ASSERT_TRUE(gameplay_command(&app.sim.runtime, &cmd));
  step(-10, -10, false);
  step(-10, -10, false);
  qv_layout_rect r{};
  ASSERT_TRUE(rect("gameplay/choice_event/scene", &r));
  // The diorama shows the fork with the considered side.
  EXPECT_EQ(diorama_request_current()->mode, DIORAMA_MODE_CHOICE);
  EXPECT_TRUE(diorama_request_current()->enabled);
  click("gameplay/choice_event/lever/button");
  EXPECT_EQ(app.sim.runtime.choices.decision[1], CHOICE_SIDE_RIGHT);
  // While resolving, the other side is ignored.
  click("gameplay/choice_event/left/button");
  EXPECT_EQ(app.sim.runtime.choices.decision[1], CHOICE_SIDE_RIGHT);
  EXPECT_EQ(diorama_request_current()->taken_branch, DIORAMA_BRANCH_B);
  for (int i = 0; i < 120; ++i) step(-10, -10, false);
  ASSERT_TRUE(rect("gameplay/choice_event/change/button", &r));
  // The back key closes the overlay before anything else.
  game_nav_back();
  step(-10, -10, false);
  EXPECT_FALSE(rect("gameplay/choice_event/scene", &r));
  EXPECT_STREQ(top(), "game");
  EXPECT_FALSE(diorama_request_current()->enabled);
}

}  // namespace
