// The remaining screens through the real navigator and UI frames: the
// upgrades panel (buying, the refused flash, the tutorial's close rule), the
// tram ladder's scrim, the choice overlay's dispatches and the back key, and
// the mock advertisement modal's buttons.
#include <string>
#include <vector>

#include "game/diorama/diorama.h"
#include "game/l10n/l10n_keys.h"
#include "game/platform/platform_mock.h"
#include "game/platform/platform_sdk.h"
#include "game/systems/wallet.h"
#include "game/screens/choice_screens.h"
#include "game/screens/upgrade_tree_model.h"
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
  void set_wallet(int64_t coins) {
    int64_t d = coins - wallet();
    if (d > 0) wallet_credit(&app.sim, d, "loot:box");
    ASSERT_EQ(wallet(), coins) << "the wallet only grows here";
  }
  // Clicks the layout left of (or, when there is no room, above) an element.
  void beside(const char* id) {
    qv_layout_rect r{};
    ASSERT_TRUE(rect(id, &r)) << id;
    float x = r.x > 20 ? r.x / 2 : r.x + r.width / 2, y = r.x > 20 ? r.y + r.height / 2 : r.y / 2;
    step(x, y, false);
    step(x, y, true);
    step(x, y, false);
    step(x, y, false);
  }
  void open_panel() {
    step(-10, -10, false);
    click("upgrades_panel/toggle/button");
    ASSERT_STREQ(top(), "upgrades");
    step(-10, -10, false);
  }
  const char* name(const char* track) {
    UpgradeNodeInfo n = upgrade_node_info(upgrade_card_find(track));
    return l10n_text(n.name_row);
  }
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
  // Nor does the HUD's upgrades sticker, the one the tutorial points at, or
  // a click beside the sheet close it.
  click("upgrades_panel/toggle/button");
  EXPECT_STREQ(top(), "upgrades");
  beside("upgrades_panel/sheet");
  EXPECT_STREQ(top(), "upgrades");
  // With the panel open the tutorial no longer points at that sticker.
  EXPECT_FALSE(rect("tutorial/hand", &r));
  EXPECT_FALSE(rect("tutorial/focus", &r));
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
  ASSERT_TRUE(reach_rank(1));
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

// The detail card covers the tree, never the panel's own close sticker.
TEST_F(OverlaysTest, ThePanelsCloseStickerClosesItWithACardOpenAtEverySize) {
  finish_tutorial();
  struct Size {
    float w, h;
  } sizes[] = {{1280, 720}, {800, 450}, {480, 854}};
  for (const Size& z : sizes) {
    width = z.w;
    height = z.h;
    open_panel();
    click("upgrades_tree_view/hand_capacity_1");
    qv_layout_rect r{};
    ASSERT_TRUE(rect("upgrades_tree_view/detail/card", &r)) << z.w;
    click("upgrades_panel/close/button");
    EXPECT_STREQ(top(), "game") << z.w << "x" << z.h;
  }
}

TEST_F(OverlaysTest, PricesCarryTheCoinAndTellWhatIsMissing) {
  finish_tutorial();
  l10n_set_language(l10n_find_language("en"));
  set_wallet(10);
  open_panel();
  hover("upgrades_tree_view/hand_capacity_1");
  qv_layout_rect r{};
  ASSERT_TRUE(rect("upgrades_tree_view/hover/price/icon", &r));  // the coin
  EXPECT_TRUE(shows("35"));
  EXPECT_TRUE(shows("need 25"));
  EXPECT_FALSE(shows("Click to buy"));  // a click would not buy it
  click("upgrades_tree_view/hand_capacity_1");
  ASSERT_TRUE(rect("upgrades_tree_view/detail/price/icon", &r));
  click("upgrades_tree_view/detail/buy/button");
  EXPECT_TRUE(rect("upgrades_tree_view/detail/denied", &r));
  EXPECT_TRUE(shows("Not enough coins: need 25"));
  click("upgrades_tree_view/detail/close/button");
  set_wallet(35);
  hover("upgrades_tree_view/hand_capacity_1");
  EXPECT_TRUE(shows("Click to buy"));
}

TEST_F(OverlaysTest, ALockedCardTellsWhatUnlocksItAndRefusesWithoutTalkingOfCoins) {
  finish_tutorial();
  l10n_set_language(l10n_find_language("en"));
  set_wallet(100000);
  open_panel();
  hover("upgrades_tree_view/hand_reach_1");
  EXPECT_FALSE(shows("Click to buy"));
  click("upgrades_tree_view/hand_reach_1");
  std::string first = std::string("Buy ") + name("t.hand_capacity_1") + " first";
  EXPECT_TRUE(shows(first)) << first;
  click("upgrades_tree_view/detail/buy/button");
  qv_layout_rect r{};
  EXPECT_FALSE(rect("upgrades_tree_view/detail/denied", &r));
  EXPECT_FALSE(shows("Not enough coins"));
  EXPECT_EQ(level("t.hand_reach_1"), 0);
  EXPECT_EQ(wallet(), 100000);
  // A maxed card says no "Click to buy" either.
  click("upgrades_tree_view/detail/close/button");
  progression_set_level(progression_find_track("t.hand_capacity_1"), 5, "test");
  step(-10, -10, false);
  hover("upgrades_tree_view/hand_capacity_1/max");
  EXPECT_TRUE(rect("upgrades_tree_view/hover/card", &r));
  EXPECT_FALSE(shows("Click to buy"));
}

// The card's close and the panel's close sit one above the other: they
// read apart, the card's going back to the tree.
TEST_F(OverlaysTest, TheCardsCloseAndThePanelsCloseReadApart) {
  finish_tutorial();
  auto caption = [&](const char* button) {
    uint32_t id = qv_ui_id(button);
    std::string out;
    qv_layout_commands cmds = qv_ui_commands(ui);
    for (uint32_t i = 0; i < cmds.count; ++i) {
      if (cmds.items[i].type != QV_LAYOUT_CMD_TEXT) continue;
      for (uint32_t j = cmds.items[i].element; j != 0xFFFFFFFFu; j = qv_ui_element_info(ui, j).parent)
        if (qv_ui_element_info(ui, j).id == id) {
          out.append(cmds.items[i].text.chars, (size_t)cmds.items[i].text.length);
          break;
        }
    }
    return out;
  };
  for (const char* lang : {"ru", "en"}) {
    l10n_set_language(l10n_find_language(lang));
    open_panel();
    click("upgrades_tree_view/hand_capacity_1");
    std::string card = caption("upgrades_tree_view/detail/close/button");
    std::string panel = caption("upgrades_panel/close/button");
    EXPECT_FALSE(card.empty()) << lang;
    EXPECT_NE(card, panel) << lang;
    EXPECT_EQ(card, l10n_text(L10N_KEY_GAMEPLAY_CHOICE_BACK)) << lang;
    click("upgrades_panel/close/button");
  }
}

TEST_F(OverlaysTest, TheDetailCardsButtonsKeepTheirPlaceFromCardToCard) {
  finish_tutorial();
  set_wallet(100);
  open_panel();
  const char* cards[] = {"upgrades_tree_view/hand_capacity_1", "upgrades_tree_view/golden_rails_unlock",
                         "upgrades_tree_view/dangerous_rails_1"};
  qv_layout_rect first_buy{}, first_close{};
  for (const char* c : cards) {
    click(c);
    qv_layout_rect buy{}, close{};
    ASSERT_TRUE(rect("upgrades_tree_view/detail/buy/button", &buy)) << c;
    ASSERT_TRUE(rect("upgrades_tree_view/detail/close/button", &close)) << c;
    if (c == cards[0]) {
      first_buy = buy;
      first_close = close;
    }
    EXPECT_FLOAT_EQ(buy.y, first_buy.y) << c;
    EXPECT_FLOAT_EQ(buy.x, first_buy.x) << c;
    EXPECT_FLOAT_EQ(close.y, first_close.y) << c;
    click("upgrades_tree_view/detail/close/button");
  }
}

TEST_F(OverlaysTest, EverySheetClosesOnAClickBesideItAndNotOnItself) {
  finish_tutorial();
  step(-10, -10, false);
  struct Sheet {
    const char* toggle;
    const char* sheet;
  } sheets[] = {{"settings/gear/button", "settings/sheet"},
                {"upgrades_panel/toggle/button", "upgrades_panel/sheet"},
                {"trolley_ladder_modal/toggle/button", "trolley_ladder_modal/sheet"}};
  for (const Sheet& s : sheets) {
    click(s.toggle);
    ASSERT_STRNE(top(), "game") << s.sheet;
    qv_layout_rect r{};
    ASSERT_TRUE(rect(s.sheet, &r));
    step(r.x + 8, r.y + 8, false);  // the sheet's own corner
    step(r.x + 8, r.y + 8, true);
    step(r.x + 8, r.y + 8, false);
    EXPECT_STRNE(top(), "game") << s.sheet;
    beside(s.sheet);
    EXPECT_STREQ(top(), "game") << s.sheet;
  }
  choice_screens_open_journal(0);
  step(-10, -10, false);
  step(-10, -10, false);
  beside("gameplay/choice_journal/sheet");
  EXPECT_FALSE(choice_screens_shown());
}

TEST_F(OverlaysTest, EscapeWithAnAdvertisementShowingOpensNothingBeneathIt) {
  finish_tutorial();
  platform_reset();
  platform_mock_install();
  ASSERT_EQ(platform_init(), PLATFORM_DONE);
  ASSERT_EQ(platform_show_interstitial("level_end", nullptr, nullptr), PLATFORM_DONE);
  step(-10, -10, false);
  qv_layout_rect r{};
  ASSERT_TRUE(rect("platform_sdk/mock_ad/modal", &r));
  game_nav_back();
  step(-10, -10, false);
  EXPECT_STREQ(top(), "game");
  EXPECT_TRUE(rect("platform_sdk/mock_ad/modal", &r));  // answered by its buttons only
  click("platform_sdk/mock_ad/close_interstitial");
  EXPECT_FALSE(rect("platform_sdk/mock_ad/modal", &r));
  platform_reset();
}

// The card sound marks every change of the open panels and overlays.
TEST_F(OverlaysTest, OpeningAndClosingPanelsCuesTheCardSound) {
  finish_tutorial();
  step(-10, -10, false);
  uint32_t cues = screens_card_sound_cues();
  click("upgrades_panel/toggle/button");
  EXPECT_EQ(screens_card_sound_cues(), cues + 1);
  EXPECT_NE(app.sim.audio_bits, 0u);
  click("upgrades_panel/close/button");
  EXPECT_EQ(screens_card_sound_cues(), cues + 2);
  EXPECT_EQ(app.sim.audio_bits, 0u);
  choice_screens_open_journal(0);
  step(-10, -10, false);
  step(-10, -10, false);
  EXPECT_EQ(screens_card_sound_cues(), cues + 3);
  step(-10, -10, false);
  EXPECT_EQ(screens_card_sound_cues(), cues + 3);  // once a change
}

TEST_F(OverlaysTest, TheLadderTellsWhatTheTramDealsAndItsGeneration) {
  finish_tutorial();
  l10n_set_language(l10n_find_language("en"));
  step(-10, -10, false);
  click("trolley_ladder_modal/toggle/button");
  ASSERT_STREQ(top(), "trolley_ladder");
  step(-10, -10, false);
  EXPECT_TRUE(shows("Damage: 10 -> 11"));  // the tram's 10 a hit, not the ladder's 0
  EXPECT_TRUE(shows("Speed: 20 km/h -> 21 km/h"));
  EXPECT_TRUE(shows("Tier: 1 / 6"));
  progression_set_level(progression_find_track("t.trolley_level"), 65, "test");
  step(-10, -10, false);
  step(-10, -10, false);
  EXPECT_TRUE(shows("Tier: 6 / 6"));
  EXPECT_TRUE(shows("mk6"));
}

// The reward coins are the game's coin token, flying above the scene and the
// HUD and beneath an open sheet.
TEST_F(OverlaysTest, RewardCoinsFlyAsTheCoinTokenBeneathOpenSheets) {
  finish_tutorial();
  auto burst = [&]() {
    CoinBurst& b = app.sim.bursts.burst[0];
    b = CoinBurst{};
    b.id = 7;
    b.x = 0;
    b.z = 2;
    b.age = 0.5f;  // on its way to the wallet
    b.coins = 3;
    b.active = true;
    step(-10, -10, false);
  };
  burst();
  uint32_t coin = qv_ui_id_indexed("death_reward/coin", 0);
  qv_layout_element_data d = qv_ui_element_data(ui, coin);
  ASSERT_TRUE(d.found);
  qv_layout_element_data sticker = qv_ui_element_data(ui, qv_ui_id("upgrades_panel/toggle"));
  EXPECT_GT(d.z_index, sticker.z_index);  // above the HUD
  // Drawn as the coin: the token's gold, not a white disc.
  bool gold = false;
  qv_layout_commands cmds = qv_ui_commands(ui);
  for (uint32_t i = 0; i < cmds.count; ++i) {
    const qv_layout_command& c = cmds.items[i];
    if (c.type != QV_LAYOUT_CMD_RECTANGLE || c.z_index != d.z_index) continue;
    EXPECT_FALSE(c.color.r > 0.95f && c.color.g > 0.95f && c.color.b > 0.95f) << "a white disc";
    if (c.color.r > 0.8f && c.color.b < 0.4f) gold = true;
  }
  EXPECT_TRUE(gold);
  click("upgrades_panel/toggle/button");
  ASSERT_STREQ(top(), "upgrades");
  burst();
  d = qv_ui_element_data(ui, coin);
  ASSERT_TRUE(d.found);
  EXPECT_LT(d.z_index, qv_ui_element_data(ui, qv_ui_id("upgrades_panel/scrim")).z_index);
}

// The tram ladder shows from its first frame where it stays, clear of the
// wallet counter and of the tram sticker that closes it.
TEST_F(OverlaysTest, TheLadderShowsWhereItStaysFromItsFirstFrame) {
  finish_tutorial();
  struct Size {
    float w, h;
  } sizes[] = {{1280, 720}, {800, 450}, {480, 854}};
  auto meet = [](const qv_layout_rect& a, const qv_layout_rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  };
  for (const Size& z : sizes) {
    width = z.w;
    height = z.h;
    step(-10, -10, false);
    step(-10, -10, false);
    click("trolley_ladder_modal/toggle/button");
    ASSERT_STREQ(top(), "trolley_ladder");
    qv_layout_rect first{}, next{}, wallet{}, toggle{};
    ASSERT_TRUE(rect("trolley_ladder_modal/sheet", &first));
    ASSERT_TRUE(rect("hud/coin_top", &wallet));
    ASSERT_TRUE(rect("trolley_ladder/toggle", &toggle));
    qv_ui_tween t;
    if (qv_ui_tween_find(ui, qv_ui_id("trolley_ladder_modal/sheet"), &t)) {
      EXPECT_FLOAT_EQ(t.v[QV_UI_TW_OPACITY], 1.0f) << z.w << "x" << z.h;
    }
    EXPECT_FALSE(meet(first, wallet)) << z.w << "x" << z.h;
    EXPECT_FALSE(meet(first, toggle)) << z.w << "x" << z.h;
    step(-10, -10, false);
    ASSERT_TRUE(rect("trolley_ladder_modal/sheet", &next));
    EXPECT_FLOAT_EQ(next.y, first.y) << z.w << "x" << z.h;
    EXPECT_FLOAT_EQ(next.x, first.x) << z.w << "x" << z.h;
    click("trolley_ladder_modal/close/button");
    ASSERT_STREQ(top(), "game");
  }
}

// Every sticker that holds a button shows the button's state wherever it
// is: it lifts under the pointer and sinks, darker, while pressed.
TEST_F(OverlaysTest, EveryStickerButtonReactsUnderThePointerAndWhenPressed) {
  finish_tutorial();
  set_wallet(100000);
  auto scale = [&](const char* sticker) {
    qv_ui_tween t;
    return qv_ui_tween_find(ui, qv_ui_id(sticker), &t) ? t.v[QV_UI_TW_SCALE_X] : 1.0f;
  };
  auto fill = [&](const char* sticker) {
    qv_layout_commands cmds = qv_ui_commands(ui);
    for (uint32_t i = 0; i < cmds.count; ++i)
      if (cmds.items[i].type == QV_LAYOUT_CMD_RECTANGLE && cmds.items[i].id == qv_ui_id(sticker))
        return cmds.items[i].color;
    return qv_layout_color{};
  };
  auto check = [&](const char* sticker, const char* button) {
    qv_layout_rect r{};
    ASSERT_TRUE(rect(button, &r)) << button;
    float x = r.x + r.width / 2, y = r.y + r.height / 2;
    for (int i = 0; i < 8; ++i) step(x, y, false);
    EXPECT_GT(scale(sticker), 1.02f) << sticker << " under the pointer";
    qv_layout_color normal = fill(sticker);
    for (int i = 0; i < 8; ++i) step(x, y, true);
    EXPECT_LT(scale(sticker), 0.98f) << sticker << " pressed";
    EXPECT_LT(fill(sticker).r, normal.r) << sticker << " pressed";
    // Released off the button: nothing acts, the sticker settles.
    for (int i = 0; i < 8; ++i) step(-10, -10, i == 0);
    EXPECT_NEAR(scale(sticker), 1.0f, 0.02f) << sticker;
  };
  step(-10, -10, false);
  check("settings/gear/sticker", "settings/gear/button");
  click("settings/gear/button");
  ASSERT_STREQ(top(), "settings");
  check("settings/language/en/sticker", "settings/language/en/button");
  check("settings/close/sticker", "settings/close/button");
  click("settings/close/button");
  click("trolley_ladder_modal/toggle/button");
  ASSERT_STREQ(top(), "trolley_ladder");
  check("trolley_ladder_modal/upgrade/sticker", "trolley_ladder_modal/upgrade/button");
  check("trolley_ladder_modal/close/sticker", "trolley_ladder_modal/close/button");
  click("trolley_ladder_modal/close/button");
  open_panel();
  click("upgrades_tree_view/hand_capacity_1");
  check("upgrades_tree_view/detail/buy/sticker", "upgrades_tree_view/detail/buy/button");
  check("upgrades_tree_view/detail/close/sticker", "upgrades_tree_view/detail/close/button");
  check("upgrades_panel/close/sticker", "upgrades_panel/close/button");
  click("upgrades_panel/close/button");
  ASSERT_STREQ(top(), "game");
  ASSERT_TRUE(reach_rank(1));
  step(-10, -10, false);
  step(-10, -10, false);
  check("gameplay/choice_event/left/sticker", "gameplay/choice_event/left/button");
  check("gameplay/choice_event/close/button", "gameplay/choice_event/close/button");
  click("gameplay/choice_event/close/button");
  choice_screens_open_journal(0);
  step(-10, -10, false);
  check("gameplay/choice_journal/close/sticker", "gameplay/choice_journal/close/button");
}

}  // namespace
